/*
 * Sets the web engine's environment: its sandbox is always off, and the GPU is off unless Chromium
 * flags are already set.
 */
#include "tests/common/WebEngineEnvironment.h"

#include <QByteArray>
#include <QtGlobal>

namespace WebEngineEnvironment {

void prepare()
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    }
}

} // namespace WebEngineEnvironment
