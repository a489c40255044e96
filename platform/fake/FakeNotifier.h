#pragma once

#include "platform/NamedObservers.h"
#include "platform/SystemNotifier.h"

#include <QStringList>

#include <memory>

// System-wide notifications within one process: like the bus, a post reaches the observers
// later, on the main thread.
class FakeNotifier final : public SystemNotifier {
public:
    void post(const QString& name) override;
    Subscription observe(const QString& name, std::function<void()> callback) override
    {
        return observers_->add(name, std::move(callback));
    }

    QStringList posted; // every name posted, in order

private:
    std::shared_ptr<NamedObservers> observers_ = std::make_shared<NamedObservers>();
};
