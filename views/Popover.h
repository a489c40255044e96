#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

// A panel of content that appears beside a view it points at, above every window. With the
// transient behaviour it closes as soon as the user acts outside it (a click elsewhere, another
// window, Escape). Shown with a content widget it does not own; the content's owner keeps it.
class Popover final : public QWidget {
    Q_OBJECT
public:
    enum Behavior { ApplicationDefined = 0, Transient = 1 };
    // The edges of the anchor, in the anchor's own terms: min-X left, min-Y top, max-X right,
    // max-Y bottom (views here count y downwards).
    enum Edge { MinXEdge = 0, MinYEdge = 1, MaxXEdge = 2, MaxYEdge = 3 };

    explicit Popover(QWidget* parent = nullptr);
    ~Popover() override;

    Behavior behavior() const { return behavior_; }
    void setBehavior(Behavior behavior);

    QWidget* contentView() const { return content_; }
    // The content fills the popover; a content taken out again goes back to no parent.
    void setContentView(QWidget* content);

    void setContentSize(QSize size);

    // Shows the popover at the preferred edge of `rect` in `view` (an empty rect: the whole of
    // `view`); where the screen has no room on that side it goes to the opposite one, and it
    // is kept on the screen.
    void showRelativeToRect(QRect rect, QWidget* view, Edge preferredEdge);
    bool isShown() const { return isVisible(); }
    // Where the last showing anchored it, in global coordinates.
    QRect anchorRect() const { return anchor_; }

    void close() { hide(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect placement(const QRect& anchor, Edge edge, const QRect& screen) const;

    Behavior behavior_ = ApplicationDefined;
    QPointer<QWidget> content_;
    QSize contentSize_{320, 320};
    QRect anchor_;
};
