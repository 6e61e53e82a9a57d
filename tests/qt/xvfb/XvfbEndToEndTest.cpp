// The drop window in a real X server: Xvfb, with xdotool as the user and our own drag source as
// a second X client. Skipped, with the reason, where Xvfb or xdotool cannot be had.
#include "platform/DialogUnits.h"
#include "shell/MarluneResources.h"
#include "shell/Resource.h"
#include "tests/testkit/DsdiffBuilder.h"
#include "tests/testkit/TestFiles.h"

#include "Subprocess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace marlune::test {
namespace {

using namespace std::chrono_literals;

// An X server of its own for each test, on the display it picks itself.
class XServer {
public:
    XServer()
    {
        if (findProgram("Xvfb").empty() || findProgram("xdotool").empty()) {
            problem_ = "Xvfb and xdotool are needed (Debian packages xvfb and xdotool)";
            return;
        }
        // A server that names its display but takes no client (it lost a race for the display
        // to another server starting at the same moment) is replaced by a new one. -noreset: an X
        // server otherwise resets whenever its last client leaves, and a client that connects at
        // that moment is refused. The window starts just after xdotool's check has left, and on a
        // busy machine it failed to connect in about one run in fifteen.
        for (int attempt = 0; attempt < 3; ++attempt) {
            server_.reset();
            server_.emplace(std::vector<std::string> { "Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", "1024x768x24",
                                "-nolisten", "tcp" },
                std::map<std::string, std::string> {});
            const std::optional<std::string> display = server_->readLine(10s);
            if (!display || display->empty()) {
                problem_ = "Xvfb did not start within 10 s";
                return;
            }
            display_ = ":" + *display;
            if (takesClients())
                return;
        }
        problem_ = "Xvfb started three times but took no client";
    }

    // Why no server runs; empty when one does.
    const std::string& problem() const { return problem_; }

    std::map<std::string, std::string> environment() const
    {
        return { { "DISPLAY", display_ }, { "QT_QPA_PLATFORM", "xcb" } };
    }

    // xdotool with these arguments; its output.
    std::string xdotool(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), "xdotool");
        return runCommand(arguments, environment()).output;
    }

    // The visible windows whose name matches `pattern`, once there are `count` of them.
    std::vector<std::string> waitForWindows(const std::string& pattern, std::size_t count = 1) const
    {
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < deadline) {
            std::vector<std::string> windows;
            std::istringstream lines(xdotool({ "search", "--onlyvisible", "--name", pattern }));
            for (std::string line; std::getline(lines, line);)
                windows.push_back(line);
            if (windows.size() >= count)
                return windows;
            std::this_thread::sleep_for(50ms);
        }
        return {};
    }

    // Waits until the keyboard focus is in `window`: keys typed before that go to the window that
    // had it, and a slow program (a sanitizer build) can take a while to move it.
    bool waitForFocus(const std::string& window) const
    {
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < deadline) {
            std::string focused = xdotool({ "getwindowfocus" });
            while (!focused.empty() && focused.back() == '\n')
                focused.pop_back();
            if (focused == window)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // The names of all visible windows, for the message of a failed expectation.
    std::string visibleWindowNames() const
    {
        std::string names;
        std::istringstream lines(xdotool({ "search", "--onlyvisible", "--name", "." }));
        for (std::string window; std::getline(lines, window);)
            names.append("[").append(xdotool({ "getwindowname", window })).append("] ");
        return names;
    }

private:
    bool takesClients() const
    {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (runCommand({ "xdotool", "getdisplaygeometry" }, environment()).exitCode == 0)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    std::optional<Subprocess> server_;
    std::string display_;
    std::string problem_;
};

// The CLOSE button's middle in the window, from the dialog template: the button is no X
// window of its own.
std::pair<int, int> closeButtonMiddle()
{
    const DialogTemplate& dialog = *marluneResources().findDialog(IDD_MARLUNE_DIALOG);
    const DialogBaseUnits units { 6, 12 }; // VL Gothic at 9 points, 96 dpi
    for (const DialogControl& control : dialog.controls)
        if (control.kind == ControlKind::pushButton) {
            const PixelRect rect = mapDialogRect(control.rect, units);
            return { rect.x + rect.width / 2, rect.y + rect.height / 2 };
        }
    return { 0, 0 };
}

// A DST file of three plain frames; `seed` makes it differ from others.
std::string dstFileBytes(int seed)
{
    testkit::DstFile dst;
    dst.announcedFrames = 3;
    for (int frame = 0; frame < 3; ++frame)
        dst.frames.push_back(testkit::plainFrame(testkit::patternBytes(9408, seed + frame)));
    return dst.bytes();
}

// What kestrafold makes of `input`: the output the window must match byte for byte.
std::string referenceOutput(const testkit::TempDir& folder, const std::string& input)
{
    const std::string reference = folder.path("reference.dff").string();
    EXPECT_EQ(testkit::runConvert({ "-i", input, "-o", reference }).exitCode, 0);
    return testkit::readFile(reference);
}

class DropWindowInX : public testing::Test {
protected:
    void SetUp() override
    {
        if (!server.problem().empty())
            GTEST_SKIP() << server.problem();
    }

    // The drop window, with settings of its own, not the user's, in `workingFolder` (where Qt's
    // file dialogs open): the test's process's own when none is given.
    Subprocess startDropWindow(const std::string& workingFolder = {}) const
    {
        std::map<std::string, std::string> environment = server.environment();
        environment["XDG_CONFIG_HOME"] = settings.path().string();
        if (workingFolder.empty())
            return Subprocess({ MARLUNE_PATH }, environment);
        return Subprocess({ "env", "-C", workingFolder, MARLUNE_PATH }, environment);
    }

    // Drags `files` from our drag source onto the drop window and drops them there. The source
    // lives on with the test: the window fetches the dropped data from it after the drop.
    void dragOntoDropWindow(const std::vector<std::string>& files)
    {
        // The drop window sits at the screen's top left, 149 pixels wide; the source further in.
        std::vector<std::string> arguments { DRAG_SOURCE_PATH };
        arguments.insert(arguments.end(), files.begin(), files.end());
        arguments.insert(arguments.end(), { "--at", "300", "300" });
        Subprocess& source = dragSource.emplace(arguments, server.environment());
        ASSERT_EQ(source.readLine(10s), "ready");

        server.xdotool({ "mousemove", "360", "360", "mousedown", "1" });
        for (const char* step : { "300 300", "200 200", "100 60", "75 30", "74 30" }) {
            std::istringstream point(step);
            std::string stepX, stepY;
            point >> stepX >> stepY;
            std::this_thread::sleep_for(100ms);
            server.xdotool({ "mousemove", stepX, stepY });
        }
        std::this_thread::sleep_for(100ms);
        server.xdotool({ "mouseup", "1" });
        EXPECT_EQ(source.readLine(10s), "drag ended");
    }

    XServer server;
    testkit::TempDir settings;
    std::optional<Subprocess> dragSource;
};

TEST_F(DropWindowInX, WindowAppearsAndCloseEndsWithZero)
{
    Subprocess marlune = startDropWindow();
    const std::vector<std::string> windows = server.waitForWindows("^Marlune$");
    ASSERT_EQ(windows.size(), 1u) << "no window named Marlune";
    const std::string geometry = server.xdotool({ "getwindowgeometry", "--shell", windows[0] });
    EXPECT_NE(geometry.find("WIDTH=149\nHEIGHT=129"), std::string::npos) << geometry;

    const auto [x, y] = closeButtonMiddle();
    server.xdotool({ "mousemove", "--window", windows[0], std::to_string(x), std::to_string(y), "click", "1" });
    EXPECT_EQ(marlune.waitForExit(10s), 0);
}

TEST_F(DropWindowInX, FileDraggedFromAnotherClientIsConverted)
{
    const testkit::TempDir folder;
    const std::string input = folder.path("in.dff").string();
    // The Save As dialog opens in the working folder, which the drop window shares with this
    // test: typing a bare name keeps the typing short and clear of the dialog's path completion.
    const std::string outputName = "xvfb-drop-" + std::to_string(::getpid()) + ".dff";
    const std::string output = (std::filesystem::current_path() / outputName).string();
    testkit::writeFile(input, dstFileBytes(0));

    Subprocess marlune = startDropWindow();
    ASSERT_EQ(server.waitForWindows("^Marlune$").size(), 1u) << "no window named Marlune";
    dragOntoDropWindow({ input });

    // Keys go to the focused window: the Save As dialog's name field, then the message box.
    const std::vector<std::string> saveAs = server.waitForWindows("^Save As$");
    ASSERT_EQ(saveAs.size(), 1u) << "no Save As dialog";
    ASSERT_TRUE(server.waitForFocus(saveAs[0])) << "the Save As dialog never got the keyboard focus";
    // A slow typist: on a busy machine a fast one can lose keys.
    server.xdotool({ "type", "--delay", "40", outputName });
    server.xdotool({ "key", "Return" });
    ASSERT_EQ(server.waitForWindows("^Marlune$", 2).size(), 2u)
        << "no closing message box; windows: " << server.visibleWindowNames();
    server.xdotool({ "key", "Return" });
    EXPECT_EQ(marlune.waitForExit(15s), 0);

    EXPECT_EQ(testkit::readFile(output), referenceOutput(folder, input));
    std::filesystem::remove(output);
}

TEST_F(DropWindowInX, TwoFilesDraggedFromAnotherClientAreConvertedIntoTheChosenFolder)
{
    const testkit::TempDir folder;
    const std::string first = folder.path("first.dff").string();
    const std::string second = folder.path("second.dff").string();
    testkit::writeFile(first, dstFileBytes(0));
    testkit::writeFile(second, dstFileBytes(10));
    std::filesystem::create_directory(folder.path("out"));

    // The folder chooser opens in the working folder: Return with nothing typed takes it.
    Subprocess marlune = startDropWindow(folder.path("out").string());
    ASSERT_EQ(server.waitForWindows("^Marlune$").size(), 1u) << "no window named Marlune";
    dragOntoDropWindow({ first, second });

    const std::vector<std::string> chooser = server.waitForWindows("^Convert into folder$");
    ASSERT_EQ(chooser.size(), 1u) << "no folder chooser; windows: " << server.visibleWindowNames();
    ASSERT_TRUE(server.waitForFocus(chooser[0])) << "the folder chooser never got the keyboard focus";
    server.xdotool({ "key", "Return" });
    ASSERT_EQ(server.waitForWindows("^Marlune$", 2).size(), 2u) << "no summary box; windows: " << server.visibleWindowNames();
    server.xdotool({ "key", "Return" });
    EXPECT_EQ(marlune.waitForExit(15s), 0);

    EXPECT_EQ(testkit::readFile(folder.path("out/first.dff")), referenceOutput(folder, first));
    EXPECT_EQ(testkit::readFile(folder.path("out/second.dff")), referenceOutput(folder, second));
}

} // namespace
} // namespace marlune::test
