#pragma once

#include <QPoint>
#include <QPointer>

class QMouseEvent;
class QWidget;

// Moves a view's window while a drag that began on the view goes on: through the window
// manager where it offers a move, by moving the window ourselves where it does not.
class WindowDragger {
public:
    // Answers whether the press starts a drag (left button).
    bool press(QWidget* view, QMouseEvent* event);
    bool move(QMouseEvent* event);
    void release();

private:
    QPointer<QWidget> window_;
    QPoint grabOffset_;
};
