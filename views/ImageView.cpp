/*
 * Paints its image scaled down and centred in the widget, tinting a template with the palette's
 * text colour and using the disabled mode when disabled. It ignores the mouse, so clicks reach the
 * widgets below.
 */
#include "views/ImageView.h"

#include <QPainter>

ImageView::ImageView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ImageView::setImage(ImagePtr image)
{
    image_ = std::move(image);
    update();
}

void ImageView::paintEvent(QPaintEvent*)
{
    if (!image_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    image_->paint(painter, rect(), palette().color(QPalette::WindowText),
                  isEnabled() ? QIcon::Normal : QIcon::Disabled);
}
