#include "shell/MySearchField.h"

#include "resources/Resources.h"

#include <QAction>
#include <QIcon>

MySearchField::MySearchField(QWidget* parent) : QLineEdit(parent)
{
    setClearButtonEnabled(true);
    setPlaceholderText(tr("Search"));
    addAction(QIcon(Resources::imagePath(QStringLiteral("searchfield_search"))),
              QLineEdit::LeadingPosition);
}

void MySearchField::mousePressEvent(QMouseEvent* event)
{
    QLineEdit::mousePressEvent(event);
    if (block_) {
        // A copy: the action may replace itself.
        const std::function<void()> block = block_;
        block();
    }
}
