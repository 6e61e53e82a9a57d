#pragma once

#include "platform/WindowsTypes.h"

namespace marlune {

class CWnd;

// One line of a window's message map: the message (and for WM_COMMAND the command number)
// and the handler that receives it. A window's map lists what it handles itself; whatever is
// not in it goes to the window's default handling (CWnd::DefWindowProc).
struct MessageMapEntry {
    UINT message;
    UINT commandId; // WM_COMMAND only
    LRESULT (*handler)(CWnd& window, WPARAM wParam, LPARAM lParam);
};

namespace messagemap {

template <class Handler>
struct HandlerTraits;

template <class Window, class Result, class... Arguments>
struct HandlerTraits<Result (Window::*)(Arguments...)> {
    using WindowType = Window;
};

template <auto handler>
using WindowOf = typename HandlerTraits<decltype(handler)>::WindowType;

} // namespace messagemap

// The bindings of a message map, one per message a handler can take, e.g.
//     onDropFiles<&CMarluneDlg::OnDropFiles>()

// void OnPaint()
template <auto handler>
constexpr MessageMapEntry onPaint()
{
    return { WM_PAINT, 0, [](CWnd& window, WPARAM, LPARAM) -> LRESULT {
                (static_cast<messagemap::WindowOf<handler>&>(window).*handler)();
                return 0;
            } };
}

// HCURSOR OnQueryDragIcon(): the picture shown while the minimised window is dragged.
template <auto handler>
constexpr MessageMapEntry onQueryDragIcon()
{
    return { WM_QUERYDRAGICON, 0, [](CWnd& window, WPARAM, LPARAM) -> LRESULT {
                return reinterpret_cast<LRESULT>((static_cast<messagemap::WindowOf<handler>&>(window).*handler)());
            } };
}

// void OnDropFiles(HDROP)
template <auto handler>
constexpr MessageMapEntry onDropFiles()
{
    return { WM_DROPFILES, 0, [](CWnd& window, WPARAM wParam, LPARAM) -> LRESULT {
                (static_cast<messagemap::WindowOf<handler>&>(window).*handler)(reinterpret_cast<HDROP>(wParam));
                return 0;
            } };
}

// void OnSomething() for WM_COMMAND `commandId`, e.g. a button's click.
template <UINT commandId, auto handler>
constexpr MessageMapEntry onCommand()
{
    return { WM_COMMAND, commandId, [](CWnd& window, WPARAM, LPARAM) -> LRESULT {
                (static_cast<messagemap::WindowOf<handler>&>(window).*handler)();
                return 0;
            } };
}

} // namespace marlune
