#pragma once

#include "platform/WindowsTypes.h"

namespace marlune {

// Thrown by ExitProcess when the window system returned instead of ending the process: it
// unwinds the handler to the message dispatch (CWnd::deliverMessage) or to runApplication,
// so that nothing after ExitProcess runs.
struct ProcessExit {
    int exitCode;
};

// Ends the process with `exitCode`.
[[noreturn]] void ExitProcess(UINT exitCode);

// A message box with an OK button; returns IDOK once it is confirmed.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

// `instance` must be null: only system cursors (IDC_ARROW, IDC_WAIT) are known.
HCURSOR LoadCursorW(void* instance, UINT cursorId);
// Sets the cursor; returns the one it replaces.
HCURSOR SetCursor(HCURSOR cursor);

int GetSystemMetrics(int index);

// Icon `resourceId` of the program's resources; null when there is none.
HICON LoadIconW(UINT resourceId);

// The common control classes to register: every class of the classic controls.
inline constexpr DWORD ICC_WIN95_CLASSES = 0x000000FF;

struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
};

// Registers the common control classes. The hosts provide every control they draw, so this
// only checks the request; FALSE for a wrong structure size.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls);

} // namespace marlune
