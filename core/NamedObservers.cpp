/*
 * Keeps callbacks in a multimap keyed by name, each tagged with an id. add returns a subscription
 * that erases exactly that entry, and notify calls a snapshot of the name's callbacks.
 */
#include "core/NamedObservers.h"

#include <vector>

Subscription NamedObservers::add(const QString& name, std::function<void()> callback)
{
    // The id tells apart several callbacks registered under one name.
    const int id = state_->nextId++;
    state_->observers.emplace(
        name, std::make_pair(id, std::make_shared<std::function<void()>>(std::move(callback))));
    std::weak_ptr<State> weak = state_;
    return Subscription([weak, name, id] {
        auto state = weak.lock();
        // Disposing the subscription after the observers are gone does nothing.
        if (!state) {
            return;
        }
        auto [first, last] = state->observers.equal_range(name);
        for (auto it = first; it != last; ++it) {
            if (it->second.first == id) {
                state->observers.erase(it);
                return;
            }
        }
    });
}

void NamedObservers::notify(const QString& name) const
{
    // The snapshot holds weak pointers. A callback erased during the loop loses its only strong
    // owner and fails to lock, so it is skipped, and callbacks added during the loop are not
    // called.
    std::vector<std::weak_ptr<std::function<void()>>> snapshot;
    auto [first, last] = state_->observers.equal_range(name);
    for (auto it = first; it != last; ++it) {
        snapshot.push_back(it->second.second);
    }
    for (const auto& weak : snapshot) {
        if (auto callback = weak.lock()) {
            (*callback)();
        }
    }
}

bool NamedObservers::has(const QString& name) const
{
    return state_->observers.contains(name);
}
