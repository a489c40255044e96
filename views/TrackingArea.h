#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

class QWidget;

// A region of a view that reports the pointer entering and leaving it. With
// ActiveInKeyWindow it reports only while the view's window is the active window; the window
// becoming active with the pointer inside counts as an entry, losing activation as an exit.
class TrackingArea final : public QObject {
    Q_OBJECT
public:
    enum Option {
        MouseEnteredAndExited = 0x01,
        ActiveInKeyWindow = 0x20,
    };
    Q_DECLARE_FLAGS(Options, Option)

    TrackingArea(QWidget* view, const QRect& rect, Options options, std::function<void()> entered,
                 std::function<void()> exited);
    ~TrackingArea() override;

    QRect rect() const { return rect_; }
    Options options() const { return options_; }
    bool isInside() const { return inside_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool mayReport() const;
    bool pointerInRect() const;
    void enter();
    void exit();

    QPointer<QWidget> view_;
    QRect rect_;
    Options options_;
    std::function<void()> entered_;
    std::function<void()> exited_;
    bool inside_ = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TrackingArea::Options)
