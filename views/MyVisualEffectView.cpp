#include "views/MyVisualEffectView.h"

#include <QMouseEvent>
#include <QPainter>

MyVisualEffectView::MyVisualEffectView(QWidget* parent) : QWidget(parent) {}

void MyVisualEffectView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor material = palette().color(QPalette::Window);
    material.setAlphaF(0.92F);
    painter.fillRect(rect(), material);
}

void MyVisualEffectView::mousePressEvent(QMouseEvent* event)
{
    if (mouseDownCanMoveWindow() && dragger_.press(this, event)) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void MyVisualEffectView::mouseMoveEvent(QMouseEvent* event)
{
    if (dragger_.move(event)) {
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void MyVisualEffectView::mouseReleaseEvent(QMouseEvent* event)
{
    dragger_.release();
    QWidget::mouseReleaseEvent(event);
}
