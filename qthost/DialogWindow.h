#pragma once

#include "platform/DialogTemplate.h"
#include "platform/DialogUnits.h"
#include "platform/Window.h"

#include <QDialog>

#include <string>
#include <vector>

class QPainter;
class QProgressBar;

namespace marlune {

// The Qt window of a dialog template: caption, font, size and controls laid out in dialog
// units. It turns Qt's events into the dialog's messages: paint, dropped files (posted, as the
// window system posts its drop message), commands from the buttons, Enter, Esc and the close box.
class DialogWindow : public QDialog {
public:
    DialogWindow(CDialog& dialog, const DialogTemplate& dialogTemplate);

    // The painter of the WM_PAINT being handled, or null outside of one.
    QPainter* painter() const { return painter_; }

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
    void sendCommand(int command);
    void deliverDrop(std::vector<std::wstring> fileNames);
    bool takesDrop(const QDropEvent& event) const;

    CDialog& dialog_;
    bool acceptsFiles_;
    DialogBaseUnits baseUnits_;
    QPainter* painter_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    bool dropPending_ = false;
};

} // namespace marlune
