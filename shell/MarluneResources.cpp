#include "shell/MarluneResources.h"

#include "shell/Resource.h"

namespace marlune {

namespace {

// The text, the format choice for several files, the progress bar with the file line under it
// (empty until a batch runs), and the button.
constexpr DialogControl dropWindowControls[] = {
    { .kind = ControlKind::pushButton, .id = cancelCommand, .text = L"CLOSE", .rect = { 25, 65, 50, 14 }, .centred = false },
    { .kind = ControlKind::staticText, .id = -1, .text = L"Drop DST file here.", .rect = { 7, 7, 85, 8 }, .centred = true },
    { .kind = ControlKind::staticText, .id = -1, .text = L"Several files as:", .rect = { 7, 19, 85, 8 }, .centred = false },
    { .kind = ControlKind::radioButton, .id = IDC_FORMAT_DSDIFF, .text = L"DSDIFF", .rect = { 12, 29, 40, 10 }, .centred = false },
    { .kind = ControlKind::radioButton, .id = IDC_FORMAT_DSF, .text = L"DSF", .rect = { 56, 29, 32, 10 }, .centred = false },
    { .kind = ControlKind::progressBar, .id = IDC_PROGRESS, .text = L"", .rect = { 7, 42, 85, 9 }, .centred = false },
    { .kind = ControlKind::staticText, .id = IDC_FILE_LINE, .text = L"", .rect = { 7, 53, 85, 8 }, .centred = true },
};

// A small window with a minimise box that takes dropped files; its font sets its size.
constexpr DialogTemplate dialogs[] = {
    { .id = IDD_MARLUNE_DIALOG, .rect = { 0, 0, 99, 86 }, .caption = L"Marlune", .font = { L"MS UI Gothic", 9 },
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
