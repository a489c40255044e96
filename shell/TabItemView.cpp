/*
 * Draws one tab of the main window's tab bar from child widgets made lazily. Each accessor for the
 * icon, title or count first ensures the selection background exists, then builds its own view and
 * calls place(), which lays out whichever children exist for the current size. Because the
 * background is built first and lowered, later children stack above it. Every child ignores the
 * mouse, so each press reaches the tab, which then runs its click block.
 */
#include "shell/TabItemView.h"

#include "views/Colors.h"
#include "views/ImageView.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The platform's selection highlight, behind the tab's icon, title and count.
class SelectionBackground final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Always the active look, whatever the window's state.
        QColor highlight = palette().color(QPalette::Active, QPalette::Highlight);
        // At 35% opacity the highlight tints the tab rather than covering it with a solid fill.
        highlight.setAlphaF(0.35F);
        painter.fillRect(rect(), highlight);
    }
};

QLabel* makeField(QWidget* parent, int pixelSize, Qt::Alignment alignment)
{
    auto* field = new QLabel(parent);
    QFont font = field->font();
    font.setPixelSize(pixelSize);
    field->setFont(font);
    // Vertical centering is always added to the caller's horizontal alignment.
    field->setAlignment(alignment | Qt::AlignVCenter);
    field->setTextFormat(Qt::PlainText);
    field->setTextInteractionFlags(Qt::NoTextInteraction);
    // The label lets mouse events through to the tab, so a click on the text still reaches the
    // click block.
    field->setAttribute(Qt::WA_TransparentForMouseEvents);
    field->show();
    return field;
}

} // namespace

TabItemView::TabItemView(QWidget* parent) : QWidget(parent) {}

void TabItemView::setIcon(const ImagePtr& icon)
{
    // A null image clears the icon. Otherwise the copy made from the icon and name is what gets
    // the template mark.
    icon_ = icon ? std::make_shared<Image>(icon->icon(), icon->name()) : nullptr;
    if (icon_) {
        icon_->setTemplate(true);
    }
    imageView()->setImage(icon_);
}

void TabItemView::setTitle(const QString& title)
{
    title_ = title;
    textField()->setText(title);
}

void TabItemView::setSelected(bool selected)
{
    selected_ = selected;
    checkEffectView();
    // checkEffectView() is needed here because the selection may be set before any other part has
    // been asked for.
    effectView_->setVisible(selected);
}

void TabItemView::setCount(qint64 count)
{
    count_ = count;
    countField()->setText(QString::number(count));
    // The count's width changes with its digits, so the label is placed again at its new size
    // hint.
    place();
}

void TabItemView::checkEffectView()
{
    if (effectView_) {
        return;
    }
    effectView_ = new SelectionBackground(this);
    effectView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    effectView_->hide();
    // Lowered so that the views built after it draw on top, then placed at once to fill the tab.
    effectView_->lower();
    place();
}

ImageView* TabItemView::imageView()
{
    checkEffectView();
    if (!imageView_) {
        imageView_ = new ImageView(this);
        imageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
        imageView_->show();
        place();
    }
    return imageView_;
}

QLabel* TabItemView::textField()
{
    checkEffectView();
    if (!textField_) {
        textField_ = makeField(this, 16, Qt::AlignLeft);
        textField_->setForegroundRole(QPalette::WindowText);
        place();
    }
    return textField_;
}

QLabel* TabItemView::countField()
{
    checkEffectView();
    if (!countField_) {
        countField_ = makeField(this, 14, Qt::AlignRight);
        QPalette palette = countField_->palette();
        palette.setColor(QPalette::WindowText, Colors::secondaryLabelColor(palette));
        countField_->setPalette(palette);
        place();
    }
    return countField_;
}

void TabItemView::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    // The tab is a control: its press does not go on to move the window.
    event->accept();
    if (clickBlock_) {
        // Copied before it runs, so the block stays alive even if it replaces the tab's block
        // through setClickBlock().
        const std::function<void()> block = clickBlock_;
        block();
    }
}

void TabItemView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void TabItemView::place()
{
    // Children are centered on the vertical middle: for a tab 40 pixels high, middle is 20, so the
    // 20-pixel icon and title start at y 10.
    const int middle = height() / 2;
    if (effectView_) {
        effectView_->setGeometry(rect());
    }
    if (imageView_) {
        imageView_->setGeometry(10, middle - 10, 20, 20);
    }
    if (textField_) {
        textField_->setGeometry(40, middle - 10, 120, 20);
    }
    if (countField_) {
        const QSize size = countField_->sizeHint();
        // Right-aligned 10 pixels from the edge: in a 200-pixel-wide tab with a count 18 pixels
        // wide, the count starts at x 172.
        countField_->setGeometry(width() - 10 - size.width(), middle - size.height() / 2,
                                 size.width(), size.height());
    }
}
