#pragma once

#include <QString>

// Where the compiled-in resources live.
namespace Resources {

// Resource path of the image with this name, e.g. "icon_miss_app".
QString imagePath(const QString& name);

// Resource path of the empty template history database.
QString templateDatabasePath();

} // namespace Resources
