#include "shell/MarluneApp.h"

#include "shell/MarluneDlg.h"

namespace marlune {

CMarluneApp::CMarluneApp(Converter converter)
    : m_converter(std::move(converter))
{
}

int CMarluneApp::InitInstance(WindowSystem& windows)
{
    CMarluneDlg dialog(windows, m_converter);
    dialog.runModal();
    return 0;
}

} // namespace marlune
