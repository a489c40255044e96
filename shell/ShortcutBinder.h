#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

// Keeps a system-wide hot key for the shortcut stored under each bound key of the shortcut
// defaults, and follows every change of the stored value at once. A key without a value has
// no hot key.
class ShortcutBinder final : public QObject {
    Q_OBJECT
public:
    explicit ShortcutBinder(QObject* parent = nullptr);
    ~ShortcutBinder() override;

    void bindShortcut(const QString& defaultsKey, std::function<void()> action);
    // Releases every hot key; the bindings stay known but follow no more changes.
    void unbindAll();

private:
    void apply(const QString& defaultsKey);

    QHash<QString, std::function<void()>> actions_;
    bool released_ = false;
};
