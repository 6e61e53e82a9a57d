/*
 * Answers a drop handler's questions about the dropped files from the list the handle points to,
 * and passes the finished drop back to the window system.
 */
#include "platform/DragDrop.h"

#include "platform/WindowSystem.h"

#include <algorithm>

namespace marlune {

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size)
{
    if (!drop)
        return 0;
    if (index == dragQueryFileCount)
        return static_cast<UINT>(drop->fileNames.size());
    if (index >= drop->fileNames.size())
        return 0;
    const std::wstring& name = drop->fileNames[index];
    if (!buffer || size == 0)
        return static_cast<UINT>(name.size());
    // Size is at least 1 here, so size - 1 cannot wrap; size 4 takes 3 characters and the zero.
    const std::size_t copied = std::min<std::size_t>(name.size(), size - 1);
    std::copy_n(name.begin(), copied, buffer);
    buffer[copied] = L'\0';
    return static_cast<UINT>(copied);
}

void DragFinish(HDROP drop)
{
    currentWindowSystem().releaseDrop(drop);
}

} // namespace marlune
