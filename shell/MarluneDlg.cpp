#include "shell/MarluneDlg.h"

#include "platform/CommonDialogs.h"
#include "platform/DragDrop.h"
#include "platform/User.h"
#include "platform/Utf8.h"
#include "shell/InputFileCheck.h"

#include <iostream>
#include <string>

namespace marlune {

CMarluneDlg::CMarluneDlg(Converter converter, CWnd* parent)
    : CDialog(IDD, parent), m_converter(std::move(converter)), m_hIcon(LoadIconW(IDR_MAINFRAME))
{
}

void CMarluneDlg::DoDataExchange(CDataExchange* exchange)
{
    CDialog::DoDataExchange(exchange);
}

std::span<const MessageMapEntry> CMarluneDlg::GetMessageMap() const
{
    static constexpr MessageMapEntry messageMap[] = {
        onPaint<&CMarluneDlg::OnPaint>(),
        onQueryDragIcon<&CMarluneDlg::OnQueryDragIcon>(),
        onDropFiles<&CMarluneDlg::OnDropFiles>(),
        onCommand<IDCANCEL, &CMarluneDlg::OnCloseClicked>(),
    };
    return messageMap;
}

BOOL CMarluneDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetIcon(m_hIcon, ICON_BIG);
    SetIcon(m_hIcon, ICON_SMALL);
    ShowWindow(SW_SHOW);
    return TRUE;
}

// A minimised window shows the application icon, centred in its client area.
void CMarluneDlg::OnPaint()
{
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    const int iconWidth = GetSystemMetrics(SM_CXICON);
    const int iconHeight = GetSystemMetrics(SM_CYICON);
    RECT client;
    GetClientRect(&client);
    const int x = (client.right - client.left - iconWidth + 1) / 2;
    const int y = (client.bottom - client.top - iconHeight + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CMarluneDlg::OnQueryDragIcon()
{
    return reinterpret_cast<HCURSOR>(m_hIcon);
}

// Only the first dropped file is used. A refused file or a cancelled Save As dialog leaves the
// window open for the next drop; a conversion, finished or failed, ends the program.
void CMarluneDlg::OnDropFiles(HDROP drop)
{
    DragQueryFileW(drop, dragQueryFileCount, nullptr, 0);
    // A name cut to fit the buffer could name another file: refuse it instead.
    if (DragQueryFileW(drop, 0, nullptr, 0) >= fileNameCapacity) {
        MessageBoxW(nullptr, L"The file name is too long.", L"Error", MB_OK);
        DragFinish(drop);
        return;
    }
    DragQueryFileW(drop, 0, m_droppedFile, fileNameCapacity);

    // A file that cannot be opened throws CFileException, which the dialog reports.
    if (checkDroppedFile(m_droppedFile) != checkAccepted) {
        MessageBoxW(nullptr, L"This file is not DST format file.", L"Error", MB_OK);
        DragFinish(drop);
        return;
    }

    // An empty name, no filter, no default extension and no overwrite question: the name the
    // user types is taken as it is.
    WCHAR outputName[fileNameCapacity] = {};
    OPENFILENAMEW saveAs = {};
    saveAs.lStructSize = sizeof(saveAs);
    saveAs.lpstrFile = outputName;
    saveAs.nMaxFile = fileNameCapacity;
    if (!GetSaveFileNameW(&saveAs)) {
        MessageBoxW(nullptr, L"GetSaveFileName failed.", L"Error", MB_OK);
        DragFinish(drop);
        return;
    }

    const HCURSOR previousCursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    const ConversionOutcome outcome = convertDroppedFile(outputName);
    SetCursor(previousCursor);

    MessageBoxW(nullptr, outcome.text.c_str(), outcome.caption.c_str(), MB_OK);
    // The program's job is done: it ends here, with the drop still held.
    ExitProcess(static_cast<UINT>(outcome.exitCode));
}

// Runs the converter on this thread, inside the drop handler. The window repaints and shows the
// frames' progress meanwhile, but takes no input. The converter's lines still go to the
// process's standard output and standard error.
ConversionOutcome CMarluneDlg::convertDroppedFile(LPCWSTR outputName)
{
    ConversionRequest request;
    request.inputName = toUtf8(m_droppedFile);
    request.outputName = toUtf8(outputName);
    request.progress = [this](const ConversionProgress& progress) { ShowProgress(progress.framesDone, progress.frameCount); };
    request.out = &std::cout;
    request.err = &std::cerr;
    const ConversionResult result = m_converter(request);
    std::cout.flush();
    return describeConversion(result);
}

// The CLOSE button, the Esc key and the close box.
void CMarluneDlg::OnCloseClicked()
{
    ExitProcess(0);
}

} // namespace marlune
