/*
 * Draws a flat button from an image and an optional title, with a rounded background while it is
 * highlighted or pressed. sizeHint and paintEvent lay out the same row: padding, the image at icon
 * size, a spacing gap, then the text. The template flag lives on the shared Image, so changing it
 * here changes it in every view showing that image.
 */
#include "views/ImageButton.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kSpacing = 4;
constexpr int kPadding = 2;
} // namespace

ImageButton::ImageButton(QWidget* parent) : QAbstractButton(parent)
{
    setIconSize(QSize(16, 16));
    setCursor(Qt::ArrowCursor);
}

QString ImageButton::imageName() const
{
    return image_ ? image_->name() : QString();
}

void ImageButton::setImage(ImagePtr image)
{
    // The image is marked before it is stored. An image set while useTemplateImage is off keeps
    // whatever flag it already has.
    if (useTemplateImage_ && image) {
        image->setTemplate(true);
    }
    image_ = std::move(image);
    updateGeometry();
    update();
}

void ImageButton::adoptTemplateImages(bool use)
{
    useTemplateImage_ = use;
    if (image_) {
        // This changes the shared object, so other views showing the same named image change too.
        image_->setTemplate(use);
        update();
    }
}

void ImageButton::setHighlighted(bool highlighted)
{
    if (highlighted_ == highlighted) {
        return;
    }
    highlighted_ = highlighted;
    update();
}

QSize ImageButton::sizeHint() const
{
    // With a 16 × 16 icon, an image and text measuring 40 × 14: width 4 + 16 + 40 + 4 = 64, height
    // max(16, 14) + 4 = 20.
    int width = 2 * kPadding;
    int height = iconSize().height();
    if (image_) {
        width += iconSize().width();
    }
    if (!text().isEmpty()) {
        const QSize textSize = fontMetrics().size(Qt::TextSingleLine, text());
        width += textSize.width() + (image_ ? kSpacing : 0);
        height = std::max(height, textSize.height());
    }
    return {width, height + 2 * kPadding};
}

void ImageButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    QColor ink = palette().color(group, QPalette::ButtonText);
    if (highlighted_ || isDown()) {
        QColor background = palette().color(group, QPalette::WindowText);
        // A pressed button gets a stronger fill (0.22 alpha) than a hovered one (0.12).
        background.setAlphaF(isDown() ? 0.22F : 0.12F);
        QPainterPath shape;
        // The half-pixel inset keeps the antialiased edge inside the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        painter.fillPath(shape, background);
    }
    QRect content = rect().adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const bool hasText = !text().isEmpty();
    if (image_) {
        QRect imageRect = content;
        // With a title, the image takes at most the icon width on the left, and the text starts
        // after it plus the spacing. Without a title, the image is centred in the whole padded
        // area.
        if (hasText) {
            imageRect.setWidth(std::min(iconSize().width(), content.width()));
            content.setLeft(imageRect.right() + 1 + kSpacing);
        }
        image_->paint(painter, imageRect, ink, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }
    if (hasText) {
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(content, (image_ ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter,
                         text());
    }
}
