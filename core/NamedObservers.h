#pragma once

#include "core/Subscription.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

// Callbacks registered under names; the subscription removes its callback. A callback removed
// while a notification runs is not called afterwards.
class NamedObservers {
public:
    Subscription add(const QString& name, std::function<void()> callback);
    void notify(const QString& name) const;
    bool has(const QString& name) const;

private:
    struct State {
        int nextId = 0;
        std::multimap<QString, std::pair<int, std::shared_ptr<std::function<void()>>>> observers;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};
