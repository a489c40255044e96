#include "widget/WidgetDefaults.h"

#include "platform/Paths.h"

#include <QStandardPaths>

std::unique_ptr<QSettings> WidgetDefaults::make()
{
    // The path is looked up on every call, so the file follows $XDG_CONFIG_HOME.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString path = folder + QStringLiteral("/Quillbox/QuillboxExtension.conf");
    // Owner-only before the first write, as everything the application keeps.
    if (!folder.isEmpty()) {
        Paths::closeSettingsFile(path);
    }
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}
