/*
 * Keeps one shared watcher that reports pasteboard changes made by other applications to its
 * observers. When watching starts, the pasteboard's change handler is installed if it offers one;
 * otherwise a timer polls. Either way, each step goes through poll(). A step compares the
 * pasteboard's change count with the last one seen, skips copies made inside the application, and
 * hands the items to a snapshot of the observers. Everything runs on the main thread.
 */
#include "store/PBWatcher.h"

#include "core/Log.h"
#include "core/MainQueue.h"
#include "platform/Platform.h"

#include <algorithm>
#include <memory>

namespace {
constexpr int kPollInterval = 100; // milliseconds
}

namespace {

// Never destroyed by itself: without endSharedWatcher() (tests) the watcher lives to the end.
std::unique_ptr<PBWatcher>& sharedSlot()
{
    // The slot is allocated and never freed, so no static destructor runs at exit; only
    // endSharedWatcher() destroys the watcher.
    static auto* const slot = new std::unique_ptr<PBWatcher>;
    return *slot;
}

} // namespace

PBWatcher& PBWatcher::sharedWatcher()
{
    std::unique_ptr<PBWatcher>& slot = sharedSlot();
    if (!slot) {
        slot = std::make_unique<PBWatcher>(Platform::pasteboard(), Platform::workspace());
    }
    return *slot;
}

void PBWatcher::endSharedWatcher()
{
    sharedSlot().reset();
}

PBWatcher::PBWatcher(std::shared_ptr<Pasteboard> pasteboard, std::shared_ptr<Workspace> workspace)
    : pasteboard_(std::move(pasteboard)), workspace_(std::move(workspace))
{
}

PBWatcher::~PBWatcher()
{
    if (watching_) {
        stopWatch();
    }
}

void PBWatcher::startWatch()
{
    QB_ASSERT_MAIN_THREAD();
    // Clears any earlier handler or timer first, so a restart never leaves two sources of steps.
    stopWatch();
    // Taking the current count here means the contents already on the pasteboard are never
    // reported.
    pbChangeCount_ = pasteboard_->changeCount();
    // A false result means the pasteboard gives no notice of changes, so a timer takes over.
    if (!pasteboard_->setChangeHandler([this] { schedulePoll(); })) {
        // No notice of changes: only asking again and again finds them.
        timer_ = std::make_unique<QTimer>();
        timer_->setInterval(kPollInterval);
        // With the timer as the context, the connection goes away when the timer is reset.
        QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] { poll(); });
        timer_->start();
    }
    setWatching(true);
}

void PBWatcher::stopWatch()
{
    // An empty handler removes any installed one; this also runs from startWatch() when nothing
    // was installed.
    pasteboard_->setChangeHandler({});
    if (timer_) {
        timer_->stop();
        timer_.reset();
    }
    setWatching(false);
}

void PBWatcher::schedulePoll()
{
    // Announcements that arrive before the queued step runs add nothing to it.
    if (stepScheduled_) {
        return;
    }
    stepScheduled_ = true;
    QMetaObject::invokeMethod(
        &stepContext_,
        [this] {
            // Cleared before polling, so a change announced during the step schedules a new one.
            stepScheduled_ = false;
            // A step queued before stopWatch() is dropped.
            if (watching_) {
                poll();
            }
        },
        Qt::QueuedConnection);
}

void PBWatcher::setWatching(bool watching)
{
    watching_ = watching;
    qCInfo(lcCapture, watching ? "Start Watching" : "Stop Watching");
}

void PBWatcher::addObserver(std::shared_ptr<PBPasteboardItemObserver> observer)
{
    // Null and duplicate observers are ignored; duplicates are found by comparing pointers.
    if (!observer ||
        std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) {
        return;
    }
    observers_.push_back(std::move(observer));
}

void PBWatcher::removeObserver(const std::shared_ptr<PBPasteboardItemObserver>& observer)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void PBWatcher::poll()
{
    const qint64 changeCount = pasteboard_->changeCount();
    if (changeCount == pbChangeCount_) {
        return;
    }
    qCInfo(lcCapture, "pasteboard.changeCount: %lld", static_cast<long long>(changeCount));
    // Stored before the skip below, so a skipped change is not seen again on the next step.
    pbChangeCount_ = changeCount;
    // A pending ignore flag is used up by this change even when the application itself is active.
    if (workspace_->isOwnApplicationActive() || ignoreNextCopy_) {
        // A copy made inside the application is never captured; the flag covers one change.
        ignoreNextCopy_ = false;
        return;
    }
    const QList<PasteboardItem> items = pasteboard_->takeItems();
    // A snapshot: an observer may remove itself while being told.
    const auto observers = observers_;
    for (const auto& observer : observers) {
        observer->pasteboardItemChanged(items);
    }
}
