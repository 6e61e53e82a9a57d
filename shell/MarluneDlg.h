#pragma once

#include "platform/WindowSystem.h"
#include "shell/Converter.h"
#include "shell/ConversionReport.h"
#include "shell/Resource.h"

#include <cstddef>
#include <string>
#include <vector>

namespace marlune {

// The drop window: "Drop DST file here." and a CLOSE button. A file dropped on it is checked,
// named in the Save As dialog and converted; the closing message box ends the program.
class CMarluneDlg : public DialogEvents {
public:
    static constexpr int IDD = IDD_MARLUNE_DIALOG;

    // A dropped or chosen file name of this many characters or more is refused rather than cut
    // to fit: a name cut short could name another file.
    static constexpr std::size_t fileNameCapacity = 2600;

    // `windows` must outlive the dialog.
    explicit CMarluneDlg(WindowSystem& windows, Converter converter = convert);

    // Runs the window until Enter closes it, unless a handler ends the program first.
    void runModal();

    void OnInitDialog();
    void OnPaint(PaintSurface& surface);
    // The picture shown while the minimised window is dragged, for a window system that asks.
    IconHandle OnQueryDragIcon() const;
    void OnDropFiles(const std::vector<std::wstring>& fileNames);
    void OnCloseClicked();

private:
    // The window's events, each to its handler.
    void initialised() override { OnInitDialog(); }
    void paint(PaintSurface& surface) override { OnPaint(surface); }
    void filesDropped(const std::vector<std::wstring>& fileNames) override { OnDropFiles(fileNames); }
    void command(int command) override;

    bool acceptsDroppedFile();
    ConversionOutcome convertDroppedFile(const std::wstring& outputName);

    WindowSystem& m_windows;
    Converter m_converter;
    std::wstring m_droppedFile;
    IconHandle m_hIcon;
};

} // namespace marlune
