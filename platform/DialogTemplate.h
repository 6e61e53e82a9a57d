#pragma once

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

// The commands every dialog knows: Enter sends okCommand; Esc and the close box send
// cancelCommand, as does a button that carries it.
inline constexpr int okCommand = 1;
inline constexpr int cancelCommand = 2;

// The radio buttons of a dialog form one group: checking one unchecks the others. A progress bar
// stays hidden until a long job first shows its progress (WindowSystem::showProgress).
enum class ControlKind { pushButton, staticText, radioButton, progressBar };

struct DialogControl {
    ControlKind kind;
    // The number the program knows the control by: the command a push button or a radio button
    // sends when clicked, the control that WindowSystem's control calls address; -1 for none.
    int id;
    std::wstring_view text;
    DialogUnitRect rect;
    bool centred; // a static text's lines centred rather than left-aligned
};

// The font the dialog and its controls are drawn in; it also sets the size of a dialog unit.
struct DialogFont {
    std::wstring_view name;
    int pointSize;
};

// A dialog as the program's resources describe it: a window of fixed size with a caption and a
// close box, its font, and its controls laid out in dialog units.
struct DialogTemplate {
    int id;
    DialogUnitRect rect; // the position is taken from the screen's top left corner
    std::wstring_view caption;
    DialogFont font;
    bool minimiseBox;  // a minimise box beside the close box
    bool acceptsFiles; // files can be dropped on it
    std::span<const DialogControl> controls;
};

// An icon resource: a multi-image .ico file shipped with the program under this name.
struct IconResource {
    int id;
    std::string_view fileName;
};

// The program's resources: its dialog templates and icons, by number.
struct ResourceScript {
    std::span<const DialogTemplate> dialogs;
    std::span<const IconResource> icons;

    // Null when the program has no resource of that number.
    const DialogTemplate* findDialog(int id) const
    {
        for (const DialogTemplate& dialog : dialogs)
            if (dialog.id == id)
                return &dialog;
        return nullptr;
    }
    const IconResource* findIcon(int id) const
    {
        for (const IconResource& icon : icons)
            if (icon.id == id)
                return &icon;
        return nullptr;
    }
};

} // namespace marlune
