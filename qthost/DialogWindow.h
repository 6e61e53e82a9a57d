#pragma once

#include "platform/DialogTemplate.h"
#include "platform/DialogUnits.h"
#include "platform/WindowSystem.h"

#include <QDialog>
#include <QIcon>

#include <cstdint>

class QProgressBar;

namespace marlune {

// The side of a large icon in pixels, as the window system draws it.
inline constexpr int largeIconPixels = 32;

// Icon handles of the Qt host point at the QIcons it loaded.
inline IconHandle handleOf(const QIcon& icon)
{
    return reinterpret_cast<IconHandle>(&icon);
}
inline const QIcon& iconOf(IconHandle icon)
{
    return *reinterpret_cast<const QIcon*>(icon);
}

// The Qt window of a dialog template: caption, font, size and controls laid out in dialog
// units. It turns Qt's events into the program's DialogEvents: paint, dropped files (posted, so
// that the drag source is done before the handler runs), commands from the buttons, Enter, Esc
// and the close box.
class DialogWindow : public QDialog {
public:
    // `events` must outlive the window.
    DialogWindow(DialogEvents& events, const DialogTemplate& dialogTemplate);

    // Shows a long job's progress in a bar under the text: `done` of `total`, or a busy bar
    // when `total` is 0.
    void showProgress(uint32_t done, uint32_t total);

    // The base units of the dialog's font, for the tests' measurements.
    DialogBaseUnits baseUnits() const { return baseUnits_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void createControls(const DialogTemplate& dialogTemplate);
    bool takesDrop(const QDropEvent& event) const;

    DialogEvents& events_;
    bool acceptsFiles_;
    DialogBaseUnits baseUnits_;
    QProgressBar* progressBar_ = nullptr;
    bool dropPending_ = false;
};

} // namespace marlune
