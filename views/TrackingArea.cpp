/*
 * Watches a view's events to report the pointer entering and leaving a rectangle of that view
 * through the entered and exited callbacks. The inside_ flag is the shared state. enter() sets it
 * only when reporting is allowed, and exit() clears it. Each fires its callback only when the flag
 * changes, so repeated Enter or Leave events do not repeat callbacks.
 */
#include "views/TrackingArea.h"

#include <QCursor>
#include <QEnterEvent>
#include <QEvent>
#include <QWidget>

TrackingArea::TrackingArea(QWidget* view, const QRect& rect, Options options,
                           std::function<void()> entered, std::function<void()> exited)
    : view_(view), rect_(rect), options_(options), entered_(std::move(entered)),
      exited_(std::move(exited))
{
    if (view_) {
        // The filter sees the view's events before the view does, and eventFilter always returns
        // false, so the view still receives them.
        view_->installEventFilter(this);
        // A pointer already inside counts as inside, without an entry of its own.
        inside_ = mayReport() && pointerInRect();
    }
}

TrackingArea::~TrackingArea()
{
    if (view_) {
        view_->removeEventFilter(this);
    }
}

bool TrackingArea::mayReport() const
{
    if (!view_ || !(options_ & MouseEnteredAndExited)) {
        return false;
    }
    // Without ActiveInKeyWindow the window's state does not matter. With it, an inactive window
    // blocks entries, though exit() still reports.
    return !(options_ & ActiveInKeyWindow) || view_->isActiveWindow();
}

bool TrackingArea::pointerInRect() const
{
    // The cursor's global position is mapped into the view's coordinates, the same coordinates as
    // rect_ and the Enter event's position.
    return view_ && view_->underMouse() && rect_.contains(view_->mapFromGlobal(QCursor::pos()));
}

void TrackingArea::enter()
{
    if (inside_ || !mayReport()) {
        return;
    }
    inside_ = true;
    if (entered_) {
        entered_();
    }
}

void TrackingArea::exit()
{
    if (!inside_) {
        return;
    }
    // The flag is cleared before the callback, so a callback reading isInside() already sees
    // false.
    inside_ = false;
    if (exited_) {
        exited_();
    }
}

bool TrackingArea::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != view_) {
        return false;
    }
    switch (event->type()) {
    case QEvent::Enter: {
        const QPoint position = static_cast<QEnterEvent*>(event)->position().toPoint();
        // Entry is judged at the point where the pointer crosses into the view. With rect
        // (0,0,50,20), entering at (60,10) reports nothing.
        if (rect_.contains(position)) {
            enter();
        }
        break;
    }
    case QEvent::Leave:
        // Leave exits under any options, since exit() checks only that an entry was reported.
        exit();
        break;
    case QEvent::WindowActivate:
        if (view_->underMouse() && pointerInRect()) {
            enter();
        }
        break;
    case QEvent::WindowDeactivate:
        // Without ActiveInKeyWindow, reporting never depended on activation, so deactivation
        // leaves the state as it is.
        if (options_ & ActiveInKeyWindow) {
            exit();
        }
        break;
    default:
        break;
    }
    return false;
}
