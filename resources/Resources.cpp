/*
 * Builds Qt resource paths: images as ":/images/<name>.svg", and a fixed path for the template
 * database.
 */
#include "resources/Resources.h"

namespace Resources {

QString imagePath(const QString& name)
{
    return QStringLiteral(":/images/") + name + QStringLiteral(".svg");
}

QString templateDatabasePath()
{
    return QStringLiteral(":/db.sqlite3");
}

} // namespace Resources
