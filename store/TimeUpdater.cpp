#include "store/TimeUpdater.h"

#include "core/Log.h"
#include "core/MainQueue.h"
#include "core/NotificationCenter.h"

#include <memory>

namespace {

// Never destroyed by itself: without endSharedUpdater() (tests) the clock lives to the end.
std::unique_ptr<TimeUpdater>& sharedSlot()
{
    static auto* const slot = new std::unique_ptr<TimeUpdater>;
    return *slot;
}

} // namespace

TimeUpdater* TimeUpdater::sharedUpdater()
{
    std::unique_ptr<TimeUpdater>& slot = sharedSlot();
    if (!slot) {
        slot.reset(new TimeUpdater);
    }
    return slot.get();
}

void TimeUpdater::endSharedUpdater()
{
    QB_ASSERT_MAIN_THREAD();
    sharedSlot().reset();
}

void TimeUpdater::start()
{
    QB_ASSERT_MAIN_THREAD();
    stop();
    auto* timer = new QTimer(this);
    timer->setInterval(kIntervalMs);
    timer->setSingleShot(false);
    connect(timer, &QTimer::timeout, this, &TimeUpdater::onTimer);
    timer->start();
    timer_ = timer;
    qCDebug(lcStore) << "Start Clock";
}

void TimeUpdater::stop()
{
    if (!timer_) {
        return;
    }
    QTimer* timer = timer_;
    timer_ = nullptr;
    timer->stop();
    // A tick's observer may stop the clock from inside the timer's own signal.
    timer->setParent(nullptr);
    timer->deleteLater();
    qCDebug(lcStore) << "Stop Clock";
}

void TimeUpdater::onTimer()
{
    NotificationCenter::defaultCenter().post(kUpdateTimeNotification);
}
