/*
 * Carries each pasteboard change from the main thread onto a serial queue. On the main thread,
 * capture() resolves the store and reads the copy mode. On the queue, run() parses the items into
 * records, passes the batch through the comparer, saves the data files and inserts the rows. The
 * comparer reads batchCopyMode_, which run() sets just before calling it, so only the queue
 * touches that field. waitUntilDone() drains the queue by running an empty task synchronously.
 */
#include "store/CaptureRoad.h"

#include "core/Log.h"
#include "core/MainQueue.h"
#include "store/DBManager.h"
#include "store/DataManager.h"
#include "store/PBContent.h"
#include "store/PBContentComparer.h"
#include "store/PBContentParser.h"
#include "store/SettingsManager.h"

// The store and the copy mode are reached through lambdas, so no singleton is touched until a
// change arrives.
CaptureRoad::CaptureRoad()
    : CaptureRoad(Environment{[] { return DBManager::sharedManager(); },
                              &DataManager::sharedManager(),
                              [] { return SettingsManager::sharedManager()->model().copyMode(); }})
{
}

CaptureRoad::CaptureRoad(Environment environment)
    : environment_(std::move(environment)),
      comparer_(std::make_unique<PBContentComparer>([this] { return batchCopyMode_; }))
{
}

CaptureRoad::~CaptureRoad() = default;

void CaptureRoad::setComparer(std::unique_ptr<PBContentComparer> comparer)
{
    // Draining first means no run() is still using the old comparer when it is destroyed.
    waitUntilDone();
    comparer_ = std::move(comparer);
}

void CaptureRoad::waitUntilDone()
{
    queue_.sync([] {});
}

void CaptureRoad::capture(QList<PasteboardItem> items, std::optional<QString> app)
{
    QB_ASSERT_MAIN_THREAD();
    // The store is looked up once. If the lookup returns null, it is asked again at the next
    // change.
    if (!store_ && environment_.store) {
        store_ = environment_.store();
    }
    const qint64 copyMode = environment_.copyMode ? environment_.copyMode() : 0;
    // The items and the app are moved into the task, and the store pointer is captured by value.
    queue_.async([this, items = std::move(items), app = std::move(app), copyMode, store = store_] {
        run(items, app, copyMode, store);
    });
}

void CaptureRoad::run(const QList<PasteboardItem>& items, const std::optional<QString>& app,
                      qint64 copyMode, DBManager* store)
{
    ContentList batch;
    batch.reserve(items.size());
    for (const PasteboardItem& item : items) {
        ContentPtr content = PBContentParser::contentWithPasteboardItem(item);
        if (!content) {
            continue;
        }
        content->setApp(app);
        batch.append(std::move(content));
    }

    // Set before the comparison, which reads it. A false answer drops the whole batch.
    batchCopyMode_ = copyMode;
    if (!comparer_ || !comparer_->pushAndCompareDataArray(batch)) {
        return;
    }
    qsizetype inserted = 0;
    for (const ContentPtr& content : batch) {
        // A record whose data could not all be written (a full disk) is not stored.
        const auto paths = environment_.dataManager->saveDataOfContent(
            content->uuid(), content->pasteboardTypes(), content->dataArray());
        if (!paths) {
            continue;
        }
        content->setDataPathArray(*paths);
        // Derived here while the data are in memory: an image's description reads its header,
        // which the main thread would otherwise read from the file.
        content->desc();
        content->contentExtension();
        if (store) {
            store->insertPbContent(content, [](bool) {});
            // Counts the inserts that were handed over, not those that succeeded, because the
            // completion is ignored.
            ++inserted;
        }
    }
    // A single insert's own message already reaches the widget. Only batches of two or more also
    // resend the recent list.
    if (store && inserted > 1) {
        store->passRecentItemsAfterInserts();
    }
}
