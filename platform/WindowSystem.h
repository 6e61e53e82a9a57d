#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marlune {

// An icon the window system loaded from the program's resources; only that window system can
// read what the handle points to.
struct LoadedIcon;
using IconHandle = const LoadedIcon*;

struct Size {
    int width = 0;
    int height = 0;
};

enum class Cursor { arrow, wait };

// A message box shows its text, with or without the error sign, and one OK button.
enum class MessageIcon { none, error };

// What the Save As dialog is asked for. The default asks for a name from scratch: no filter, no
// extension added, and an existing file chosen without a question.
struct SaveFileRequest {
    std::wstring initialName;
    std::vector<std::pair<std::wstring, std::wstring>> filters; // label, patterns ("*.dff;*.dsf"); none: all files
    std::wstring defaultExtension; // added to a name typed without one; empty: nothing is added
    bool confirmOverwrite = false; // ask before an existing file is chosen
};

// The window's surface while it paints; valid only during DialogEvents::paint.
class PaintSurface {
public:
    virtual void eraseBackground() = 0;
    virtual void drawIcon(int x, int y, IconHandle icon) = 0;

protected:
    ~PaintSurface() = default;
};

// What a dialog window tells the program that runs it, always on the window's thread.
class DialogEvents {
public:
    // The window exists, laid out from its template; it is shown once this returns.
    virtual void initialised() = 0;
    // The window paints itself; its controls and background are painted already.
    virtual void paint(PaintSurface& surface) = 0;
    // Files were dropped on the window: their full names, in the drop's order, never none.
    // The window takes no further drop until this returns.
    virtual void filesDropped(const std::vector<std::wstring>& fileNames) = 0;
    // A button's command; Enter sends okCommand, Esc and the close box cancelCommand
    // (DialogTemplate.h).
    virtual void command(int command) = 0;

protected:
    ~DialogEvents() = default;
};

// Every effect on the screen goes through this interface: the drop window is written against
// it, a host implements it (the Qt host; a fake in the tests, which logs each call). The program
// has one window at a time, the dialog that runModalDialog runs; the window calls below act on it.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Creates the window of dialog template `templateId`, tells `events` it is initialised, shows
    // it and runs it until endDialog; returns endDialog's result (-1 for a template that does
    // not exist). `events` receives the window's events meanwhile.
    virtual int runModalDialog(int templateId, DialogEvents& events) = 0;
    virtual void endDialog(int result) = 0;

    // The icon of the window's title bar and of the task bar.
    virtual void setIcon(IconHandle icon) = 0;
    virtual bool isMinimised() = 0;
    virtual Size clientSize() = 0;

    // The size of a large icon.
    virtual Size iconSize() = 0;
    // Icon `resourceId` of the program's resources; null when there is none.
    virtual IconHandle loadIcon(int resourceId) = 0;
    // Shows `cursor` over every window of the program; returns the cursor it replaces.
    virtual Cursor setCursor(Cursor cursor) = 0;

    // Shows a message box and waits until it is confirmed.
    virtual void messageBox(std::wstring_view text, std::wstring_view caption, MessageIcon icon) = 0;
    // Runs the Save As dialog; the chosen name, or nothing when it was cancelled or failed.
    virtual std::optional<std::wstring> askSaveFileName(const SaveFileRequest& request) = 0;

    // Called now and then by a long job on the window's thread: shows how far it got (`total`
    // 0: unknown) and lets the windows repaint. Input stays ignored until the job is over.
    virtual void showProgress(uint32_t done, uint32_t total) = 0;

    // Ends the process with `exitCode`. A host may instead end the running dialog and return
    // (tests): the caller does nothing after it.
    virtual void exitProcess(int exitCode) = 0;
};

} // namespace marlune
