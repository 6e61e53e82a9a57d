/*
 * Stands in for the window system in tests by writing to one ordered log, which the paint surface
 * shares, and by returning answers stored in public members beforehand. Running a modal dialog
 * involves no waiting: it plays the events in a fixed order, first initialised, then a posted
 * drop, then the test's whileModal callback, and returns the last result given to endDialog. Plain
 * queries such as clientSize or readSetting leave no log line.
 */
#include "FakeWindowSystem.h"

#include "platform/Utf8.h"

#include <utility>

namespace marlune::test {

namespace {

// Distinct addresses to hand out as icon handles.
char iconSpace[1024];

// The handle for resource 128 has a name of its own; other handles that are not null read "icon?".
std::string nameOf(IconHandle handle)
{
    return handle == FakeWindowSystem::icon(128) ? "icon128" : handle ? "icon?" : "no icon";
}

std::string nameOf(Cursor cursor)
{
    return cursor == Cursor::wait ? "wait" : "arrow";
}

} // namespace

IconHandle FakeWindowSystem::icon(int resourceId)
{
    // The remainder keeps the address inside the array, so the handle is never null. Ids 1024
    // apart share a handle: 128 and 1152 both give iconSpace + 128.
    return reinterpret_cast<IconHandle>(iconSpace + static_cast<unsigned>(resourceId) % sizeof iconSpace);
}

void FakeWindowSystem::Surface::eraseBackground()
{
    log_.push_back("eraseBackground");
}

void FakeWindowSystem::Surface::drawIcon(int x, int y, IconHandle handle)
{
    log_.push_back("drawIcon " + nameOf(handle) + " at " + std::to_string(x) + "," + std::to_string(y));
}

int FakeWindowSystem::runModalDialog(int templateId, DialogEvents& events)
{
    // Drops the result of an earlier run, so that a dialog nobody ends returns -1 below.
    dialogResult_.reset();
    log.push_back("runModalDialog " + std::to_string(templateId));
    events.initialised();
    // Checked after initialised(), so a drop posted from there still arrives in this run. The
    // exchange empties the member before the handler starts: a drop is delivered once, and one
    // posted by the handler waits for the next run.
    if (!postedDrop_.empty())
        events.filesDropped(std::exchange(postedDrop_, {}));
    // Calling an empty std::function would throw.
    if (whileModal)
        whileModal(events);
    return dialogResult_.value_or(-1);
}

void FakeWindowSystem::endDialog(int result)
{
    // Stores the result without cutting the run short; a later call in the same run replaces it.
    dialogResult_ = result;
    log.push_back("endDialog " + std::to_string(result));
}

void FakeWindowSystem::setIcon(IconHandle handle)
{
    log.push_back("setIcon " + nameOf(handle));
}

bool FakeWindowSystem::isMinimised()
{
    return minimised;
}

Size FakeWindowSystem::clientSize()
{
    return client;
}

Size FakeWindowSystem::iconSize()
{
    return { 32, 32 };
}

IconHandle FakeWindowSystem::loadIcon(int resourceId)
{
    return icon(resourceId);
}

Cursor FakeWindowSystem::setCursor(Cursor cursor)
{
    log.push_back("cursor " + nameOf(cursor));
    // The caller gets the old cursor back and can restore it by a second call.
    const Cursor previous = cursor_;
    cursor_ = cursor;
    return previous;
}

void FakeWindowSystem::messageBox(std::wstring_view text, std::wstring_view caption, MessageIcon icon)
{
    log.push_back(std::string(icon == MessageIcon::error ? "errorBox " : "messageBox ") + toUtf8(caption) + ": " + toUtf8(text));
}

std::optional<std::wstring> FakeWindowSystem::askSaveFileName(const SaveFileRequest& request)
{
    lastSaveRequest = request;
    log.push_back("saveAs");
    return saveAsAnswer;
}

bool FakeWindowSystem::askQuestion(const QuestionRequest& request)
{
    log.push_back("question " + toUtf8(request.caption) + ": " + toUtf8(request.text) + " [" + toUtf8(request.firstAnswer) + "] ["
        + toUtf8(request.secondAnswer) + "]");
    return questionAnswer;
}

std::optional<std::wstring> FakeWindowSystem::askFolderName(std::wstring_view title)
{
    log.push_back("chooseFolder " + toUtf8(title));
    return folderAnswer;
}

void FakeWindowSystem::setControlText(int controlId, std::wstring_view text)
{
    log.push_back("text " + std::to_string(controlId) + ": " + toUtf8(text));
}

void FakeWindowSystem::checkRadioButton(int controlId)
{
    log.push_back("check " + std::to_string(controlId));
}

// Delivered as a drop once the dialog runs and is initialised.
void FakeWindowSystem::postDroppedFiles(std::vector<std::wstring> fileNames)
{
    std::string line = "postDroppedFiles";
    for (const std::wstring& name : fileNames)
        line.append(" ").append(toUtf8(name));
    log.push_back(line);
    // Moved after the names are logged. A second post before the dialog runs replaces the first.
    postedDrop_ = std::move(fileNames);
}

std::optional<std::wstring> FakeWindowSystem::readSetting(std::wstring_view name)
{
    // The map has no lookup by view, so the name is turned into a string first.
    const auto setting = settings.find(std::wstring(name));
    if (setting == settings.end())
        return std::nullopt;
    return setting->second;
}

void FakeWindowSystem::writeSetting(std::wstring_view name, std::wstring_view value)
{
    log.push_back("setting " + toUtf8(name) + " = " + toUtf8(value));
    settings[std::wstring(name)] = value;
}

void FakeWindowSystem::showProgress(uint32_t done, uint32_t total)
{
    log.push_back("progress " + std::to_string(done) + "/" + std::to_string(total));
}

void FakeWindowSystem::exitProcess(int exitCode)
{
    // Returns to the caller, so in a test the code after the exit call still runs.
    log.push_back("exit " + std::to_string(exitCode));
}

} // namespace marlune::test
