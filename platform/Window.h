#pragma once

#include "platform/MessageMap.h"
#include "platform/WindowsTypes.h"

#include <cstdint>
#include <span>

namespace marlune {

// A window of the window system, seen from the program: its handle, a few calls on it, and
// the dispatch of the messages it receives through its message map.
class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd() = default;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND GetSafeHwnd() const { return window_; }

    void ShowWindow(int command);
    void SetIcon(HICON icon, BOOL big);
    BOOL IsIconic() const;
    void GetClientRect(RECT* rect) const;

    // Handles `message` at once, through the message map, then the default handling.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Shows how far a long job on the window's thread got and lets the windows repaint.
    void ShowProgress(uint32_t done, uint32_t total);

    // The window system's way in: attaches the window, and delivers the messages the window
    // receives. deliverMessage also plays the framework's part around a handler: a handler that
    // ended the process (ExitProcess) is unwound here, and a file error that leaves a handler
    // is shown to the user in an error box, after which the window goes on.
    void attach(HWND window) { window_ = window; }
    LRESULT deliverMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

protected:
    // What a window handles itself; the rest goes to DefWindowProc.
    virtual std::span<const MessageMapEntry> GetMessageMap() const { return {}; }
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // The default painting, for handlers that paint only in some states.
    void OnPaint() { DefWindowProc(WM_PAINT, 0, 0); }

private:
    HWND window_ = nullptr;
};

// The data exchange between a dialog's controls and its fields; the shell's dialog has none.
struct CDataExchange {
    bool saveAndValidate = false;
};

// A modal dialog made from a dialog template of the program's resources.
class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);

    // Runs the dialog until EndDialog; returns EndDialog's result.
    virtual INT_PTR DoModal();
    void EndDialog(INT_PTR result);

    UINT templateId() const { return templateId_; }

protected:
    // WM_INITDIALOG: exchanges the data into the controls; returns TRUE to let the window
    // system set the focus.
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange(CDataExchange* exchange);
    virtual void OnOK();     // command IDOK (Enter): ends the dialog with IDOK
    virtual void OnCancel(); // command IDCANCEL (Esc, close box): ends it with IDCANCEL

    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    UINT templateId_;
};

// The device context of one WM_PAINT: BeginPaint on construction, EndPaint on destruction.
class CPaintDC {
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC();
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    HDC GetSafeHdc() const { return dc_; }
    void DrawIcon(int x, int y, HICON icon);

private:
    CWnd* window_;
    HDC dc_;
};

} // namespace marlune
