#pragma once

#include "driver/Conversion.h"
#include "platform/WindowSystem.h"
#include "shell/Converter.h"
#include "shell/ConversionReport.h"
#include "shell/Resource.h"

#include <cstddef>
#include <string>
#include <vector>

namespace marlune {

// The drop window: "Drop DST file here.", the output format for several files and a CLOSE
// button. One file dropped on it is checked, named in the Save As dialog and converted; several
// files or a folder are converted in turn into a folder chosen for them. The closing message box
// ends the program.
class CMarluneDlg : public DialogEvents {
public:
    static constexpr int IDD = IDD_MARLUNE_DIALOG;

    // A dropped or chosen file name of this many characters or more is refused rather than cut
    // to fit: a name cut short could name another file.
    static constexpr std::size_t fileNameCapacity = 2600;

    // `windows` must outlive the dialog. One file is converted by `converter`; several files by
    // the batch, with convert() itself.
    explicit CMarluneDlg(WindowSystem& windows, Converter converter = convert);

    // Files to be dropped on the window as soon as it is shown: those the program was started with.
    void dropOnStart(std::vector<std::wstring> fileNames);

    // Runs the window until Enter closes it, unless a handler ends the program first.
    void runModal();

    void OnInitDialog();
    void OnPaint(PaintSurface& surface);
    // The picture shown while the minimised window is dragged, for a window system that asks.
    IconHandle OnQueryDragIcon() const;
    void OnDropFiles(const std::vector<std::wstring>& fileNames);
    void OnCloseClicked();
    // A click on one of the format radio buttons: IDC_FORMAT_DSDIFF or IDC_FORMAT_DSF.
    void OnFormatClicked(int controlId);

private:
    // The window's events, each to its handler.
    void initialised() override { OnInitDialog(); }
    void paint(PaintSurface& surface) override { OnPaint(surface); }
    void filesDropped(const std::vector<std::wstring>& fileNames) override { OnDropFiles(fileNames); }
    void command(int command) override;

    void convertOneFile(const std::wstring& fileName);
    bool acceptsDroppedFile();
    ConversionOutcome convertDroppedFile(const std::wstring& outputName);
    void convertSeveralFiles(const std::vector<std::wstring>& fileNames);

    WindowSystem& m_windows;
    Converter m_converter;
    std::wstring m_droppedFile;
    IconHandle m_hIcon;
    OutputFormat m_batchFormat = OutputFormat::dsdiff; // of several files; one file's is its name's
    std::vector<std::wstring> m_filesToDropOnStart;
};

} // namespace marlune
