#pragma once

#include <cstdint>

// The few types, handles and constants of the window system that the shell is written
// against. Values are those of the window system the shell was first written for, so that
// the shell's code reads the same on every host.
namespace marlune {

using BOOL = int;
using UINT = unsigned int;
using DWORD = uint32_t;
using WCHAR = wchar_t;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using INT_PTR = intptr_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Handles are opaque: only the window system that hands one out knows what it points to.
struct WindowHandle;
struct IconHandle;
struct CursorHandle;
struct DeviceContextHandle;
struct DropFiles;
using HWND = WindowHandle*;
using HICON = IconHandle*;
using HCURSOR = CursorHandle*;
using HDC = DeviceContextHandle*;
using HDROP = DropFiles*;

struct RECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Messages a window receives.
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_ICONERASEBKGND = 0x0027;
inline constexpr UINT WM_QUERYDRAGICON = 0x0037;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_DROPFILES = 0x0233;

// Command numbers of a dialog: Enter sends IDOK; Esc and the close box send IDCANCEL.
inline constexpr UINT IDOK = 1;
inline constexpr UINT IDCANCEL = 2;

// Styles of a dialog template and its controls.
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000; // same bit as WS_GROUP; only meant for windows with a caption
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000; // same bit as WS_TABSTOP; likewise
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD DS_MODALFRAME = 0x00000080;
inline constexpr DWORD DS_SETFONT = 0x00000040;
inline constexpr DWORD SS_CENTER = 0x00000001;
inline constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000;

// ShowWindow commands.
inline constexpr int SW_SHOW = 5;

// Which icon of a window SetIcon sets.
inline constexpr BOOL ICON_BIG = TRUE;
inline constexpr BOOL ICON_SMALL = FALSE;

// System metrics: the size of a (large) icon.
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;

// System cursors.
inline constexpr UINT IDC_ARROW = 32512;
inline constexpr UINT IDC_WAIT = 32514;

// Message boxes: the OK button alone, with or without the error icon. MessageBoxW answers
// with the command of the button pressed (IDOK).
inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_ICONERROR = 0x00000010;

// WM_COMMAND carries the command number in the low 16 bits of its WPARAM.
inline constexpr WPARAM commandParameter(UINT commandId) { return commandId & 0xFFFF; }
inline constexpr UINT commandIdOf(WPARAM parameter) { return static_cast<UINT>(parameter & 0xFFFF); }

} // namespace marlune
