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

// A question with two answers, one button each. Esc and the close box give the second answer,
// and so does Enter: the second answer is meant to be the one that loses nothing.
struct QuestionRequest {
    std::wstring_view text;
    std::wstring_view caption;
    std::wstring_view firstAnswer;
    std::wstring_view secondAnswer;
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
    // Files were dropped on the window, or posted as a drop (WindowSystem::postDroppedFiles):
    // their full names, in the drop's order, never none. The window takes no further drop until
    // this returns.
    virtual void filesDropped(const std::vector<std::wstring>& fileNames) = 0;
    // A button's command, a radio button's when it is clicked; Enter sends okCommand, Esc and the
    // close box cancelCommand (DialogTemplate.h).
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
    // Shows a question box and waits for an answer; true for the first answer.
    virtual bool askQuestion(const QuestionRequest& request) = 0;
    // Runs the Save As dialog; the chosen name, or nothing when it was cancelled or failed.
    virtual std::optional<std::wstring> askSaveFileName(const SaveFileRequest& request) = 0;
    // Runs the folder chooser, titled `title`; the chosen folder's full name, or nothing when it
    // was cancelled.
    virtual std::optional<std::wstring> askFolderName(std::wstring_view title) = 0;

    // The controls of the window, by their id in its template (DialogControl::id).
    virtual void setControlText(int controlId, std::wstring_view text) = 0;
    // Checks radio button `controlId`; the window's other radio buttons are unchecked. Sends no
    // command.
    virtual void checkRadioButton(int controlId) = 0;

    // Hands `fileNames` (never none) to the window as a drop of its own, once the window is shown
    // and waits for input: files the program was started with.
    virtual void postDroppedFiles(std::vector<std::wstring> fileNames) = 0;

    // The program's settings, by name, kept by the host between runs; nothing for a setting
    // never written. A written setting is kept even when exitProcess follows at once.
    virtual std::optional<std::wstring> readSetting(std::wstring_view name) = 0;
    virtual void writeSetting(std::wstring_view name, std::wstring_view value) = 0;

    // Called now and then by a long job on the window's thread: shows how far it got (`total`
    // 0: unknown) and lets the windows repaint. Input stays ignored until the job is over.
    virtual void showProgress(uint32_t done, uint32_t total) = 0;

    // Ends the process with `exitCode`. A host may instead end the running dialog and return
    // (tests): the caller does nothing after it.
    virtual void exitProcess(int exitCode) = 0;
};

} // namespace marlune
