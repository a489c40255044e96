#include "views/WindowDragger.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

bool WindowDragger::press(QWidget* view, QMouseEvent* event)
{
    window_.clear();
    if (event->button() != Qt::LeftButton || !view) {
        return false;
    }
    QWidget* window = view->window();
    if (QWindow* handle = window->windowHandle(); handle && handle->startSystemMove()) {
        return true;
    }
    window_ = window;
    grabOffset_ = event->globalPosition().toPoint() - window->frameGeometry().topLeft();
    return true;
}

bool WindowDragger::move(QMouseEvent* event)
{
    if (!window_ || !(event->buttons() & Qt::LeftButton)) {
        return false;
    }
    window_->move(event->globalPosition().toPoint() - grabOffset_);
    return true;
}

void WindowDragger::release()
{
    window_.clear();
}
