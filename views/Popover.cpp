#include "views/Popover.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The panel's edge: a line in the palette's frame colour, then room around the content.
constexpr int kMargin = 6;

} // namespace

Popover::Popover(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Popover"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    resize(contentSize_);
}

Popover::~Popover()
{
    // The content is its owner's: it outlives the popover.
    setContentView(nullptr);
}

void Popover::setBehavior(Behavior behavior)
{
    if (behavior_ == behavior) {
        return;
    }
    behavior_ = behavior;
    const bool wasVisible = isVisible();
    // A popup closes by itself at the first press outside it and when another window takes
    // the focus.
    setWindowFlags(behavior == Transient ? Qt::Popup | Qt::FramelessWindowHint
                                         : Qt::Tool | Qt::FramelessWindowHint);
    if (wasVisible) {
        show();
    }
}

void Popover::setContentView(QWidget* content)
{
    if (content_ == content) {
        return;
    }
    if (content_) {
        layout()->removeWidget(content_);
        content_->hide();
        content_->setParent(nullptr);
    }
    content_ = content;
    if (content_) {
        layout()->addWidget(content_);
        content_->show();
    }
}

void Popover::setContentSize(QSize size)
{
    contentSize_ = size;
    resize(size);
}

void Popover::showRelativeToRect(QRect rect, QWidget* view, Edge preferredEdge)
{
    if (!view) {
        return;
    }
    if (rect.isEmpty()) {
        rect = view->rect();
    }
    anchor_ = QRect(view->mapToGlobal(rect.topLeft()), rect.size());
    const QScreen* screen = view->screen() ? view->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    resize(contentSize_);
    setGeometry(placement(anchor_, preferredEdge, available));
    show();
    raise();
    activateWindow();
}

QRect Popover::placement(const QRect& anchor, Edge edge, const QRect& screen) const
{
    const QSize size = contentSize_;
    const bool vertical = edge == MinYEdge || edge == MaxYEdge;
    // Room on the preferred side and on its opposite; the preferred one wins when it fits.
    const int before = vertical ? anchor.top() - screen.top() : anchor.left() - screen.left();
    const int after =
        vertical ? screen.bottom() - anchor.bottom() : screen.right() - anchor.right();
    const int needed = vertical ? size.height() : size.width();
    bool afterAnchor = edge == MaxYEdge || edge == MaxXEdge;
    if ((afterAnchor ? after : before) < needed && (afterAnchor ? before : after) >= needed) {
        afterAnchor = !afterAnchor;
    } else if (before < needed && after < needed) {
        afterAnchor = after >= before;
    }

    QRect frame(QPoint(), size);
    if (vertical) {
        frame.moveLeft(anchor.center().x() - size.width() / 2);
        if (afterAnchor) {
            frame.moveTop(anchor.bottom() + 1);
        } else {
            frame.moveBottom(anchor.top() - 1);
        }
    } else {
        frame.moveTop(anchor.center().y() - size.height() / 2);
        if (afterAnchor) {
            frame.moveLeft(anchor.right() + 1);
        } else {
            frame.moveRight(anchor.left() - 1);
        }
    }
    if (screen.isValid()) {
        // On the screen whatever the anchor: a popover larger than the screen keeps its top
        // left corner in view.
        frame.moveLeft(qMax(screen.left(), qMin(frame.left(), screen.right() - size.width() + 1)));
        frame.moveTop(qMax(screen.top(), qMin(frame.top(), screen.bottom() - size.height() + 1)));
    }
    return frame;
}

void Popover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
