#include "shell/MarluneResources.h"

#include "shell/Resource.h"

namespace marlune {

namespace {

constexpr DialogControl dropWindowControls[] = {
    { ControlKind::pushButton, IDCANCEL, L"CLOSE", { 25, 32, 50, 14 }, WS_CHILD | WS_VISIBLE | WS_TABSTOP },
    { ControlKind::staticText, -1, L"Drop DST file here.", { 7, 7, 85, 8 }, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_CENTER },
};

// A popup with caption, system menu and minimise box, a modal frame and its own font; shown in
// the task bar and accepting dropped files.
constexpr DialogTemplate dialogs[] = {
    { IDD_MARLUNE_DIALOG, { 0, 0, 99, 53 },
        WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | DS_SETFONT,
        WS_EX_APPWINDOW | WS_EX_ACCEPTFILES, L"Marlune", L"MS UI Gothic", 9, 0, false, 1, dropWindowControls },
};

// 16, 24, 32 and 48 pixels at 4, 8 and 32 bits per pixel, and 256 pixels at 32 bits per pixel.
constexpr IconResource icons[] = {
    { IDR_MAINFRAME, "marlune.ico" },
};

const ResourceScript resources { dialogs, icons };

} // namespace

const ResourceScript& marluneResources()
{
    return resources;
}

} // namespace marlune
