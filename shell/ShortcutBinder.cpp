/*
 * Binds system-wide hot keys to actions by defaults key. bindShortcut() records the action and
 * applies the stored combination. A connection to the shared shortcut defaults reapplies a key
 * whenever its stored value changes, until unbindAll() releases them.
 */
#include "shell/ShortcutBinder.h"

#include "platform/Platform.h"
#include "shell/ShortcutDefaults.h"

ShortcutBinder::ShortcutBinder(QObject* parent) : QObject(parent)
{
    connect(&ShortcutDefaults::shared(), &ShortcutDefaults::changed, this,
            [this](const QString& key) {
                // Changes to keys never bound, or arriving after a release, are ignored.
                if (!released_ && actions_.contains(key)) {
                    apply(key);
                }
            });
}

ShortcutBinder::~ShortcutBinder()
{
    unbindAll();
}

void ShortcutBinder::bindShortcut(const QString& defaultsKey, std::function<void()> action)
{
    actions_.insert(defaultsKey, std::move(action));
    // A new binding lifts an earlier release, so changes for every known key are followed again.
    released_ = false;
    apply(defaultsKey);
}

void ShortcutBinder::unbindAll()
{
    if (released_ || actions_.isEmpty()) {
        return;
    }
    released_ = true;
    const auto hotKeys = Platform::hotKeys();
    for (auto it = actions_.cbegin(); it != actions_.cend(); ++it) {
        hotKeys->unbind(it.key());
    }
}

void ShortcutBinder::apply(const QString& defaultsKey)
{
    const auto hotKeys = Platform::hotKeys();
    const QKeySequence shortcut = ShortcutDefaults::shared().shortcut(defaultsKey);
    // An empty or unreadable stored value removes any hot key for the key.
    if (shortcut.isEmpty()) {
        hotKeys->unbind(defaultsKey);
        return;
    }
    hotKeys->bind(defaultsKey, shortcut[0], actions_.value(defaultsKey));
}
