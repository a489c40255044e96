#include "shell/ShortcutRecorder.h"

#include "platform/GlobalHotKeys.h"
#include "shell/ShortcutDefaults.h"

#include <QKeyEvent>
#include <QLineEdit>

ShortcutRecorder::ShortcutRecorder(QWidget* parent) : QKeySequenceEdit(parent)
{
    setClearButtonEnabled(true);
    connect(this, &QKeySequenceEdit::keySequenceChanged, this,
            &ShortcutRecorder::onSequenceChanged);
    // The field the editor draws its text in takes the clicks.
    if (auto* field = findChild<QLineEdit*>()) {
        field->installEventFilter(this);
    }
}

void ShortcutRecorder::bindToDefaultsKey(const QString& key)
{
    key_ = key;
    showStored();
}

void ShortcutRecorder::showStored()
{
    updating_ = true;
    setKeySequence(key_.isEmpty() ? QKeySequence() : ShortcutDefaults::shared().shortcut(key_));
    updating_ = false;
}

void ShortcutRecorder::store(const QKeySequence& sequence)
{
    updating_ = true;
    setKeySequence(sequence);
    updating_ = false;
    if (!key_.isEmpty()) {
        ShortcutDefaults::shared().setShortcut(key_, sequence);
    }
}

void ShortcutRecorder::keyPressEvent(QKeyEvent* event)
{
    // The whole recording is ours: the editor's own would collect a sequence of keys and take
    // any bare key as one of them.
    event->accept();
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    const bool bare = modifiers == Qt::NoModifier;
    if ((key == Qt::Key_Tab && bare) ||
        (key == Qt::Key_Backtab && (modifiers & ~Qt::ShiftModifier) == Qt::NoModifier)) {
        focusNextPrevChild(key == Qt::Key_Tab);
        return;
    }
    if (!recording_) {
        event->ignore();
        return;
    }
    if (bare && key == Qt::Key_Escape) {
        recording_ = false;
        showStored();
        return;
    }
    if (bare && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
        recording_ = false;
        store(QKeySequence());
        emit editingFinished();
        return;
    }
    const QKeyCombination combination(modifiers, Qt::Key(key));
    if (!GlobalHotKeys::isGlobalCombination(combination)) {
        // A modifier alone, or a combination not for the whole desktop: what is stored stays,
        // and the recording goes on.
        showStored();
        return;
    }
    store(QKeySequence(combination));
    emit editingFinished();
}

void ShortcutRecorder::keyReleaseEvent(QKeyEvent* event)
{
    // A recording ends at the press that made it; the editor's own would end one later on its
    // own, storing whatever it holds.
    event->accept();
}

void ShortcutRecorder::focusInEvent(QFocusEvent* event)
{
    recording_ = true;
    QKeySequenceEdit::focusInEvent(event);
}

void ShortcutRecorder::focusOutEvent(QFocusEvent* event)
{
    QKeySequenceEdit::focusOutEvent(event);
    recording_ = false;
    showStored();
}

bool ShortcutRecorder::eventFilter(QObject* watched, QEvent* event)
{
    // A click on the field starts a recording again, also while it has the focus.
    if (event->type() == QEvent::MouseButtonPress) {
        recording_ = true;
    }
    return QKeySequenceEdit::eventFilter(watched, event);
}

void ShortcutRecorder::onSequenceChanged(const QKeySequence& sequence)
{
    if (updating_ || key_.isEmpty()) {
        return;
    }
    ShortcutDefaults::shared().setShortcut(key_, sequence);
}
