/*
 * Records each posted name under the lock, then notifies the observers later on the main queue,
 * unless the observer list is gone by then.
 */
#include "tests/fakes/FakeNotifier.h"

#include "core/MainQueue.h"

void FakeNotifier::post(const QString& name)
{
    {
        std::lock_guard lock(mutex_);
        posted_.append(name);
    }
    std::weak_ptr<NamedObservers> weak = observers_;
    MainQueue::async([weak, name] {
        if (auto observers = weak.lock()) {
            observers->notify(name);
        }
    });
}
