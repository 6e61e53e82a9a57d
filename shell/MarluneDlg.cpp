#include "shell/MarluneDlg.h"

#include "batch/BatchPlan.h"
#include "batch/BatchRun.h"
#include "platform/DialogTemplate.h"
#include "platform/Utf8.h"
#include "shell/InputFileCheck.h"

#include <filesystem>
#include <iostream>
#include <limits>
#include <utility>

namespace marlune {

namespace {

// The output format of several files, kept between runs as the command line spells it.
constexpr std::wstring_view batchFormatSetting = L"batchFormat";
constexpr std::wstring_view dsdiffSetting = L"dff";
constexpr std::wstring_view dsfSetting = L"dsf";

bool isFolder(const std::wstring& name)
{
    std::error_code error;
    return std::filesystem::is_directory(toUtf8(name), error);
}

// The outputs of the batch that are there already. An output that is its own input (the files'
// folder chosen for DSDIFF outputs) is no question: the batch refuses to convert it.
std::size_t existingOutputCount(const std::vector<BatchItem>& items)
{
    std::size_t count = 0;
    for (const BatchItem& item : items) {
        std::error_code error;
        if (item.dstCoded && std::filesystem::exists(item.output, error) && !std::filesystem::equivalent(item.output, item.input, error))
            ++count;
    }
    return count;
}

std::wstring existingOutputsQuestion(std::size_t count)
{
    if (count == 1)
        return L"1 of the output files exists already in that folder.\nReplace it, or skip its input?";
    return std::to_wstring(count) + L" of the output files exist already in that folder.\nReplace them, or skip their inputs?";
}

std::wstring fileLine(std::size_t index, std::size_t count)
{
    return L"File " + std::to_wstring(index + 1) + L" of " + std::to_wstring(count);
}

} // namespace

CMarluneDlg::CMarluneDlg(WindowSystem& windows, Converter converter)
    : m_windows(windows), m_converter(std::move(converter)), m_hIcon(windows.loadIcon(IDR_MAINFRAME))
{
}

void CMarluneDlg::dropOnStart(std::vector<std::wstring> fileNames)
{
    m_filesToDropOnStart = std::move(fileNames);
}

void CMarluneDlg::runModal()
{
    m_windows.runModalDialog(IDD, *this);
}

void CMarluneDlg::OnInitDialog()
{
    m_windows.setIcon(m_hIcon);
    m_batchFormat = m_windows.readSetting(batchFormatSetting) == dsfSetting ? OutputFormat::dsf : OutputFormat::dsdiff;
    m_windows.checkRadioButton(m_batchFormat == OutputFormat::dsf ? IDC_FORMAT_DSF : IDC_FORMAT_DSDIFF);
    if (!m_filesToDropOnStart.empty())
        m_windows.postDroppedFiles(std::exchange(m_filesToDropOnStart, {}));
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

// One file goes through the Save As dialog; several files, or a folder, into a folder of their
// own. A refused file or a cancelled dialog leaves the window open for the next drop; a
// conversion, finished or failed, ends the program.
void CMarluneDlg::OnDropFiles(const std::vector<std::wstring>& fileNames)
{
    if (fileNames.empty())
        return;
    if (fileNames.size() == 1 && !isFolder(fileNames.front()))
        convertOneFile(fileNames.front());
    else
        convertSeveralFiles(fileNames);
}

void CMarluneDlg::convertOneFile(const std::wstring& fileName)
{
    if (fileName.size() >= fileNameCapacity) {
        m_windows.messageBox(L"The file name is too long.", L"Error", MessageIcon::none);
        return;
    }
    m_droppedFile = fileName;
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
    request.format = outputFormatFor(request.outputName);
    request.progress = [this](const ConversionProgress& progress) { m_windows.showProgress(progress.framesDone, progress.frameCount); };
    request.out = &std::cout;
    request.err = &std::cerr;
    const ConversionResult result = m_converter(request);
    std::cout.flush();
    return describeConversion(result);
}

// The files are planned (files without DST sound data are skipped, two inputs for one output
// refused) and converted in turn, the window showing which file of how many and its frames. The
// outputs go into the chosen folder, in the format chosen in the window; existing ones are
// replaced or skipped as the user answers. The summary's box ends the program with the batch's
// exit code, the same as the command line's.
void CMarluneDlg::convertSeveralFiles(const std::vector<std::wstring>& fileNames)
{
    const std::optional<std::wstring> folder = m_windows.askFolderName(L"Convert into folder");
    if (!folder || folder->empty())
        return;
    std::vector<std::string> inputs;
    for (const std::wstring& name : fileNames)
        inputs.push_back(toUtf8(name));
    std::vector<BatchItem> items;
    try {
        items = planBatch(inputs, toUtf8(*folder), m_batchFormat);
    } catch (const FatalError& error) {
        m_windows.messageBox(messageBoxText(error.text()), L"Error", MessageIcon::error);
        return;
    }

    BatchSettings settings;
    settings.format = m_batchFormat;
    if (const std::size_t existing = existingOutputCount(items); existing != 0)
        settings.replaceOutputs = m_windows.askQuestion({ .text = existingOutputsQuestion(existing), .caption = L"Marlune",
            .firstAnswer = L"Replace", .secondAnswer = L"Skip" });

    std::size_t shownFile = std::numeric_limits<std::size_t>::max();
    const auto showProgress = [&](const BatchProgress& progress) {
        if (progress.fileIndex != shownFile) {
            shownFile = progress.fileIndex;
            m_windows.setControlText(IDC_FILE_LINE, fileLine(progress.fileIndex, progress.fileCount));
        }
        m_windows.showProgress(progress.file.framesDone, progress.file.frameCount);
    };
    const Cursor previousCursor = m_windows.setCursor(Cursor::wait);
    // Each file's lines go to the process's standard output and standard error, as they would
    // at the command line.
    const BatchSummary summary = runBatch(items, settings, std::cout, std::cerr, showProgress);
    std::cout.flush();
    m_windows.setCursor(previousCursor);

    const ConversionOutcome outcome = describeBatch(summary);
    m_windows.messageBox(outcome.text, outcome.caption, MessageIcon::none);
    m_windows.exitProcess(outcome.exitCode);
}

// The CLOSE button, the Esc key and the close box.
void CMarluneDlg::OnCloseClicked()
{
    m_windows.exitProcess(0);
}

// The choice is kept at once: the program may end at any moment, without closing the window.
void CMarluneDlg::OnFormatClicked(int controlId)
{
    m_batchFormat = controlId == IDC_FORMAT_DSF ? OutputFormat::dsf : OutputFormat::dsdiff;
    m_windows.writeSetting(batchFormatSetting, m_batchFormat == OutputFormat::dsf ? dsfSetting : dsdiffSetting);
}

// Enter closes the window, and the application then ends as usual.
void CMarluneDlg::command(int command)
{
    if (command == cancelCommand)
        OnCloseClicked();
    else if (command == okCommand)
        m_windows.endDialog(okCommand);
    else if (command == IDC_FORMAT_DSDIFF || command == IDC_FORMAT_DSF)
        OnFormatClicked(command);
}

} // namespace marlune
