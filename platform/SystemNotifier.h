#pragma once

#include "core/Subscription.h"

#include <QString>

#include <functional>

// System-wide named notifications that reach every process of the user's session.
// A notification carries only its name. Observers are called on the main thread.
class SystemNotifier {
public:
    virtual ~SystemNotifier() = default;

    virtual void post(const QString& name) = 0;
    virtual Subscription observe(const QString& name, std::function<void()> callback) = 0;
};
