#pragma once

#include "platform/GlobalHotKeys.h"

#include <QHash>
#include <QSet>

// Hot keys held in memory; a test presses them with `press` and marks combinations as taken.
class FakeHotKeys final : public GlobalHotKeys {
public:
    bool bind(const QString& id, QKeyCombination combination,
              std::function<void()> pressed) override
    {
        unbind(id);
        if (!isGlobalCombination(combination) || taken.contains(combination.toCombined())) {
            return false;
        }
        bound.insert(id, {combination, std::move(pressed)});
        return true;
    }
    void unbind(const QString& id) override { bound.remove(id); }

    // Runs the action bound to `combination`; answers whether one was.
    bool press(QKeyCombination combination) const
    {
        for (const Binding& binding : bound) {
            if (binding.combination == combination) {
                binding.pressed();
                return true;
            }
        }
        return false;
    }

    struct Binding {
        QKeyCombination combination;
        std::function<void()> pressed;
    };
    QHash<QString, Binding> bound;
    QSet<int> taken;
};
