// marlune: the drop window. A DST-coded DSDIFF file dropped on it is converted into one with
// plain DSD, under the name chosen in the Save As dialog.
#include "qthost/QtWindowSystem.h"
#include "shell/MarluneApp.h"
#include "shell/MarluneResources.h"

// The application object, created during static initialisation; it converts with convert().
marlune::CMarluneApp theApp;

int main(int argc, char** argv)
{
    const auto program = [](marlune::WindowSystem& windows) { return theApp.InitInstance(windows); };
    return marlune::runQtApplication(program, marlune::marluneResources(), argc, argv);
}
