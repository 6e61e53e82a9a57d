#include "shell/MarluneResources.h"

#include "shell/Resource.h"

namespace marlune {

namespace {

constexpr DialogControl dropWindowControls[] = {
    { .kind = ControlKind::pushButton, .command = cancelCommand, .text = L"CLOSE", .rect = { 25, 32, 50, 14 }, .centred = false },
    { .kind = ControlKind::staticText, .command = -1, .text = L"Drop DST file here.", .rect = { 7, 7, 85, 8 }, .centred = true },
};

// A small window with a minimise box that takes dropped files; its font sets its size.
constexpr DialogTemplate dialogs[] = {
    { .id = IDD_MARLUNE_DIALOG, .rect = { 0, 0, 99, 53 }, .caption = L"Marlune", .font = { L"MS UI Gothic", 9 },
        .minimiseBox = true, .acceptsFiles = true, .controls = dropWindowControls },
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
