#pragma once

#include "platform/Application.h"
#include "shell/Converter.h"

namespace marlune {

// The application: runs the drop window as a modal dialog and ends when it is gone.
class CMarluneApp : public CWinAppEx {
public:
    explicit CMarluneApp(Converter converter = convert);

    BOOL InitInstance() override;

private:
    Converter m_converter;
};

} // namespace marlune
