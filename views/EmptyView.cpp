/*
 * Builds a centred two-label placeholder whose texts are filled in later by tag. The constructor
 * makes the title and the hint, tags them 1 and 2, greys both and places them between equal
 * stretches. awakeFromNib sets the default texts, and setForSearch swaps the title. Until one of
 * those runs, both labels are empty.
 */
#include "views/EmptyView.h"

#include "views/Colors.h"

#include <QLabel>
#include <QVBoxLayout>

EmptyView::EmptyView(QWidget* parent) : QWidget(parent)
{
    auto* title = new QLabel(this);
    title->setProperty("tag", 1);
    title->setAlignment(Qt::AlignCenter);
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    title->setFont(titleFont);

    auto* hint = new QLabel(this);
    hint->setProperty("tag", 2);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    QFont hintFont = hint->font();
    hintFont.setPixelSize(13);
    hint->setFont(hintFont);

    // The grey is taken from each label's own palette at construction: its window text at half
    // alpha.
    for (QLabel* label : {title, hint}) {
        QPalette grey = label->palette();
        grey.setColor(QPalette::WindowText, Colors::secondaryLabelColor(grey));
        label->setPalette(grey);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(title);
    layout->addSpacing(6);
    layout->addWidget(hint);
    layout->addStretch(1);
}

QLabel* EmptyView::viewWithTag(int tag) const
{
    // Only direct children are searched, and the first label carrying the tag is returned.
    const auto labels = findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    for (QLabel* label : labels) {
        if (label->property("tag").toInt() == tag) {
            return label;
        }
    }
    return nullptr;
}

void EmptyView::awakeFromNib()
{
    if (QLabel* title = viewWithTag(1)) {
        title->setText(tr("No Record"));
    }
    if (QLabel* hint = viewWithTag(2)) {
        hint->setText(tr("Quillbox will capture items automatically"));
    }
}

void EmptyView::setForSearch(bool forSearch)
{
    forSearch_ = forSearch;
    if (QLabel* title = viewWithTag(1)) {
        title->setText(tr("No Result"));
    }
}
