#pragma once

#include <QKeyCombination>
#include <QString>

#include <functional>

// System-wide hot keys: a key combination that reaches us whichever application has the
// keyboard. Each is held under an id; binding an id again replaces what it held.
class GlobalHotKeys {
public:
    virtual ~GlobalHotKeys() = default;

    // Whether `combination` may be held for the whole desktop: it has Ctrl, Alt or Super, or
    // Shift with a function key. Anything else (a bare letter, Tab, Space) would take the key
    // away from every other application.
    static bool isGlobalCombination(QKeyCombination combination);

    // Grabs `combination` for `id` and runs `pressed` on the main thread at every press.
    // Answers false (and holds nothing for `id`) when the combination cannot be had, e.g.
    // because another application holds it or it is no global combination. Main thread.
    virtual bool bind(const QString& id, QKeyCombination combination,
                      std::function<void()> pressed) = 0;
    // Releases what `id` holds; nothing happens for an unknown id. Main thread.
    virtual void unbind(const QString& id) = 0;
};
