#pragma once

#include "core/Subscription.h"

#include <map>
#include <memory>
#include <vector>

// A value whose observers hear every set, changed or not. Subscribing delivers the current
// value at once. Used on one thread (the main thread); callbacks may subscribe or dispose
// subscriptions while being notified.
template <typename T> class Observable {
public:
    using Callback = std::function<void(const T&)>;

    explicit Observable(T initial = T{}) : state_(std::make_shared<State>())
    {
        state_->value = std::move(initial);
    }
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& get() const { return state_->value; }
    operator const T&() const { return state_->value; }

    void set(T value)
    {
        state_->value = std::move(value);
        notify();
    }

    Subscription subscribe(Callback callback)
    {
        const int id = state_->nextId++;
        auto shared = std::make_shared<Callback>(std::move(callback));
        state_->callbacks.emplace(id, shared);
        std::weak_ptr<State> weak = state_;
        Subscription subscription([weak, id] {
            if (auto state = weak.lock()) {
                state->callbacks.erase(id);
            }
        });
        (*shared)(state_->value);
        return subscription;
    }

    std::size_t observerCount() const { return state_->callbacks.size(); }

private:
    struct State {
        T value{};
        int nextId = 0;
        std::map<int, std::shared_ptr<Callback>> callbacks;
    };

    void notify()
    {
        // Snapshot first: an observer may end its own or another's subscription.
        std::vector<std::pair<int, std::weak_ptr<Callback>>> snapshot;
        snapshot.reserve(state_->callbacks.size());
        for (const auto& [id, callback] : state_->callbacks) {
            snapshot.emplace_back(id, callback);
        }
        const T value = state_->value;
        for (const auto& [id, weakCallback] : snapshot) {
            if (!state_->callbacks.contains(id)) {
                continue;
            }
            if (auto callback = weakCallback.lock()) {
                (*callback)(value);
            }
        }
    }

    std::shared_ptr<State> state_;
};
