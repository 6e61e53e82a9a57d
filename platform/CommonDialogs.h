#pragma once

#include "platform/WindowsTypes.h"

namespace marlune {

// Flags of OPENFILENAMEW that the Save As dialog honours.
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;

// The request and the answer of the Save As dialog, field for field as the common dialog has
// them. lStructSize must be sizeof(OPENFILENAMEW), the full structure.
struct OPENFILENAMEW {
    DWORD lStructSize;
    HWND hwndOwner;
    void* hInstance;
    LPCWSTR lpstrFilter;       // pairs of label and patterns, each closed by a zero, the list by another
    LPWSTR lpstrCustomFilter;  // not supported: must be null
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPWSTR lpstrFile;          // in: the initial name; out: the chosen full name
    DWORD nMaxFile;            // capacity of lpstrFile in characters, the closing zero included
    LPWSTR lpstrFileTitle;     // out, when given: the chosen name without its folder
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
    uint16_t nFileOffset;      // out: where the name starts in lpstrFile
    uint16_t nFileExtension;   // out: where its extension starts, or 0 when it has none
    LPCWSTR lpstrDefExt;       // added to a name typed without an extension
    LPARAM lCustData;
    void* lpfnHook;            // not supported: must be null
    LPCWSTR lpTemplateName;    // not supported: must be null
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
};

// Runs the Save As dialog. TRUE with the chosen name in lpstrFile; FALSE when the user
// cancelled, when the request is not valid, or when the chosen name does not fit nMaxFile.
BOOL GetSaveFileNameW(OPENFILENAMEW* request);

} // namespace marlune
