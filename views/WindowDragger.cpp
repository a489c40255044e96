/*
 * Moves a view's window when the left button is pressed on the view and dragged, by filtering the
 * view's mouse events. press() first asks the window system for a native move. Only if that is
 * refused does it record the window and grab offset, which move() uses until a release clears
 * window_.
 */
#include "views/WindowDragger.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

WindowDragger::WindowDragger(QWidget* view) : QObject(view), view_(view)
{
    view->installEventFilter(this);
}

bool WindowDragger::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != view_) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        return press(static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove:
        return move(static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease:
        window_.clear();
        return false;
    default:
        return false;
    }
}

bool WindowDragger::press(QMouseEvent* event)
{
    // A new press of any button ends an earlier manual drag.
    window_.clear();
    if (event->button() != Qt::LeftButton) {
        return false;
    }
    QWidget* window = view_->window();
    event->accept();
    if (QWindow* handle = window->windowHandle(); handle && handle->startSystemMove()) {
        return true;
    }
    window_ = window;
    // Keeps the grabbed point under the cursor. Pressing at global (300,200) on a frame whose
    // corner is (250,150) gives (50,50), so a move to (400,260) puts the corner at (350,210).
    grabOffset_ = event->globalPosition().toPoint() - window->frameGeometry().topLeft();
    return true;
}

bool WindowDragger::move(QMouseEvent* event)
{
    // Moves with no manual drag under way, or without the left button held, are left to the view.
    if (!window_ || !(event->buttons() & Qt::LeftButton)) {
        return false;
    }
    window_->move(event->globalPosition().toPoint() - grabOffset_);
    event->accept();
    return true;
}
