/*
 * Gives a summary its icon on first use: the workspace's icon for the recorded application, a
 * missing-app image when the workspace returns none, or a missing-file image when no application
 * is recorded.
 */
#include "channel/PBContent_Extension.h"

#include "platform/Platform.h"
#include "resources/Resources.h"

QIcon PBContent_Extension::icon() const
{
    if (icon_) {
        return *icon_;
    }
    QIcon icon;
    if (app) {
        icon = Platform::workspace()->iconForApplication(*app);
        if (icon.isNull()) {
            icon = QIcon(Resources::imagePath(QStringLiteral("icon_miss_app")));
        }
    } else {
        icon = QIcon(Resources::imagePath(QStringLiteral("icon_miss_file")));
    }
    // Kept in the mutable cache, so later calls on the same summary, even a const one, skip the
    // workspace lookup.
    icon_ = icon;
    return icon;
}
