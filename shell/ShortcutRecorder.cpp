#include "shell/ShortcutRecorder.h"

#include "shell/ShortcutDefaults.h"

#include <QKeyEvent>

ShortcutRecorder::ShortcutRecorder(QWidget* parent) : QKeySequenceEdit(parent)
{
    setClearButtonEnabled(true);
    connect(this, &QKeySequenceEdit::keySequenceChanged, this,
            &ShortcutRecorder::onSequenceChanged);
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

void ShortcutRecorder::keyPressEvent(QKeyEvent* event)
{
    // The editor clears itself when a recording starts; that is no change for the defaults.
    updating_ = true;
    QKeySequenceEdit::keyPressEvent(event);
    const QKeySequence recorded = keySequence();
    if (recorded.isEmpty() || key_.isEmpty()) {
        updating_ = false;
        return;
    }
    // A global shortcut is one combination: the first one recorded ends the recording.
    const QKeySequence combination(recorded[0]);
    setKeySequence(combination);
    updating_ = false;
    ShortcutDefaults::shared().setShortcut(key_, combination);
    emit editingFinished();
}

void ShortcutRecorder::focusOutEvent(QFocusEvent* event)
{
    QKeySequenceEdit::focusOutEvent(event);
    // A recording left with only modifiers pressed shows what is stored again.
    if (keySequence().isEmpty()) {
        showStored();
    }
}

void ShortcutRecorder::onSequenceChanged(const QKeySequence& sequence)
{
    if (updating_ || key_.isEmpty()) {
        return;
    }
    ShortcutDefaults::shared().setShortcut(key_, sequence);
}
