#pragma once

#include <QKeySequence>
#include <QObject>
#include <QString>

// The global shortcuts as the user defaults keep them: one key combination per key, in Qt's
// portable text ("Ctrl+Shift+V"). The recorders write here and the binder follows `changed`.
class ShortcutDefaults final : public QObject {
    Q_OBJECT
public:
    static ShortcutDefaults& shared();

    // The stored combination; empty when the key holds none or nothing readable.
    QKeySequence shortcut(const QString& key) const;
    // Stores the first combination of `sequence`, or removes the key when it is empty.
    void setShortcut(const QString& key, const QKeySequence& sequence);

signals:
    void changed(const QString& key);

private:
    ShortcutDefaults() = default;
};
