#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QMouseEvent;
class QWidget;

// Lets a drag that starts on a view (or reaches it from a child that does not take the press)
// move the view's window: through the window manager where it offers a move, by moving the
// window ourselves where it does not. Owned by the view.
class WindowDragger final : public QObject {
    Q_OBJECT
public:
    explicit WindowDragger(QWidget* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool press(QMouseEvent* event);
    bool move(QMouseEvent* event);

    QWidget* view_;
    QPointer<QWidget> window_; // moved by hand while set
    QPoint grabOffset_;
};
