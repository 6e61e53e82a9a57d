#pragma once

#include "platform/DialogTemplate.h"
#include "platform/DialogUnits.h"
#include "platform/WindowSystem.h"

#include <QDialog>
#include <QIcon>
#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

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

// The object name of the control of a template that has id `controlId`: "control1003".
inline QString controlName(int controlId)
{
    return QStringLiteral("control%1").arg(controlId);
}

// The Qt window of a dialog template: caption, font, size and controls laid out in dialog
// units. It turns Qt's events into the program's DialogEvents: paint, dropped files (posted, so
// that the drag source is done before the handler runs), commands from the buttons and radio
// buttons, Enter, Esc and the close box.
class DialogWindow : public QDialog {
public:
    // `events` must outlive the window.
    DialogWindow(DialogEvents& events, const DialogTemplate& dialogTemplate);

    // Shows a long job's progress in the template's progress bar, if it has one: `done` of
    // `total`, or a busy bar when `total` is 0.
    void showProgress(uint32_t done, uint32_t total);

    // The controls of the template, by id: see WindowSystem.
    void setControlText(int controlId, std::wstring_view text);
    void checkRadioButton(int controlId);

    // Hands `fileNames` to the program as a drop once the events waiting now are handled.
    void dropLater(std::vector<std::wstring> fileNames);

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
    std::map<int, QWidget*> controls_; // those with an id; the window owns them
    QProgressBar* progressBar_ = nullptr;
    bool dropPending_ = false;
};

} // namespace marlune
