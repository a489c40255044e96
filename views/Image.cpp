/*
 * Loads named images from resources once and draws any image scaled and centred, tinting template
 * images. named caches results in a function-level hash, so every caller asking for a name shares
 * one object and its template flag. paint fits the icon into a rectangle and, for a template,
 * recolours the pixmap with the tint before drawing it.
 */
#include "views/Image.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmap>

Image::Image(QIcon icon, QString name) : icon_(std::move(icon)), name_(std::move(name)) {}

std::shared_ptr<Image> Image::named(const QString& name)
{
    static QHash<QString, std::shared_ptr<Image>> cache;
    if (const auto found = cache.constFind(name); found != cache.constEnd()) {
        return *found;
    }
    // .svg is tried before .png, so the SVG is used when both exist. Names found in neither form
    // are not cached and are searched again on the next call.
    for (const char* suffix : {".svg", ".png"}) {
        const QString path = QStringLiteral(":/images/") + name + QLatin1String(suffix);
        if (QFile::exists(path)) {
            auto image = std::make_shared<Image>(QIcon(path), name);
            cache.insert(name, image);
            return image;
        }
    }
    return nullptr;
}

void Image::paint(QPainter& painter, const QRect& rect, const QColor& tint, QIcon::Mode mode) const
{
    if (icon_.isNull() || rect.isEmpty()) {
        return;
    }
    // Never ask for more than fits: scalable engines render the size they are asked about.
    const QSize available = rect.size();
    QSize size = icon_.actualSize(available, mode);
    if (size.isEmpty()) {
        size = available;
    }
    // An icon reporting 32 × 16 in a 20 × 20 rectangle is bounded to 20 × 16 and scaled to 20 ×
    // 10, then placed 5 pixels down.
    size.scale(size.boundedTo(available), Qt::KeepAspectRatio);
    const QRect target(rect.x() + (rect.width() - size.width()) / 2,
                       rect.y() + (rect.height() - size.height()) / 2, size.width(), size.height());
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // A template is rendered in Normal mode, so its look in every mode comes from the tint alone.
    QPixmap pixmap = icon_.pixmap(size, ratio, template_ ? QIcon::Normal : mode);
    if (template_) {
        // Keep the mask's alpha, take the colour from the palette.
        QPainter tinter(&pixmap);
        tinter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tinter.fillRect(pixmap.rect(), tint);
    }
    painter.drawPixmap(target, pixmap);
}
