#include "platform/WindowSystem.h"

#include <stdexcept>

namespace marlune {

namespace {

// The platform calls are free functions, as the window system's own calls are; they reach the
// host through this one pointer, set only by WindowSystemScope.
WindowSystem* installedWindowSystem = nullptr;

} // namespace

WindowSystem& currentWindowSystem()
{
    if (!installedWindowSystem)
        throw std::logic_error("no window system is installed");
    return *installedWindowSystem;
}

WindowSystemScope::WindowSystemScope(WindowSystem& windowSystem)
    : previous_(installedWindowSystem)
{
    installedWindowSystem = &windowSystem;
}

WindowSystemScope::~WindowSystemScope()
{
    installedWindowSystem = previous_;
}

} // namespace marlune
