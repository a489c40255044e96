#include "tests/common/WebEngineEnvironment.h"

#include <QtGlobal>
#include <QtPlugin>

// The web view library the application loads from a file is linked into the tests.
Q_IMPORT_PLUGIN(WebViewPlugin)

namespace WebEngineEnvironment {

void prepare()
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    }
}

} // namespace WebEngineEnvironment
