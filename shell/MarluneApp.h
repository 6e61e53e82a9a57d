#pragma once

#include "platform/WindowSystem.h"
#include "shell/Converter.h"

#include <string>
#include <vector>

namespace marlune {

// The application: runs the drop window and ends when it is gone.
class CMarluneApp {
public:
    explicit CMarluneApp(Converter converter = convert);

    // Takes the arguments after the program's name (those the window system has not taken as its
    // own) as files to open: the window gets them as a drop once it is shown, so that a desktop
    // can open files with the program.
    void ParseCommandLine(int argc, const char* const* argv);

    // Runs the drop window on `windows`; returns the exit code of an application that ends
    // normally, once Enter has closed the window. The window's other ways out end the process
    // through the window system.
    int InitInstance(WindowSystem& windows);

private:
    Converter m_converter;
    std::vector<std::wstring> m_filesToOpen;
};

} // namespace marlune
