/*
 * Serves a QIcon from a single QImage: paint() and pixmap() scale that image on demand with smooth
 * filtering and keep its aspect ratio, actualSize() decides the scaled size without ever
 * enlarging, and availableSizes() reports only the image's own size. Clones carry the same image.
 */
#include "store/ImageIconEngine.h"

#include <QPainter>
#include <QPixmap>

ImageIconEngine::ImageIconEngine(QImage image) : image_(std::move(image)) {}

void ImageIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State)
{
    // Example: a 200 × 100 image in a 50 × 50 rect is drawn 50 × 25, centred in the rect.
    const QSize fitted = image_.size().scaled(rect.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), fitted);
    target.moveCenter(rect.center());
    // save/restore hands the painter back with its render hints as they were.
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, image_);
    painter->restore();
}

QPixmap ImageIconEngine::pixmap(const QSize& size, QIcon::Mode, QIcon::State)
{
    // A null image or an empty requested size gives a null pixmap rather than a scaled empty
    // image.
    if (image_.isNull() || size.isEmpty()) {
        return QPixmap();
    }
    const QSize fitted = actualSize(size, QIcon::Normal, QIcon::Off);
    return QPixmap::fromImage(image_.scaled(fitted, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

QSize ImageIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State)
{
    // An image that already fits keeps its size: a 16 × 16 image asked for at 32 × 32 stays 16 ×
    // 16.
    if (image_.width() <= size.width() && image_.height() <= size.height()) {
        return image_.size();
    }
    return image_.size().scaled(size, Qt::KeepAspectRatio);
}

QList<QSize> ImageIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    return {image_.size()};
}

QIconEngine* ImageIconEngine::clone() const
{
    return new ImageIconEngine(image_);
}

QString ImageIconEngine::key() const
{
    return QStringLiteral("ImageIconEngine");
}

bool ImageIconEngine::isNull()
{
    return image_.isNull();
}
