#pragma once

#include "platform/WindowsTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marlune {

class CDialog;

// What the Save As dialog is asked for, as GetSaveFileNameW reads it from OPENFILENAMEW.
struct SaveFileRequest {
    HWND owner = nullptr;
    std::wstring title;            // empty: the dialog's own title
    std::wstring initialDirectory; // empty: the dialog's own choice
    std::wstring initialName;
    std::vector<std::pair<std::wstring, std::wstring>> filters; // label, patterns; none: all files
    std::wstring defaultExtension; // added to a name typed without one; empty: nothing is added
    bool confirmOverwrite = false; // ask before an existing file is chosen
};

// Every effect on the screen goes through this interface: the calls of the platform layer
// (CWnd, CDialog, MessageBoxW, GetSaveFileNameW, ...) are written against it, a host
// (the Qt host, or a fake in the tests) implements it. The handles it gives out are its own.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Creates the window of dialog template `templateId` for `dialog`, attaches it, sends it
    // WM_INITDIALOG and runs it modally until EndDialog; returns EndDialog's result.
    virtual INT_PTR runModalDialog(CDialog& dialog, UINT templateId) = 0;
    virtual void endDialog(HWND window, INT_PTR result) = 0;

    virtual void showWindow(HWND window, int command) = 0;
    virtual void setIcon(HWND window, HICON icon, BOOL big) = 0;
    virtual bool isMinimised(HWND window) = 0;
    virtual RECT clientRect(HWND window) = 0;

    // Painting, only while the window handles WM_PAINT.
    virtual HDC beginPaint(HWND window) = 0;
    virtual void endPaint(HWND window, HDC dc) = 0;
    virtual void eraseIconBackground(HWND window, HDC dc) = 0;
    virtual void drawIcon(HDC dc, int x, int y, HICON icon) = 0;

    virtual int systemMetric(int index) = 0;
    virtual HICON loadIcon(UINT resourceId) = 0;   // null when there is no such icon
    virtual HCURSOR loadCursor(UINT cursorId) = 0; // a system cursor (IDC_ARROW, IDC_WAIT)
    virtual HCURSOR setCursor(HCURSOR cursor) = 0; // returns the cursor it replaces

    // Shows a message box and waits for its answer (IDOK).
    virtual int messageBox(HWND owner, std::wstring_view text, std::wstring_view caption, UINT type) = 0;
    // Runs the Save As dialog; the chosen name, or nothing when it was cancelled or failed.
    virtual std::optional<std::wstring> askSaveFileName(const SaveFileRequest& request) = 0;

    // Called now and then by a long job on the window's thread: shows how far it got (`total`
    // 0: unknown) and lets the windows repaint. Input stays ignored until the job is over.
    virtual void showProgress(HWND window, uint32_t done, uint32_t total) = 0;

    // The handler is done with a drop that the window system handed to it.
    virtual void releaseDrop(HDROP drop) = 0;

    // Ends the process with `exitCode`. A host may instead end its modal loops and return
    // (tests); ExitProcess then unwinds the handler that asked for it.
    virtual void exitProcess(int exitCode) = 0;
};

// The window system that the platform calls use. A host installs one for as long as its
// windows run; the calls fail with std::logic_error when none is installed.
WindowSystem& currentWindowSystem();

class WindowSystemScope {
public:
    explicit WindowSystemScope(WindowSystem& windowSystem);
    ~WindowSystemScope();
    WindowSystemScope(const WindowSystemScope&) = delete;
    WindowSystemScope& operator=(const WindowSystemScope&) = delete;

private:
    WindowSystem* previous_;
};

} // namespace marlune
