#pragma once

#include "core/NamedObservers.h"
#include "platform/SystemNotifier.h"

#include <QStringList>

#include <memory>
#include <mutex>

// System-wide notifications within one process: like the bus, a post reaches the observers
// later, on the main thread.
class FakeNotifier final : public SystemNotifier {
public:
    void post(const QString& name) override;
    Subscription observe(const QString& name, std::function<void()> callback) override
    {
        return observers_->add(name, std::move(callback));
    }

    // Every name posted, in order. Posts may come from any thread.
    QStringList posted() const
    {
        std::lock_guard lock(mutex_);
        return posted_;
    }
    void clearPosted()
    {
        std::lock_guard lock(mutex_);
        posted_.clear();
    }

private:
    mutable std::mutex mutex_;
    QStringList posted_;
    std::shared_ptr<NamedObservers> observers_ = std::make_shared<NamedObservers>();
};
