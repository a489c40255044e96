#pragma once

#include <QtGlobal>

namespace WebEngineEnvironment {

// The web engine runs as root here, and without a GPU. Call before the application object.
inline void prepare()
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    }
}

} // namespace WebEngineEnvironment
