/*
 * Passes the command line's files to the drop window and runs it; ParseCommandLine has to come
 * before InitInstance for them to arrive.
 */
#include "shell/MarluneApp.h"

#include "platform/Utf8.h"
#include "shell/MarluneDlg.h"

namespace marlune {

CMarluneApp::CMarluneApp(Converter converter)
    : m_converter(std::move(converter))
{
}

void CMarluneApp::ParseCommandLine(int argc, const char* const* argv)
{
    m_filesToOpen.clear();
    for (int index = 1; index < argc; ++index)
        m_filesToOpen.push_back(fromUtf8(argv[index]));
}

int CMarluneApp::InitInstance(WindowSystem& windows)
{
    CMarluneDlg dialog(windows, m_converter);
    // Before runModal, because OnInitDialog posts these files.
    dialog.dropOnStart(m_filesToOpen);
    dialog.runModal();
    return 0;
}

} // namespace marlune
