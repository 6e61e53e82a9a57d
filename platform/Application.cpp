/*
 * Runs the application's start-up and loop, turning a thrown ProcessExit into an ordinary returned
 * exit code.
 */
#include "platform/Application.h"

#include "platform/User.h"

namespace marlune {

int runApplication(CWinApp& application)
{
    try {
        if (!application.InitInstance())
            return application.ExitInstance();
        return application.Run();
    } catch (const ProcessExit& exit) {
        return exit.exitCode;
    }
}

} // namespace marlune
