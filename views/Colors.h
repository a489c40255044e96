#pragma once

#include <QColor>
#include <QPalette>
#include <QStringView>

namespace Colors {

// A colour from hex text such as "#FFC039"; invalid text gives an invalid colour.
inline QColor colorWithHex(QStringView hex)
{
    return QColor::fromString(hex);
}

// Text that ranks below the main label: the palette's text at half strength.
inline QColor secondaryLabelColor(const QPalette& palette)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.5F);
    return color;
}

// The colour of table grid lines and of the selected history row.
inline QColor gridColor()
{
    return QColor(0xCC, 0xCC, 0xCC);
}

} // namespace Colors
