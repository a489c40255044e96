/*
 * Plays the copy confirmation as a chain of animations, each started when the one before ends: the
 * panel slides in, the circle stroke draws, then the check stroke, a timer holds the result, and
 * the panel slides out and deletes itself. The panel paints itself amber. The circle and the check
 * are ShapeLayer children of a centred container, revealed by animating their strokeEnd from 0 to
 * 1. Each stroke animation carries a name property, and animationDidStop reads it to pick the next
 * step.
 */
#include "views/CopyAnimationView.h"

#include "views/Colors.h"
#include "views/ShapeLayer.h"

#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>

namespace {

constexpr qreal kLineWidth = 2.0;

// Geometry is given with the origin at the container's lower left and y growing upward, as the
// design has it; Qt's y grows downward.
QPointF upward(qreal x, qreal y, qreal height)
{
    // Flips y inside the container: with height 24, the check's middle point (10.08, 7.68) becomes
    // (10.08, 16.32) in Qt's coordinates.
    return {x, height - y};
}

QPropertyAnimation* slide(QWidget* panel, const QRect& to)
{
    // The animation is parented to the panel, and starting it with DeleteWhenStopped frees it once
    // it ends.
    auto* animation = new QPropertyAnimation(panel, "geometry", panel);
    animation->setDuration(CopyAnimationView::kSlideMs);
    animation->setStartValue(panel->geometry());
    animation->setEndValue(to);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    return animation;
}

} // namespace

QColor CopyAnimationView::panelColor()
{
    return Colors::colorWithHex(u"#FFC039");
}

QColor CopyAnimationView::strokeColor()
{
    return Colors::colorWithHex(u"#9C27B0");
}

void CopyAnimationView::startAnimationInView(QWidget* host)
{
    if (!host) {
        return;
    }
    const QRect bounds = host->rect();
    // The panel starts one host width to the right of the host, so it is out of sight until the
    // slide brings it to (0, 0).
    auto* panel = new CopyAnimationView(
        QRect(bounds.x() + bounds.width(), 0, bounds.width(), bounds.height()), host);
    panel->show();
    panel->raise();
    panel->startAnimation();
}

CopyAnimationView::CopyAnimationView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
    animationContainer_ = new QWidget(this);
    // Centres the container; in a 300 × 100 panel it sits at (138, 38).
    animationContainer_->setGeometry((frame.width() - kContainerSize) / 2,
                                     (frame.height() - kContainerSize) / 2, kContainerSize,
                                     kContainerSize);
    animationContainer_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CopyAnimationView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), panelColor());
}

void CopyAnimationView::startAnimation()
{
    QPropertyAnimation* in = slide(this, QRect(QPoint(0, 0), size()));
    connect(in, &QAbstractAnimation::finished, this, &CopyAnimationView::circleAnimation);
    in->start(QAbstractAnimation::DeleteWhenStopped);
}

void CopyAnimationView::circleAnimation()
{
    auto* layer = new ShapeLayer(animationContainer_);
    layer->setStrokeColor(strokeColor());
    layer->setLineWidth(kLineWidth);
    layer->setLineCap(Qt::RoundCap);

    const qreal width = animationContainer_->width();
    const qreal height = animationContainer_->height();
    // A 24-pixel container gives radius 11 around (12, 12), one pixel in from the container's
    // edge.
    const qreal radius = width * 0.5 - 1;
    const QPointF centre(width / 2, height / 2);
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // Open on the right, between -35 and 35 degrees; both arcs run counter-clockwise.
    QPainterPath path;
    path.arcMoveTo(circle, 35);
    // The two sweeps of 145 degrees each, 35→180 and 180→325, leave a 70-degree gap on the right.
    path.arcTo(circle, 35, 180 - 35);
    path.arcTo(circle, 180, 180 - 35);
    layer->setPath(path);
    layer->show();
    circleLayer_ = layer;
    animateStroke(layer, kCircleMs, "circle");
}

void CopyAnimationView::checkAnimation()
{
    const qreal width = animationContainer_->width();
    const qreal height = animationContainer_->height();
    QPainterPath path;
    path.moveTo(upward(0.25 * width, 0.5 * width, height));
    path.lineTo(upward(0.42 * width, 0.32 * width, height));
    path.lineTo(upward(0.75 * width, 0.65 * width, height));

    auto* layer = new ShapeLayer(animationContainer_);
    layer->setPath(path);
    layer->setStrokeColor(strokeColor());
    layer->setLineWidth(kLineWidth);
    layer->setLineCap(Qt::RoundCap);
    layer->setLineJoin(Qt::RoundJoin);
    layer->show();
    layer->raise();
    checkLayer_ = layer;
    animateStroke(layer, kCheckMs, "check");
}

void CopyAnimationView::animateStroke(ShapeLayer* layer, int durationMs, const char* name)
{
    layer->setStrokeEnd(0);
    auto* animation = new QPropertyAnimation(layer, "strokeEnd", this);
    animation->setDuration(durationMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // animationDidStop branches on this tag: "circle" leads to the check and "check" to the hold
    // and slide-out. Any other name ends the chain.
    animation->setProperty("name", QString::fromLatin1(name));
    connect(animation, &QAbstractAnimation::finished, this,
            [this, animation] { animationDidStop(animation, true); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void CopyAnimationView::animationDidStop(QAbstractAnimation* animation, bool /*finished*/)
{
    const QString name = animation->property("name").toString();
    if (name == QLatin1String("circle")) {
        checkAnimation();
    } else if (name == QLatin1String("check")) {
        // The timer is tied to the panel, so the slide-out is not called if the panel is destroyed
        // first.
        QTimer::singleShot(kHoldMs, this, &CopyAnimationView::slideOut);
    }
}

void CopyAnimationView::slideOut()
{
    // The host's bounds at this moment: it may have changed size meanwhile.
    QRect to;
    if (const QWidget* host = parentWidget()) {
        const QRect bounds = host->rect();
        to = QRect(bounds.x() + bounds.width(), 0, bounds.width(), bounds.height());
    }
    QPropertyAnimation* out = slide(this, to);
    // The panel deletes itself only after the outward slide has finished.
    connect(out, &QAbstractAnimation::finished, this, &QObject::deleteLater);
    out->start(QAbstractAnimation::DeleteWhenStopped);
}
