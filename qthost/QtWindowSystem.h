#pragma once

#include "platform/DialogTemplate.h"
#include "platform/WindowSystem.h"

#include <QElapsedTimer>
#include <QIcon>

#include <functional>
#include <map>
#include <optional>

namespace marlune {

class DialogWindow;

// The window system on Qt Widgets: dialogs from templates, Qt's message boxes, Qt's own Save
// As dialog and folder chooser, the override cursor, settings in QSettings (under the
// application's organisation and name). The program's fonts are matched to the ones this
// machine has (the dialog font to VL Gothic) and its icons are read from the Qt resources.
class QtWindowSystem : public WindowSystem {
public:
    // Needs a QApplication; `resources` must outlive the window system.
    explicit QtWindowSystem(const ResourceScript& resources);
    ~QtWindowSystem() override;

    // For tests in one process: exitProcess ends the running dialog and is kept as exitCode()
    // instead of ending the process.
    void setExitEndsModalLoops(bool on) { exitEndsModalLoops_ = on; }
    std::optional<int> exitCode() const { return exitCode_; }

    int runModalDialog(int templateId, DialogEvents& events) override;
    void endDialog(int result) override;
    void setIcon(IconHandle icon) override;
    bool isMinimised() override;
    Size clientSize() override;
    Size iconSize() override;
    IconHandle loadIcon(int resourceId) override;
    Cursor setCursor(Cursor cursor) override;
    void messageBox(std::wstring_view text, std::wstring_view caption, MessageIcon icon) override;
    bool askQuestion(const QuestionRequest& request) override;
    std::optional<std::wstring> askSaveFileName(const SaveFileRequest& request) override;
    std::optional<std::wstring> askFolderName(std::wstring_view title) override;
    void setControlText(int controlId, std::wstring_view text) override;
    void checkRadioButton(int controlId) override;
    void postDroppedFiles(std::vector<std::wstring> fileNames) override;
    std::optional<std::wstring> readSetting(std::wstring_view name) override;
    void writeSetting(std::wstring_view name, std::wstring_view value) override;
    void showProgress(uint32_t done, uint32_t total) override;
    void exitProcess(int exitCode) override;

private:
    const ResourceScript& resources_;
    std::map<int, QIcon> icons_; // loaded once; handles point at the map's values
    DialogWindow* window_ = nullptr; // the dialog that runs, if one does
    Cursor cursor_ = Cursor::arrow;
    QElapsedTimer sinceRepaint_;
    bool exitEndsModalLoops_ = false;
    std::optional<int> exitCode_;
};

// A program of windows: runs them on the window system it is given and returns the exit code of
// a normal end.
using WindowProgram = std::function<int(WindowSystem& windows)>;

// Runs `program` on `windowSystem`; its exit code, or that of an exitProcess the window system kept.
int runApplicationOn(QtWindowSystem& windowSystem, const WindowProgram& program);

// The program's main: creates the QApplication and the window system and runs `program`. The
// program's settings are kept under the organisation "Marlune" and the program's file name.
int runQtApplication(const WindowProgram& program, const ResourceScript& resources, int& argc, char** argv);

} // namespace marlune
