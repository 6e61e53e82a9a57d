#include "shell/MarluneApp.h"

#include "platform/User.h"
#include "shell/MarluneDlg.h"

namespace marlune {

namespace {

// The key under which the framework would keep the application's settings; the program keeps
// none under it.
constexpr LPCWSTR settingsKey = L"アプリケーション ウィザードで生成されたローカル アプリケーション";

} // namespace

CMarluneApp::CMarluneApp(Converter converter)
    : CWinAppEx(TRUE), m_converter(std::move(converter))
{
}

BOOL CMarluneApp::InitInstance()
{
    INITCOMMONCONTROLSEX controls;
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&controls);

    CWinAppEx::InitInstance();
    SetRegistryKey(settingsKey);

    CMarluneDlg dialog(m_converter);
    setMainWindow(&dialog);
    dialog.DoModal();
    setMainWindow(nullptr);

    // The dialog is gone: FALSE ends the application.
    return FALSE;
}

} // namespace marlune
