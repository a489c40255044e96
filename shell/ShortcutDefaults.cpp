/*
 * Reads and writes the global shortcuts in the application's QSettings store, one combination per
 * key, and emits changed for a key only when a write alters its stored text.
 */
#include "shell/ShortcutDefaults.h"

#include <QSettings>

namespace {

QSettings userDefaults()
{
    return QSettings(QStringLiteral("Quillbox"), QStringLiteral("Quillbox"));
}

} // namespace

ShortcutDefaults& ShortcutDefaults::shared()
{
    static ShortcutDefaults defaults;
    return defaults;
}

QKeySequence ShortcutDefaults::shortcut(const QString& key) const
{
    const QString text = userDefaults().value(key).toString();
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    // Text that does not parse, or whose first key is unknown, reads as no shortcut. Combinations
    // after the first are dropped.
    if (sequence.isEmpty() || sequence[0].key() == Qt::Key_unknown) {
        return {};
    }
    return QKeySequence(sequence[0]);
}

void ShortcutDefaults::setShortcut(const QString& key, const QKeySequence& sequence)
{
    QSettings settings = userDefaults();
    const QString before = settings.value(key).toString();
    QString after;
    if (sequence.isEmpty()) {
        settings.remove(key);
    } else {
        after = QKeySequence(sequence[0]).toString(QKeySequence::PortableText);
        settings.setValue(key, after);
    }
    // Written out before listeners hear of the change, so that they read the new value.
    settings.sync();
    // Compares text: storing "Ctrl+Shift+V" over the same text emits nothing, and clearing an
    // absent key compares empty with empty and stays silent too.
    if (before != after) {
        emit changed(key);
    }
}
