/*
 * Redirects the four XDG variables to subfolders of a fresh temporary folder and restores them on
 * destruction; index i ties kVariables, folders and saved_ together.
 */
#include "tests/common/TempHome.h"

#include "tests/common/TestMain.h"

#include <QDir>

namespace {

const char* const kVariables[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                  "XDG_STATE_HOME"};

QString folderTemplate()
{
    const QString sealed = TestMain::SealedHome::path();
    // Placed inside the sealed home when one exists, and in the system temporary folder otherwise.
    return (sealed.isEmpty() ? QDir::tempPath() : sealed) + QStringLiteral("/home-XXXXXX");
}

} // namespace

TempHome::TempHome() : dir_(folderTemplate())
{
    const char* const folders[] = {"data", "config", "cache", "state"};
    for (int i = 0; i < 4; ++i) {
        // qgetenv gives a null array for an unset variable, which the destructor uses to tell
        // unset from empty.
        saved_[i] = qgetenv(kVariables[i]);
        const QString folder = dir_.path() + QLatin1Char('/') + QLatin1String(folders[i]);
        QDir().mkpath(folder);
        qputenv(kVariables[i], folder.toLocal8Bit());
    }
}

TempHome::~TempHome()
{
    for (int i = 0; i < 4; ++i) {
        // A variable that was unset before is unset again, not set to an empty value.
        if (saved_[i].isNull()) {
            qunsetenv(kVariables[i]);
        } else {
            qputenv(kVariables[i], saved_[i]);
        }
    }
}

QString TempHome::dataHome() const
{
    return dir_.path() + QStringLiteral("/data");
}

QString TempHome::configHome() const
{
    return dir_.path() + QStringLiteral("/config");
}
