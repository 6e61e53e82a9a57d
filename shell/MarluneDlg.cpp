#include "shell/MarluneDlg.h"

#include "platform/DialogTemplate.h"
#include "platform/Utf8.h"
#include "shell/InputFileCheck.h"

#include <iostream>

namespace marlune {

CMarluneDlg::CMarluneDlg(WindowSystem& windows, Converter converter)
    : m_windows(windows), m_converter(std::move(converter)), m_hIcon(windows.loadIcon(IDR_MAINFRAME))
{
}

void CMarluneDlg::runModal()
{
    m_windows.runModalDialog(IDD, *this);
}

void CMarluneDlg::OnInitDialog()
{
    m_windows.setIcon(m_hIcon);
}

// A minimised window shows the application icon, centred in its client area.
void CMarluneDlg::OnPaint(PaintSurface& surface)
{
    if (!m_windows.isMinimised())
        return;
    surface.eraseBackground();
    const Size icon = m_windows.iconSize();
    const Size client = m_windows.clientSize();
    surface.drawIcon((client.width - icon.width + 1) / 2, (client.height - icon.height + 1) / 2, m_hIcon);
}

IconHandle CMarluneDlg::OnQueryDragIcon() const
{
    return m_hIcon;
}

// Only the first dropped file is used. A refused file or a cancelled Save As dialog leaves the
// window open for the next drop; a conversion, finished or failed, ends the program.
void CMarluneDlg::OnDropFiles(const std::vector<std::wstring>& fileNames)
{
    if (fileNames.empty())
        return;
    if (fileNames.front().size() >= fileNameCapacity) {
        m_windows.messageBox(L"The file name is too long.", L"Error", MessageIcon::none);
        return;
    }
    m_droppedFile = fileNames.front();
    if (!acceptsDroppedFile())
        return;

    // The default request: the name the user types is taken as it is.
    const std::optional<std::wstring> outputName = m_windows.askSaveFileName(SaveFileRequest {});
    if (!outputName || outputName->empty() || outputName->size() >= fileNameCapacity) {
        m_windows.messageBox(L"GetSaveFileName failed.", L"Error", MessageIcon::none);
        return;
    }

    const Cursor previousCursor = m_windows.setCursor(Cursor::wait);
    const ConversionOutcome outcome = convertDroppedFile(*outputName);
    m_windows.setCursor(previousCursor);

    m_windows.messageBox(outcome.text, outcome.caption, MessageIcon::none);
    // The program's job is done: it ends here.
    m_windows.exitProcess(outcome.exitCode);
}

// Checks the dropped file; false, once the user has been told why, when it is refused.
bool CMarluneDlg::acceptsDroppedFile()
{
    try {
        if (checkDroppedFile(m_droppedFile) == checkAccepted)
            return true;
        m_windows.messageBox(L"This file is not DST format file.", L"Error", MessageIcon::none);
    } catch (const CFileException& error) {
        // A file that cannot be opened is the user's to know about: which file, and why.
        m_windows.messageBox(error.message(), L"Error", MessageIcon::error);
    }
    return false;
}

// Runs the converter on this thread, inside the drop handler. The window repaints and shows the
// frames' progress meanwhile, but takes no input. The converter's lines still go to the
// process's standard output and standard error.
ConversionOutcome CMarluneDlg::convertDroppedFile(const std::wstring& outputName)
{
    ConversionRequest request;
    request.inputName = toUtf8(m_droppedFile);
    request.outputName = toUtf8(outputName);
    request.progress = [this](const ConversionProgress& progress) { m_windows.showProgress(progress.framesDone, progress.frameCount); };
    request.out = &std::cout;
    request.err = &std::cerr;
    const ConversionResult result = m_converter(request);
    std::cout.flush();
    return describeConversion(result);
}

// The CLOSE button, the Esc key and the close box.
void CMarluneDlg::OnCloseClicked()
{
    m_windows.exitProcess(0);
}

// Enter closes the window, and the application then ends as usual.
void CMarluneDlg::command(int command)
{
    if (command == cancelCommand)
        OnCloseClicked();
    else if (command == okCommand)
        m_windows.endDialog(okCommand);
}

} // namespace marlune
