#pragma once

#include "platform/Window.h"
#include "platform/WindowSystem.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace marlune::test {

// A window system that draws nothing: it writes every call into an ordered log and answers
// the Save As dialog as the test says. Installs itself for its lifetime.
class FakeWindowSystem : public WindowSystem {
public:
    FakeWindowSystem();

    // The log, one line per call, e.g. "messageBox Error: GetSaveFileName failed.".
    std::vector<std::string> log;

    // The Save As dialog's answer: the chosen name, or nothing for Cancel.
    std::optional<std::wstring> saveAsAnswer;
    SaveFileRequest lastSaveRequest;

    bool minimised = false;
    RECT client { 0, 0, 149, 80 };

    // Runs while the modal dialog is up, after WM_INITDIALOG: the test's messages to the dialog.
    std::function<void(CDialog&)> whileModal;
    UINT lastTemplateId = 0;

    // Handles it gives out.
    static HWND window();
    static HICON icon(UINT resourceId);
    static HCURSOR cursor(UINT cursorId);
    static HDC paintContext();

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
    std::string nameOf(HICON icon) const;
    std::string nameOf(HCURSOR cursor) const;

    WindowSystemScope installed_;
    HCURSOR cursor_;
    std::optional<INT_PTR> dialogResult_;
};

} // namespace marlune::test
