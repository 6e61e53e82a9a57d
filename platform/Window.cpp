#include "platform/Window.h"

#include "platform/File.h"
#include "platform/User.h"
#include "platform/WindowSystem.h"

#include <string>

namespace marlune {

void CWnd::ShowWindow(int command)
{
    currentWindowSystem().showWindow(window_, command);
}

void CWnd::SetIcon(HICON icon, BOOL big)
{
    currentWindowSystem().setIcon(window_, icon, big);
}

BOOL CWnd::IsIconic() const
{
    return currentWindowSystem().isMinimised(window_) ? TRUE : FALSE;
}

void CWnd::GetClientRect(RECT* rect) const
{
    *rect = currentWindowSystem().clientRect(window_);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    for (const MessageMapEntry& entry : GetMessageMap())
        if (entry.message == message && (message != WM_COMMAND || entry.commandId == commandIdOf(wParam)))
            return entry.handler(*this, wParam, lParam);
    return DefWindowProc(message, wParam, lParam);
}

void CWnd::ShowProgress(uint32_t done, uint32_t total)
{
    currentWindowSystem().showProgress(window_, done, total);
}

LRESULT CWnd::deliverMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        return SendMessage(message, wParam, lParam);
    } catch (const ProcessExit&) {
        // The window system has ended its modal loops already; nothing of the handler is left to run.
        return 0;
    } catch (const CFileException& error) {
        // A file that could not be opened is the user's to know about; the window goes on.
        const std::wstring text = error.message();
        MessageBoxW(window_, text.c_str(), L"Error", MB_OK | MB_ICONERROR);
        return 0;
    }
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_ICONERASEBKGND)
        currentWindowSystem().eraseIconBackground(window_, reinterpret_cast<HDC>(wParam));
    // Everything else needs nothing beyond what the window system does itself: it paints the
    // window's background and controls, and a minimised window is dragged with no icon of its own.
    return 0;
}

CDialog::CDialog(UINT templateId, CWnd*)
    : templateId_(templateId)
{
}

INT_PTR CDialog::DoModal()
{
    return currentWindowSystem().runModalDialog(*this, templateId_);
}

void CDialog::EndDialog(INT_PTR result)
{
    currentWindowSystem().endDialog(GetSafeHwnd(), result);
}

BOOL CDialog::OnInitDialog()
{
    CDataExchange exchange;
    DoDataExchange(&exchange);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK()
{
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        return OnInitDialog();
    if (message == WM_COMMAND && commandIdOf(wParam) == IDOK) {
        OnOK();
        return 0;
    }
    if (message == WM_COMMAND && commandIdOf(wParam) == IDCANCEL) {
        OnCancel();
        return 0;
    }
    return CWnd::DefWindowProc(message, wParam, lParam);
}

CPaintDC::CPaintDC(CWnd* window)
    : window_(window), dc_(currentWindowSystem().beginPaint(window->GetSafeHwnd()))
{
}

CPaintDC::~CPaintDC()
{
    currentWindowSystem().endPaint(window_->GetSafeHwnd(), dc_);
}

void CPaintDC::DrawIcon(int x, int y, HICON icon)
{
    currentWindowSystem().drawIcon(dc_, x, y, icon);
}

} // namespace marlune
