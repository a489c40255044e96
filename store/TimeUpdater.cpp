#include "store/TimeUpdater.h"

#include "core/Log.h"
#include "core/MainQueue.h"
#include "core/NotificationCenter.h"

TimeUpdater* TimeUpdater::sharedUpdater()
{
    static TimeUpdater updater;
    return &updater;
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
