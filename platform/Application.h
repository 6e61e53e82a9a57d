#pragma once

#include "platform/WindowsTypes.h"

#include <string>

namespace marlune {

class CWnd;

// The application object: the host creates the window system and hands the object to
// runApplication, which calls InitInstance.
class CWinApp {
public:
    CWinApp() = default;
    virtual ~CWinApp() = default;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Sets the application up and, for a dialog application, runs its dialog. FALSE ends the
    // application once it returns; TRUE goes on to Run.
    virtual BOOL InitInstance() { return TRUE; }
    // The application's own loop; there is none beyond the modal dialogs: ends at once.
    virtual int Run() { return ExitInstance(); }
    // The exit code of an application that ends normally.
    virtual int ExitInstance() { return 0; }

    CWnd* mainWindow() const { return mainWindow_; }
    void setMainWindow(CWnd* window) { mainWindow_ = window; }

    // The key under which the framework would keep the application's settings. Nothing is
    // stored under it: the program has no settings.
    void SetRegistryKey(LPCWSTR key) { registryKey_ = key ? key : L""; }
    const std::wstring& registryKey() const { return registryKey_; }

private:
    CWnd* mainWindow_ = nullptr;
    std::wstring registryKey_;
};

// The application object of the extended framework. `resourceSmartUpdate` asks that resources
// changed by the user be kept across versions; the hosts have no such resources, so it is
// only remembered.
class CWinAppEx : public CWinApp {
public:
    explicit CWinAppEx(BOOL resourceSmartUpdate = FALSE) : resourceSmartUpdate_(resourceSmartUpdate) {}

    bool resourceSmartUpdate() const { return resourceSmartUpdate_ != FALSE; }

private:
    BOOL resourceSmartUpdate_;
};

// Runs the application with the window system already installed: InitInstance, then Run or
// ExitInstance. Returns the exit code, also of an ExitProcess that the window system let return.
int runApplication(CWinApp& application);

} // namespace marlune
