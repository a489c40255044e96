#pragma once

#include "platform/SystemNotifier.h"

// STUB: being written.
class DBusNotifier final : public SystemNotifier {
public:
    void post(const QString&) override {}
    Subscription observe(const QString&, std::function<void()>) override { return {}; }
};
