#pragma once

#include "platform/WindowsTypes.h"

#include <string>
#include <vector>

namespace marlune {

// What a drop of files carries: their full names, in the order of the drop. The window system
// that received the drop makes it and hands it to the window with WM_DROPFILES.
struct DropFiles {
    std::vector<std::wstring> fileNames;
};

// The index that asks DragQueryFileW for the number of files.
inline constexpr UINT dragQueryFileCount = 0xFFFFFFFF;

// With index dragQueryFileCount: the number of dropped files. Otherwise, file `index`: with no
// buffer (or size 0) the length of its name in characters; else its name, cut to `size` - 1
// characters and closed by a zero, and the number of characters copied. 0 for an index past
// the last file.
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size);

// The handler is done with the drop.
void DragFinish(HDROP drop);

} // namespace marlune
