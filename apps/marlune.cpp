// marlune: the drop window. A DST-coded DSDIFF file dropped on it is converted into one with
// plain DSD, under the name chosen in the Save As dialog.
#include "common/Version.h"
#include "qthost/QtWindowSystem.h"
#include "shell/MarluneApp.h"
#include "shell/MarluneResources.h"

#include <iostream>
#include <string_view>

// The application object, created during static initialisation; it converts with convert().
marlune::CMarluneApp theApp;

int main(int argc, char** argv)
{
    // Answered before Qt starts, so that it needs no display.
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::cout << marlune::versionLine("marlune");
        return 0;
    }
    return marlune::runQtApplication(theApp, marlune::marluneResources(), argc, argv);
}
