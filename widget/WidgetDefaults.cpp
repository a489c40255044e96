#include "widget/WidgetDefaults.h"

#include <QStandardPaths>

std::unique_ptr<QSettings> WidgetDefaults::make()
{
    // The path is looked up on every call, so the file follows $XDG_CONFIG_HOME.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return std::make_unique<QSettings>(folder + QStringLiteral("/Quillbox/QuillboxExtension.conf"),
                                       QSettings::IniFormat);
}
