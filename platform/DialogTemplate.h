#pragma once

#include "platform/WindowsTypes.h"

#include <span>
#include <string_view>

namespace marlune {

// A rectangle in dialog units: x and width in quarters of the dialog font's average character
// width, y and height in eighths of its height (see DialogUnits.h).
struct DialogUnitRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

enum class ControlKind { pushButton, staticText };

struct DialogControl {
    ControlKind kind;
    int id;                 // the command a push button sends; -1 for a static text
    std::wstring_view text;
    DialogUnitRect rect;
    DWORD style;
};

// A dialog as a resource script describes it: frame, caption, font and controls.
struct DialogTemplate {
    UINT id;
    DialogUnitRect rect;
    DWORD style;
    DWORD extendedStyle;
    std::wstring_view caption;
    std::wstring_view fontName;
    int pointSize;
    int fontWeight; // 0: the font's normal weight
    bool italic;
    int characterSet;
    std::span<const DialogControl> controls;
};

// An icon resource: a multi-image .ico file shipped with the program under this name.
struct IconResource {
    UINT id;
    std::string_view fileName;
};

// The program's resources: what a resource script compiles into the program.
struct ResourceScript {
    std::span<const DialogTemplate> dialogs;
    std::span<const IconResource> icons;

    // Null when the program has no resource of that number.
    const DialogTemplate* findDialog(UINT id) const
    {
        for (const DialogTemplate& dialog : dialogs)
            if (dialog.id == id)
                return &dialog;
        return nullptr;
    }
    const IconResource* findIcon(UINT id) const
    {
        for (const IconResource& icon : icons)
            if (icon.id == id)
                return &icon;
        return nullptr;
    }
};

} // namespace marlune
