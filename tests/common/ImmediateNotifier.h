#pragma once

#include "core/NamedObservers.h"
#include "platform/SystemNotifier.h"

// System-wide notifications within one process, delivered at once inside `post`: each
// message's file is read before the next message replaces it, and a test can end an endpoint
// between the notification and the listener's turn on the main queue.
class ImmediateNotifier final : public SystemNotifier {
public:
    void post(const QString& name) override { observers_.notify(name); }
    Subscription observe(const QString& name, std::function<void()> callback) override
    {
        return observers_.add(name, std::move(callback));
    }

private:
    NamedObservers observers_;
};
