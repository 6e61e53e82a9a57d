#pragma once

// Numbers of the program's resources.
#define IDD_MARLUNE_DIALOG 102 // the drop window's dialog template
#define IDR_MAINFRAME 128      // the application icon
