#pragma once

namespace marlune {

// Numbers of the program's resources.
inline constexpr int IDD_MARLUNE_DIALOG = 102; // the drop window's dialog template
inline constexpr int IDR_MAINFRAME = 128;      // the application icon

} // namespace marlune
