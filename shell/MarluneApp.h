#pragma once

#include "platform/WindowSystem.h"
#include "shell/Converter.h"

namespace marlune {

// The application: runs the drop window and ends when it is gone.
class CMarluneApp {
public:
    explicit CMarluneApp(Converter converter = convert);

    // Runs the drop window on `windows`; returns the exit code of an application that ends
    // normally, once Enter has closed the window. The window's other ways out end the process
    // through the window system.
    int InitInstance(WindowSystem& windows);

private:
    Converter m_converter;
};

} // namespace marlune
