#pragma once

#include <QColor>
#include <QImage>
#include <QSizeF>

// Small image operations; neither changes its argument.
namespace ImageAdd {

// A copy scaled to `size` (points) with smooth interpolation. An invalid image logs
// "Invalid Image" and comes back unscaled.
QImage resize(const QImage& image, const QSizeF& size);

// A copy whose non-transparent pixels take `color`, keeping their transparency.
QImage tintColor(const QImage& image, const QColor& color);

} // namespace ImageAdd
