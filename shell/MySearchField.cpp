/*
 * Makes a line edit with a clear button and a leading search icon, and runs a stored action after
 * mouse presses. For presses in the text the action runs directly; for the icon and clear buttons
 * it runs through an event filter installed on them. A left press on a button gives the field
 * focus and arms a flag; the matching left release first lets the button handle itself, then runs
 * the action and stops the event.
 */
#include "shell/MySearchField.h"

#include "resources/Resources.h"

#include <QAction>
#include <QIcon>
#include <QMouseEvent>
#include <QToolButton>

MySearchField::MySearchField(QWidget* parent) : QLineEdit(parent)
{
    setClearButtonEnabled(true);
    setPlaceholderText(tr("Search"));
    addAction(QIcon(Resources::imagePath(QStringLiteral("searchfield_search"))),
              QLineEdit::LeadingPosition);
    // This runs after both the clear button and the icon are added, so their tool buttons exist to
    // be watched; a button made by an action added later is not watched.
    watchButtons();
}

void MySearchField::mousePressEvent(QMouseEvent* event)
{
    // Qt's own handling comes first (cursor placement, focus), then the action.
    QLineEdit::mousePressEvent(event);
    runBlock();
}

void MySearchField::runBlock()
{
    if (block_) {
        // A copy: the action may replace itself.
        const std::function<void()> block = block_;
        block();
    }
}

void MySearchField::watchButtons()
{
    for (QToolButton* button : findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        button->installEventFilter(this);
    }
}

bool MySearchField::eventFilter(QObject* watched, QEvent* event)
{
    // Only this field's direct tool-button children are handled here.
    if (watched->parent() != this || !qobject_cast<QToolButton*>(watched)) {
        return QLineEdit::eventFilter(watched, event);
    }
    const bool press = event->type() == QEvent::MouseButtonPress;
    if (!press && event->type() != QEvent::MouseButtonRelease) {
        return QLineEdit::eventFilter(watched, event);
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (press && mouse->button() == Qt::LeftButton) {
        // Editing starts as with a press in the text.
        setFocus(Qt::MouseFocusReason);
        // Armed only by a left press on a button; a release with nothing armed is passed on
        // untouched.
        buttonPressed_ = true;
    } else if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton &&
               buttonPressed_) {
        buttonPressed_ = false;
        // The button's own click (the clear) first, then the action.
        watched->event(event);
        runBlock();
        // Consumed here: the button has already had the release, so it must not get it a second
        // time.
        return true;
    }
    return QLineEdit::eventFilter(watched, event);
}
