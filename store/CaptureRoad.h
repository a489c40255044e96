#pragma once

#include "core/SerialQueue.h"
#include "platform/PasteboardItem.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class DataManager;
class DBManager;
class PBContentComparer;

// The road of one change of the pasteboard to stored records: a record per recognised item,
// stamped with the source application, the capture gate, the data files, the inserts. The
// observer hands each change over on the main thread and returns at once; the road runs on a
// queue of its own, one change after another, so that nothing of a copy's size is spent on the
// main thread. The lists, the counts and the widget see each insert as they always do, on the
// main thread in the order of the statements.
class CaptureRoad {
public:
    struct Environment {
        // Asked on the main thread at the first change: the store is made there, on first use.
        std::function<DBManager*()> store;
        const DataManager* dataManager = nullptr;
        // The copy mode, read on the main thread with each change.
        std::function<qint64()> copyMode;
    };

    // The shared store, data manager and settings.
    CaptureRoad();
    explicit CaptureRoad(Environment environment);
    // Finishes the changes handed over.
    ~CaptureRoad();
    CaptureRoad(const CaptureRoad&) = delete;
    CaptureRoad& operator=(const CaptureRoad&) = delete;

    // Takes one change: its items and the application active when it was seen. Main thread.
    void capture(QList<PasteboardItem> items, std::optional<QString> app);
    // Returns once every change handed over so far has been stored or dropped. Not on the
    // road's own queue.
    void waitUntilDone();

    // The gate: its state moves on the road's queue, so read it after waitUntilDone().
    PBContentComparer& comparer() { return *comparer_; }
    // A gate of the caller's; its own copy-mode source is read on the road's queue.
    void setComparer(std::unique_ptr<PBContentComparer> comparer);

private:
    void run(const QList<PasteboardItem>& items, const std::optional<QString>& app, qint64 copyMode,
             DBManager* store);

    Environment environment_;
    DBManager* store_ = nullptr;
    std::unique_ptr<PBContentComparer> comparer_;
    qint64 batchCopyMode_ = 0; // the copy mode of the change on the road (its queue only)
    // Last: destroyed first, so the changes still on it finish with everything above in place.
    SerialQueue queue_{"qb-capture"};
};
