#pragma once

namespace marlune {

// Numbers of the program's resources.
inline constexpr int IDD_MARLUNE_DIALOG = 102; // the drop window's dialog template
inline constexpr int IDR_MAINFRAME = 128;      // the application icon

// Controls of the drop window, numbered apart from the commands every dialog knows (1 and 2).
inline constexpr int IDC_FORMAT_DSDIFF = 1000; // radio button: several files become DSDIFF files
inline constexpr int IDC_FORMAT_DSF = 1001;    // radio button: several files become DSF files
inline constexpr int IDC_PROGRESS = 1002;      // the conversion's progress bar
inline constexpr int IDC_FILE_LINE = 1003;     // under the bar: which file of how many

} // namespace marlune
