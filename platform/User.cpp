/*
 * Carries the program's user-interface calls to the installed window system, filling in a missing
 * text or caption and turning down requests it does not support.
 */
#include "platform/User.h"

#include "platform/WindowSystem.h"

namespace marlune {

void ExitProcess(UINT exitCode)
{
    const int code = static_cast<int>(exitCode);
    currentWindowSystem().exitProcess(code);
    // Reached when exitProcess returns: a [[noreturn]] function must not, so it is left by an
    // exception.
    throw ProcessExit { code };
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    return currentWindowSystem().messageBox(owner, text ? text : L"", caption ? caption : L"Error", type);
}

HCURSOR LoadCursorW(void* instance, UINT cursorId)
{
    if (instance)
        return nullptr;
    return currentWindowSystem().loadCursor(cursorId);
}

HCURSOR SetCursor(HCURSOR cursor)
{
    return currentWindowSystem().setCursor(cursor);
}

int GetSystemMetrics(int index)
{
    return currentWindowSystem().systemMetric(index);
}

HICON LoadIconW(UINT resourceId)
{
    return currentWindowSystem().loadIcon(resourceId);
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls)
{
    // A null pointer gives FALSE before dwSize is read; dwICC plays no part.
    return controls && controls->dwSize == sizeof(INITCOMMONCONTROLSEX) ? TRUE : FALSE;
}

} // namespace marlune
