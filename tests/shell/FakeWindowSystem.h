#pragma once

#include "platform/WindowSystem.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace marlune::test {

// A window system that draws nothing: it writes every call into an ordered log and answers
// the Save As dialog as the test says.
class FakeWindowSystem : public WindowSystem {
public:
    // The log, one line per call, e.g. "messageBox Error: GetSaveFileName failed.".
    std::vector<std::string> log;

    // The Save As dialog's answer: the chosen name, or nothing for Cancel.
    std::optional<std::wstring> saveAsAnswer;
    SaveFileRequest lastSaveRequest;

    bool minimised = false;
    Size client { 149, 80 };

    // Runs while the modal dialog is up, once it is initialised: the test's events for the dialog.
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
    std::optional<std::wstring> askSaveFileName(const SaveFileRequest& request) override;
    void showProgress(uint32_t done, uint32_t total) override;
    void exitProcess(int exitCode) override;

private:
    Cursor cursor_ = Cursor::arrow;
    std::optional<int> dialogResult_;
};

} // namespace marlune::test
