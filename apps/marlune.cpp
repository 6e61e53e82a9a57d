// marlune: the drop window. A DST-coded DSDIFF file dropped on it is converted into one with
// plain DSD, under the name chosen in the Save As dialog; several files or a folder into a
// folder chosen for them.
//     marlune [FILE...]     the files, or folders, are dropped on the window as it opens
//     marlune --version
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
    const auto program = [&argc, argv](marlune::WindowSystem& windows) {
        // Read only now: Qt has taken its own options (-platform, -display, ...) out of argc and
        // argv when it started, and what is left are the files to open.
        theApp.ParseCommandLine(argc, argv);
        return theApp.InitInstance(windows);
    };
    return marlune::runQtApplication(program, marlune::marluneResources(), argc, argv);
}
