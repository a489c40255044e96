/*
 * Loads the clear-button image once, when the style is built, and returns it for that one icon;
 * every other icon goes to the proxied style.
 */
#include "shell/ApplicationStyle.h"

#include "resources/Resources.h"

ApplicationStyle::ApplicationStyle()
    : clear_(Resources::imagePath(QStringLiteral("searchfield_cancel")))
{
}

QIcon ApplicationStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option,
                                     const QWidget* widget) const
{
    if (standardIcon == SP_LineEditClearButton) {
        return clear_;
    }
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}
