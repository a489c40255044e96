/*
 * Two image helpers that paint into a fresh premultiplied ARGB image with QPainter, so the
 * argument is only read.
 */
#include "store/ImageAdd.h"

#include "core/Log.h"

#include <QPainter>

#include <cmath>

namespace ImageAdd {

QImage resize(const QImage& image, const QSizeF& size)
{
    QImage copy = image.copy();
    if (copy.isNull()) {
        qCWarning(lcStore, "Invalid Image");
        return copy;
    }
    // Fractional sizes round up: 10.2 × 5 points gives an 11 × 5 image, the drawing covering 10.2
    // of its columns and leaving the rest transparent.
    const QSize pixels(static_cast<int>(std::ceil(size.width())),
                       static_cast<int>(std::ceil(size.height())));
    QImage resized(pixels, QImage::Format_ARGB32_Premultiplied);
    resized.fill(Qt::transparent);
    QPainter painter(&resized);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Source mode writes the scaled pixels' alpha as it is instead of blending them over the
    // transparent fill.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setOpacity(1.0);
    painter.drawImage(QRectF(QPointF(0, 0), size), copy);
    painter.end();
    return resized;
}

QImage tintColor(const QImage& image, const QColor& color)
{
    QImage copy = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (copy.isNull()) {
        return copy;
    }
    QPainter painter(&copy);
    // SourceAtop paints the colour only where the image already has alpha, weighted by that alpha.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(QRectF(QPointF(0, 0), QSizeF(copy.size())), color);
    painter.end();
    return copy;
}

} // namespace ImageAdd
