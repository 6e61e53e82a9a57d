/*
 * Translates the Save As structure into a SaveFileRequest, has the current window system ask the
 * user, and writes the answer back into the caller's buffers. Nothing in the caller's structure
 * changes until the answer is known to fit.
 */
#include "platform/CommonDialogs.h"

#include "platform/WindowSystem.h"

#include <algorithm>

namespace marlune {

namespace {

std::wstring textOrEmpty(LPCWSTR text)
{
    return text ? std::wstring(text) : std::wstring();
}

// "Label\0*.dff;*.dsf\0All\0*\0\0" → {"Label", "*.dff;*.dsf"}, {"All", "*"}.
std::vector<std::pair<std::wstring, std::wstring>> filtersOf(LPCWSTR list)
{
    std::vector<std::pair<std::wstring, std::wstring>> filters;
    // An empty label ends the list, and a null list gives no filters. Each step of size plus one
    // passes the text and its closing zero.
    while (list && *list) {
        std::wstring label = list;
        list += label.size() + 1;
        std::wstring patterns = list;
        list += patterns.size() + 1;
        filters.emplace_back(std::move(label), std::move(patterns));
    }
    return filters;
}

bool isValid(const OPENFILENAMEW& request)
{
    return request.lStructSize == sizeof(OPENFILENAMEW) && request.lpstrFile && request.nMaxFile > 0
        && !request.lpstrCustomFilter && !request.lpfnHook && !request.lpTemplateName;
}

} // namespace

BOOL GetSaveFileNameW(OPENFILENAMEW* request)
{
    if (!request || !isValid(*request))
        return FALSE;
    SaveFileRequest ask;
    ask.owner = request->hwndOwner;
    ask.title = textOrEmpty(request->lpstrTitle);
    ask.initialDirectory = textOrEmpty(request->lpstrInitialDir);
    // The search stops at nMaxFile, so a buffer without a closing zero is not read past its end.
    ask.initialName = std::wstring(request->lpstrFile, std::find(request->lpstrFile, request->lpstrFile + request->nMaxFile, L'\0'));
    ask.filters = filtersOf(request->lpstrFilter);
    ask.defaultExtension = textOrEmpty(request->lpstrDefExt);
    ask.confirmOverwrite = (request->Flags & OFN_OVERWRITEPROMPT) != 0;

    const std::optional<std::wstring> chosen = currentWindowSystem().askSaveFileName(ask);
    // Equal length is refused too, because the closing zero needs a place: a capacity of 260 takes
    // at most 259 characters.
    if (!chosen || chosen->empty() || chosen->size() >= request->nMaxFile)
        return FALSE;
    std::copy(chosen->begin(), chosen->end(), request->lpstrFile);
    request->lpstrFile[chosen->size()] = L'\0';

    const std::size_t slash = chosen->find_last_of(L'/');
    const std::size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
    const std::size_t dot = chosen->find_last_of(L'.');
    request->nFileOffset = static_cast<uint16_t>(std::min<std::size_t>(nameStart, 0xFFFF));
    // A dot before the name belongs to a folder: "/a.b/c" has its name at 5 and its dot at 2, so
    // the result is 0. "/a/b.dff" gives 5, just past the dot.
    request->nFileExtension = dot == std::wstring::npos || dot < nameStart
        ? 0
        : static_cast<uint16_t>(std::min<std::size_t>(dot + 1, 0xFFFF));
    if (request->lpstrFileTitle && request->nMaxFileTitle > 0) {
        // Unlike the full name, the title is cut to fit: with room for 8, "music.dff" becomes
        // "music.d".
        const std::size_t length = std::min<std::size_t>(chosen->size() - nameStart, request->nMaxFileTitle - 1);
        std::copy_n(chosen->begin() + static_cast<std::ptrdiff_t>(nameStart), length, request->lpstrFileTitle);
        request->lpstrFileTitle[length] = L'\0';
    }
    return TRUE;
}

} // namespace marlune
