#pragma once

#include "platform/Window.h"
#include "shell/Converter.h"
#include "shell/ConversionReport.h"
#include "shell/Resource.h"

namespace marlune {

// The drop window: "Drop DST file here." and a CLOSE button. A file dropped on it is checked,
// named in the Save As dialog and converted; the closing message box ends the program.
class CMarluneDlg : public CDialog {
public:
    enum { IDD = IDD_MARLUNE_DIALOG };

    // Capacity of a file name in characters, the closing zero included.
    static constexpr UINT fileNameCapacity = 2600;

    explicit CMarluneDlg(Converter converter = convert, CWnd* parent = nullptr);

protected:
    void DoDataExchange(CDataExchange* exchange) override;
    BOOL OnInitDialog() override;
    std::span<const MessageMapEntry> GetMessageMap() const override;

    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnDropFiles(HDROP drop);
    void OnCloseClicked();

private:
    ConversionOutcome convertDroppedFile(LPCWSTR outputName);

    Converter m_converter;
    WCHAR m_droppedFile[fileNameCapacity] = {};
    HICON m_hIcon;
};

} // namespace marlune
