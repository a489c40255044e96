/*
 * Builds one list row: an icon, a small date label and a one-line text label in a grid, with an
 * invisible container laid over the whole row for an animation. Each child carries an integer tag
 * property, and each accessor finds its child by tag on first use and caches it. setContent fills
 * the labels from a summary. The flattened text is kept in fullText_, so each resize can elide it
 * again for the new width.
 */
#include "widget/TodayItemView.h"

#include "channel/RelativeDate.h"
#include "widget/WidgetMetrics.h"

#include <QGridLayout>
#include <QIcon>
#include <QResizeEvent>

namespace {

const char* const kTagProperty = "tag";
// A summary's text may be of any length; the row shows one line of it.
constexpr int kMaxShownCharacters = 512;
constexpr int kIconSize = 28;

// Plain text format keeps markup in a summary from being interpreted, and turning off word wrap
// keeps the label to one line.
QLabel* taggedLabel(int tag, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setProperty(kTagProperty, tag);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    return label;
}

} // namespace

TodayItemView::TodayItemView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cell"));
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(10, 5, 10, 5);
    layout->setHorizontalSpacing(10);
    layout->setVerticalSpacing(1);

    QLabel* image = taggedLabel(imageTag, this);
    image->setFixedSize(kIconSize, kIconSize);
    // The icon spans both grid rows of column 0, so the date and the text stack beside it.
    layout->addWidget(image, 0, 0, 2, 1, Qt::AlignVCenter);

    QLabel* date = taggedLabel(dateTag, this);
    QFont small = date->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    date->setFont(small);
    date->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(date, 0, 1);

    QLabel* text = taggedLabel(contentTag, this);
    // Ignored lets the label shrink below its text's width, so a long line cannot widen the row;
    // showText elides the text instead.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(text, 1, 1);
    layout->setColumnStretch(1, 1);

    // Above the rest, covering the row; the confirmation slides in over it.
    auto* animation = new QWidget(this);
    animation->setProperty(kTagProperty, animationTag);
    // The container sits outside the layout and lets mouse events through to the row. resizeEvent
    // keeps its geometry equal to the row's.
    animation->setAttribute(Qt::WA_TransparentForMouseEvents);
    animation->setGeometry(rect());
    animation->raise();
}

QWidget* TodayItemView::viewWithTag(QWidget* root, int tag)
{
    if (!root) {
        return nullptr;
    }
    if (root->property(kTagProperty).toInt() == tag) {
        return root;
    }
    // findChildren searches recursively, so a tagged widget at any depth is found, and the first
    // match in that order wins.
    const auto children = root->findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (child->property(kTagProperty).toInt() == tag) {
            return child;
        }
    }
    return nullptr;
}

QLabel* TodayItemView::dateLabel()
{
    // The search runs only while nothing is cached.
    if (!dateLabel_) {
        dateLabel_ = qobject_cast<QLabel*>(viewWithTag(this, dateTag));
    }
    return dateLabel_;
}

QLabel* TodayItemView::imageView()
{
    if (!imageView_) {
        imageView_ = qobject_cast<QLabel*>(viewWithTag(this, imageTag));
    }
    return imageView_;
}

QLabel* TodayItemView::contentLabel()
{
    if (!contentLabel_) {
        contentLabel_ = qobject_cast<QLabel*>(viewWithTag(this, contentTag));
    }
    return contentLabel_;
}

QWidget* TodayItemView::animationContainer()
{
    if (!animationContainer_) {
        animationContainer_ = viewWithTag(this, animationTag);
    }
    return animationContainer_;
}

QString TodayItemView::stringWithDate(double date)
{
    return RelativeDate::text(date);
}

void TodayItemView::setContent(const SummaryPtr& content)
{
    content_ = content;
    if (QLabel* label = dateLabel()) {
        label->setText(content ? stringWithDate(content->date) : QString());
    }
    QString text = content ? content->desc.value_or(QString()) : QString();
    // The text is cut before it is flattened and elided, so a very long summary costs at most 512
    // characters of work.
    if (text.size() > kMaxShownCharacters) {
        text.truncate(kMaxShownCharacters);
    }
    // One line: line breaks and tabs read as spaces.
    for (QChar& c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\t') {
            c = u' ';
        }
    }
    fullText_ = text;
    showText(text);
    if (QLabel* image = imageView()) {
        const QIcon icon = content ? content->icon() : QIcon();
        // The pixmap is requested at the label's size and the screen's pixel ratio: 28 by 28 at
        // ratio 2 gives 56 by 56 device pixels.
        image->setPixmap(icon.pixmap(image->size(), devicePixelRatioF()));
    }
}

void TodayItemView::showText(const QString& text)
{
    QLabel* label = contentLabel();
    if (!label) {
        return;
    }
    // Before layout the label's width is 0, so the panel width is used. resizeEvent elides again
    // once the real width is known.
    const int width = label->width() > 0 ? label->width() : WidgetMetrics::panelWidth;
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, width));
}

void TodayItemView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (QWidget* container = animationContainer()) {
        container->setGeometry(rect());
    }
    // Eliding from fullText_ rather than from the label's current text lets a widened row show
    // more than a narrower one did.
    showText(fullText_);
}
