#pragma once

#include "core/NamedObservers.h"

// The process's default in-process notification centre: named notices without payload.
// Posting calls the observers of that name at once, on the posting thread (the main thread).
class NotificationCenter {
public:
    static NotificationCenter& defaultCenter();

    void post(const QString& name) { observers_.notify(name); }
    Subscription observe(const QString& name, std::function<void()> callback)
    {
        return observers_.add(name, std::move(callback));
    }

private:
    NamedObservers observers_;
};
