#include "views/MyWindow.h"

#include <QMouseEvent>

MyWindow::MyWindow(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags | Qt::Window) {}

void MyWindow::mousePressEvent(QMouseEvent* event)
{
    if (isMovableByWindowBackground() && dragger_.press(this, event)) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void MyWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (dragger_.move(event)) {
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void MyWindow::mouseReleaseEvent(QMouseEvent* event)
{
    dragger_.release();
    QWidget::mouseReleaseEvent(event);
}
