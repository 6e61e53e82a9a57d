#pragma once

#include "platform/DialogTemplate.h"
#include "platform/WindowSystem.h"

#include <QElapsedTimer>
#include <QIcon>

#include <map>
#include <optional>
#include <vector>

namespace marlune {

class CWinApp;
class DialogWindow;

// The window system on Qt Widgets: dialogs from templates, Qt's message boxes, Qt's own Save
// As dialog, the override cursor. The program's fonts are matched to the ones this machine
// has (the dialog font to VL Gothic) and its icons are read from the Qt resources.
class QtWindowSystem : public WindowSystem {
public:
    // Needs a QApplication; `resources` must outlive the window system.
    explicit QtWindowSystem(const ResourceScript& resources);
    ~QtWindowSystem() override;

    // For tests in one process: ExitProcess ends the open dialogs' modal loops and is kept as
    // exitCode() instead of ending the process.
    void setExitEndsModalLoops(bool on) { exitEndsModalLoops_ = on; }
    std::optional<int> exitCode() const { return exitCode_; }

    // The Qt window behind a dialog's handle.
    static DialogWindow* windowOf(HWND window);

    INT_PTR runModalDialog(CDialog& dialog, UINT templateId) override;
    void endDialog(HWND window, INT_PTR result) override;
    void showWindow(HWND window, int command) override;
    void setIcon(HWND window, HICON icon, BOOL big) override;
    bool isMinimised(HWND window) override;
    RECT clientRect(HWND window) override;
    HDC beginPaint(HWND window) override;
    void endPaint(HWND window, HDC dc) override;
    void eraseIconBackground(HWND window, HDC dc) override;
    void drawIcon(HDC dc, int x, int y, HICON icon) override;
    int systemMetric(int index) override;
    HICON loadIcon(UINT resourceId) override;
    HCURSOR loadCursor(UINT cursorId) override;
    HCURSOR setCursor(HCURSOR cursor) override;
    int messageBox(HWND owner, std::wstring_view text, std::wstring_view caption, UINT type) override;
    std::optional<std::wstring> askSaveFileName(const SaveFileRequest& request) override;
    void showProgress(HWND window, uint32_t done, uint32_t total) override;
    void releaseDrop(HDROP drop) override;
    void exitProcess(int exitCode) override;

private:
    const ResourceScript& resources_;
    std::map<UINT, QIcon> icons_; // loaded once; handles point at the map's values
    std::vector<DialogWindow*> openDialogs_;
    HCURSOR cursor_;
    bool cursorOverridden_ = false;
    QElapsedTimer sinceRepaint_;
    bool exitEndsModalLoops_ = false;
    std::optional<int> exitCode_;
};

// Runs `application` on `windowSystem` (installed for the time of the run); returns its exit code.
int runApplicationOn(QtWindowSystem& windowSystem, CWinApp& application);

// The program's main: creates the QApplication and the window system and runs `application`.
int runQtApplication(CWinApp& application, const ResourceScript& resources, int& argc, char** argv);

} // namespace marlune
