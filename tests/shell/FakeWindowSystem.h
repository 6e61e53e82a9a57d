#pragma once

#include "platform/WindowSystem.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace marlune::test {

// A window system that draws nothing: it writes every call that shows or changes something into
// an ordered log, answers the dialogs as the test says and keeps settings in a map.
class FakeWindowSystem : public WindowSystem {
public:
    // The log, one line per call, e.g. "messageBox Error: GetSaveFileName failed.".
    std::vector<std::string> log;

    // The Save As dialog's answer: the chosen name, or nothing for Cancel.
    std::optional<std::wstring> saveAsAnswer;
    SaveFileRequest lastSaveRequest;
    // The folder chooser's answer: the chosen folder, or nothing for Cancel.
    std::optional<std::wstring> folderAnswer;
    // The question box's answer: the first button, or the second.
    bool questionAnswer = false;

    std::map<std::wstring, std::wstring> settings;

    bool minimised = false;
    Size client { 149, 80 };

    // Runs while the modal dialog is up, once it is initialised and has had the drop posted to
    // it, if any: the test's events for the dialog.
    std::function<void(DialogEvents&)> whileModal;

    // A paint surface that logs what is painted on it into the same log.
    class Surface : public PaintSurface {
    public:
        explicit Surface(std::vector<std::string>& log) : log_(log) {}
        void eraseBackground() override;
        void drawIcon(int x, int y, IconHandle icon) override;

    private:
        std::vector<std::string>& log_;
    };
    Surface surface { log };

    // The handle it gives out for icon `resourceId`.
    static IconHandle icon(int resourceId);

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
    Cursor cursor_ = Cursor::arrow;
    std::optional<int> dialogResult_;
    std::vector<std::wstring> postedDrop_;
};

} // namespace marlune::test
