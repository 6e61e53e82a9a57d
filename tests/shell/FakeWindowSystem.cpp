#include "FakeWindowSystem.h"

#include "platform/Utf8.h"

namespace marlune::test {

namespace {

// Distinct addresses to hand out as handles.
char handleSpace[4096];

template <class Handle>
Handle handleAt(std::size_t offset)
{
    return reinterpret_cast<Handle>(handleSpace + offset % sizeof handleSpace);
}

} // namespace

FakeWindowSystem::FakeWindowSystem()
    : installed_(*this), cursor_(cursor(IDC_ARROW))
{
}

HWND FakeWindowSystem::window() { return handleAt<HWND>(1); }
HICON FakeWindowSystem::icon(UINT resourceId) { return handleAt<HICON>(1000 + resourceId); }
HCURSOR FakeWindowSystem::cursor(UINT cursorId) { return handleAt<HCURSOR>(2000 + cursorId % 1000); }
HDC FakeWindowSystem::paintContext() { return handleAt<HDC>(3); }

std::string FakeWindowSystem::nameOf(HICON handle) const
{
    return handle == icon(128) ? "icon128" : handle ? "icon?" : "no icon";
}

std::string FakeWindowSystem::nameOf(HCURSOR handle) const
{
    return handle == cursor(IDC_WAIT) ? "wait" : handle == cursor(IDC_ARROW) ? "arrow" : "cursor?";
}

INT_PTR FakeWindowSystem::runModalDialog(CDialog& dialog, UINT templateId)
{
    lastTemplateId = templateId;
    dialogResult_.reset();
    log.push_back("runModalDialog " + std::to_string(templateId));
    dialog.attach(window());
    dialog.deliverMessage(WM_INITDIALOG);
    if (whileModal)
        whileModal(dialog);
    return dialogResult_.value_or(-1);
}

void FakeWindowSystem::endDialog(HWND, INT_PTR result)
{
    dialogResult_ = result;
    log.push_back("endDialog " + std::to_string(result));
}

void FakeWindowSystem::showWindow(HWND, int command)
{
    log.push_back("showWindow " + std::to_string(command));
}

void FakeWindowSystem::setIcon(HWND, HICON handle, BOOL big)
{
    log.push_back(std::string(big ? "setIcon big " : "setIcon small ") + nameOf(handle));
}

bool FakeWindowSystem::isMinimised(HWND)
{
    return minimised;
}

RECT FakeWindowSystem::clientRect(HWND)
{
    return client;
}

HDC FakeWindowSystem::beginPaint(HWND)
{
    log.push_back("beginPaint");
    return paintContext();
}

void FakeWindowSystem::endPaint(HWND, HDC)
{
    log.push_back("endPaint");
}

void FakeWindowSystem::eraseIconBackground(HWND, HDC dc)
{
    log.push_back(dc == paintContext() ? "eraseIconBackground" : "eraseIconBackground elsewhere");
}

void FakeWindowSystem::drawIcon(HDC, int x, int y, HICON handle)
{
    log.push_back("drawIcon " + nameOf(handle) + " at " + std::to_string(x) + "," + std::to_string(y));
}

int FakeWindowSystem::systemMetric(int index)
{
    return index == SM_CXICON || index == SM_CYICON ? 32 : 0;
}

HICON FakeWindowSystem::loadIcon(UINT resourceId)
{
    return icon(resourceId);
}

HCURSOR FakeWindowSystem::loadCursor(UINT cursorId)
{
    return cursor(cursorId);
}

HCURSOR FakeWindowSystem::setCursor(HCURSOR handle)
{
    log.push_back("cursor " + nameOf(handle));
    const HCURSOR previous = cursor_;
    cursor_ = handle;
    return previous;
}

int FakeWindowSystem::messageBox(HWND, std::wstring_view text, std::wstring_view caption, UINT)
{
    log.push_back("messageBox " + toUtf8(caption) + ": " + toUtf8(text));
    return IDOK;
}

std::optional<std::wstring> FakeWindowSystem::askSaveFileName(const SaveFileRequest& request)
{
    lastSaveRequest = request;
    log.push_back("saveAs");
    return saveAsAnswer;
}

void FakeWindowSystem::showProgress(HWND, uint32_t done, uint32_t total)
{
    log.push_back("progress " + std::to_string(done) + "/" + std::to_string(total));
}

void FakeWindowSystem::releaseDrop(HDROP)
{
    log.push_back("releaseDrop");
}

void FakeWindowSystem::exitProcess(int exitCode)
{
    log.push_back("exit " + std::to_string(exitCode));
}

} // namespace marlune::test
