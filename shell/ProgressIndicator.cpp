/*
 * Draws an indeterminate spinner of kSpokes spokes that fade behind a leading one. A QTimer
 * advances step_ every kStepMs milliseconds and asks for a repaint, and paintEvent derives each
 * spoke's opacity from step_. Stopping the timer freezes the spinner at its last step.
 */
#include "shell/ProgressIndicator.h"

#include <QPainter>

#include <algorithm>

namespace {
constexpr int kSpokes = 12;
constexpr int kStepMs = 80;
} // namespace

ProgressIndicator::ProgressIndicator(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    timer_.setInterval(kStepMs);
    // The step wraps around, 0 to 11, so each tick moves the darkest spoke one place clockwise.
    connect(&timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % kSpokes;
        update();
    });
}

void ProgressIndicator::startAnimation()
{
    if (!timer_.isActive()) {
        timer_.start();
    }
}

void ProgressIndicator::stopAnimation()
{
    timer_.stop();
    update();
}

void ProgressIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    const qreal outer = side / 2.0;
    const qreal inner = outer * 0.45;
    QColor colour = palette().color(QPalette::WindowText);
    for (int spoke = 0; spoke < kSpokes; ++spoke) {
        // The spoke at the current step is the darkest; the ones behind it fade.
        const int age = (step_ - spoke + kSpokes) % kSpokes;
        colour.setAlphaF(float(1.0 - 0.8 * age / (kSpokes - 1.0)));
        // The width is a twelfth of the side, but never under 2 pixels; at 32 pixels it is about
        // 2.67.
        QPen pen(colour, std::max(2.0, side / 12.0), Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.save();
        painter.rotate(spoke * 360.0 / kSpokes);
        // Each line stops half a pen width short of the edge, so its round cap stays inside the
        // widget.
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer + pen.widthF() / 2));
        painter.restore();
    }
}
