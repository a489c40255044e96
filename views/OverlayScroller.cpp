/*
 * Draws a knob-only vertical scroller over a scroll area while the area's own scroll bar, hidden
 * but alive, stays the model. The knob's size and place are read from that bar's range, page step
 * and value, and presses, drags and wheel turns write back into the bar. Each value change, from
 * any source, comes back through scrolled, which shows the knob fully and restarts the fade delay.
 * Opacity changes go through the knobOpacity property, which the fade animation drives. An event
 * filter on the area re-places the scroller over the viewport's right edge whenever the area
 * resizes or lays out.
 */
#include "views/OverlayScroller.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollBar>

namespace {
// The knob is never shorter than this, unless the track itself is.
constexpr int kMinimumKnob = 24;
constexpr int kInset = 2;
} // namespace

OverlayScroller* OverlayScroller::install(QAbstractScrollArea* area)
{
    if (!area) {
        return nullptr;
    }
    // Only the bar's display is turned off; it still holds the range and value the scroller reads
    // and writes.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return new OverlayScroller(area);
}

OverlayScroller::OverlayScroller(QAbstractScrollArea* area)
    : QWidget(area), area_(area), source_(area->verticalScrollBar())
{
    // Nothing is painted behind the knob, so the content shows through around it.
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    fadeDelay_.setSingleShot(true);
    fadeDelay_.setInterval(kFadeDelayMs);
    connect(&fadeDelay_, &QTimer::timeout, this, [this] { fadeTo(kRestingOpacity, kFadeOutMs); });
    // Each animation step goes through setKnobOpacity, which repaints.
    fade_ = new QPropertyAnimation(this, "knobOpacity", this);

    connect(source_, &QScrollBar::valueChanged, this, &OverlayScroller::scrolled);
    // A new range changes the knob's length and place, so a repaint is enough; qOverload picks the
    // argument-less update slot.
    connect(source_, &QScrollBar::rangeChanged, this, qOverload<>(&QWidget::update));
    area->installEventFilter(this);
    place();
    show();
    raise();
}

void OverlayScroller::setKnobOpacity(qreal opacity)
{
    knobOpacity_ = opacity;
    update();
}

void OverlayScroller::fadeTo(qreal opacity, int durationMs)
{
    fade_->stop();
    fade_->setDuration(durationMs);
    fade_->setStartValue(knobOpacity_);
    fade_->setEndValue(opacity);
    fade_->start();
}

void OverlayScroller::scrolled()
{
    // Stops a running fade so its next step cannot pull the opacity back down, and restarts the
    // delay so the fade begins only 1.5 s after the last scroll.
    fade_->stop();
    setKnobOpacity(1);
    fadeDelay_.start();
    update();
}

void OverlayScroller::place()
{
    if (!area_) {
        return;
    }
    const QRect viewport = area_->viewport()->geometry();
    // The viewport's geometry is in the area's coordinates, which are also this child's. For a
    // viewport at (0,0) of 400x300, right() is 399, so the scroller spans x 389 to 399, flush with
    // the right edge.
    setGeometry(viewport.right() + 1 - kWidth, viewport.top(), kWidth, viewport.height());
    raise();
}

bool OverlayScroller::eventFilter(QObject* watched, QEvent* event)
{
    // The type first: the area's own destruction sends events (focus out) through here, when
    // it no longer is a scroll area that the pointer may be read as.
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Show ||
         event->type() == QEvent::LayoutRequest) &&
        watched == area_) {
        place();
    }
    // Never consumes the event, so the area still handles its own resizes.
    return false;
}

QRect OverlayScroller::knobRect() const
{
    // Worked example: height 200 gives a track of 196; a range of 1000 with page 250 gives visible
    // 0.2 and length 39. A value of 500 then gives top 2 + int(157 * 0.5) = 80.
    const int range = source_->maximum() - source_->minimum();
    if (range <= 0) {
        return {};
    }
    const int track = height() - 2 * kInset;
    const double visible = double(source_->pageStep()) / double(range + source_->pageStep());
    // The lower bound is capped at the track so that clamp's low end never exceeds its high end on
    // a short scroller.
    const int length = std::clamp(int(track * visible), std::min(kMinimumKnob, track), track);
    const int top = kInset + int(double(track - length) *
                                 double(source_->value() - source_->minimum()) / double(range));
    return {kInset, top, width() - 2 * kInset, length};
}

void OverlayScroller::paintEvent(QPaintEvent*)
{
    const QRect knob = knobRect();
    if (knob.isEmpty()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The animated opacity multiplies the ink's 0.5 alpha, so a resting knob shows at a quarter
    // strength.
    painter.setOpacity(knobOpacity_);
    QColor ink = palette().color(QPalette::WindowText);
    ink.setAlphaF(0.5F);
    QPainterPath shape;
    // A radius of half the width makes both ends semicircular.
    const qreal radius = knob.width() / 2.0;
    shape.addRoundedRect(QRectF(knob), radius, radius);
    painter.fillPath(shape, ink);
}

void OverlayScroller::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // Cancels a pending fade-out so that it cannot fire while the pointer is over the scroller.
    fadeDelay_.stop();
    fadeTo(1, kFadeInMs);
}

void OverlayScroller::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Only when no drag is in progress; during a drag the release decides whether to fade.
    if (dragOffset_ < 0) {
        fadeDelay_.stop();
        fadeTo(kRestingOpacity, kFadeOutMs);
    }
}

void OverlayScroller::mousePressEvent(QMouseEvent* event)
{
    const QRect knob = knobRect();
    if (event->button() != Qt::LeftButton || knob.isEmpty()) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int y = event->position().toPoint().y();
    // A press above the knob pages up and one below it pages down. Either way the value change
    // then reaches scrolled. A press on the knob starts a drag.
    if (y < knob.top()) {
        source_->triggerAction(QAbstractSlider::SliderPageStepSub);
    } else if (y > knob.bottom()) {
        source_->triggerAction(QAbstractSlider::SliderPageStepAdd);
    } else {
        // Remembers where on the knob it was grabbed, so the knob does not jump under the pointer.
        dragOffset_ = y - knob.top();
    }
    event->accept();
}

void OverlayScroller::mouseMoveEvent(QMouseEvent* event)
{
    if (dragOffset_ < 0) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QRect knob = knobRect();
    // This is the knob top's travel. For a height of 200 and a knob of 39, it is 157.
    const int track = height() - 2 * kInset - knob.height();
    // Guards the division below when the knob fills the whole track.
    if (track > 0) {
        // For example, a pointer at y 100 grabbed 20 px down gives a top of 78. With a range of
        // 1000 that maps to int(78 * 1000 / 157 + 0.5) = 497, rounded to nearest.
        const int top = event->position().toPoint().y() - dragOffset_ - kInset;
        const int range = source_->maximum() - source_->minimum();
        source_->setValue(source_->minimum() +
                          int(double(std::clamp(top, 0, track)) * range / track + 0.5));
    }
    event->accept();
}

void OverlayScroller::mouseReleaseEvent(QMouseEvent* event)
{
    // Ends any drag. A release outside starts the fade at once, since leaveEvent held it back
    // while dragging.
    dragOffset_ = -1;
    if (!rect().contains(event->position().toPoint())) {
        fadeTo(kRestingOpacity, kFadeOutMs);
    }
    event->accept();
}

void OverlayScroller::wheelEvent(QWheelEvent* event)
{
    // The area's scroll bar handles the wheel itself, and any value change then comes back through
    // scrolled.
    QCoreApplication::sendEvent(source_, event);
}
