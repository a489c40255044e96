#pragma once

#include "platform/Pasteboard.h"
#include "platform/Workspace.h"
#include "store/PBPasteboardItemObserver.h"

#include <QTimer>

#include <memory>
#include <vector>

// Hands the items of each change of the general pasteboard made by another application to its
// observers, while watching. A pasteboard that announces its changes is looked at as soon as it
// does; one that gives no notice is polled ten times a second. Main thread only.
class PBWatcher {
public:
    // The one watcher over the platform's pasteboard, created on first use, not watching; it
    // lives until endSharedWatcher(), or to the end of the process.
    static PBWatcher& sharedWatcher();
    // Destroys the shared watcher and lets go of its observers, before the application object
    // goes. Main thread.
    static void endSharedWatcher();

    PBWatcher(std::shared_ptr<Pasteboard> pasteboard, std::shared_ptr<Workspace> workspace);
    ~PBWatcher();
    PBWatcher(const PBWatcher&) = delete;
    PBWatcher& operator=(const PBWatcher&) = delete;

    // Starts (or restarts) the poll; whatever is on the pasteboard now is never reported.
    void startWatch();
    void stopWatch();
    bool watching() const { return watching_; }

    bool ignoreNextCopy() const { return ignoreNextCopy_; }
    void setIgnoreNextCopy(bool ignore) { ignoreNextCopy_ = ignore; }

    // Observers are kept alive by the watcher, each at most once, and called in the order added.
    void addObserver(std::shared_ptr<PBPasteboardItemObserver> observer);
    void removeObserver(const std::shared_ptr<PBPasteboardItemObserver>& observer);

    // One step of the poll: a tick, or an announced change.
    void poll();

private:
    void setWatching(bool watching);
    // Several changes announced in one turn of the event loop are one step.
    void schedulePoll();

    std::shared_ptr<Pasteboard> pasteboard_;
    std::shared_ptr<Workspace> workspace_;
    std::unique_ptr<QTimer> timer_;
    // The context of a scheduled step; it goes with the watcher.
    QObject stepContext_;
    bool stepScheduled_ = false;
    qint64 pbChangeCount_ = 0;
    std::vector<std::shared_ptr<PBPasteboardItemObserver>> observers_;
    bool watching_ = false;
    bool ignoreNextCopy_ = false;
};
