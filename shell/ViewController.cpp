#include "shell/ViewController.h"

#include "platform/MainQueue.h"
#include "platform/Platform.h"
#include "store/DBManager.h"
#include "store/DataManager.h"
#include "store/PBContent.h"
#include "store/PBContentComparer.h"
#include "store/PBContentParser.h"
#include "store/PBWatcher.h"

ViewController::ViewController() = default;
ViewController::~ViewController() = default;

std::shared_ptr<ViewController> ViewController::create()
{
    return std::shared_ptr<ViewController>(new ViewController());
}

void ViewController::setComparer(std::unique_ptr<PBContentComparer> comparer)
{
    comparer_ = std::move(comparer);
}

void ViewController::viewDidLoad()
{
    QB_ASSERT_MAIN_THREAD();
    comparer_ = std::make_unique<PBContentComparer>();
    PBWatcher::sharedWatcher().addObserver(shared_from_this());
    DBManager::sharedManager()->fetchAllItemsWithBlock([] {});
}

void ViewController::pasteboardItemChanged(const QList<PasteboardItem>& items)
{
    QB_ASSERT_MAIN_THREAD();
    ContentList batch;
    batch.reserve(items.size());
    const std::optional<QString> app = Platform::workspace()->activeApplicationIdentifier();
    for (const PasteboardItem& item : items) {
        ContentPtr content = PBContentParser::contentWithPasteboardItem(item);
        if (!content) {
            continue;
        }
        content->setApp(app);
        batch.append(std::move(content));
    }

    if (!comparer_ || !comparer_->pushAndCompareDataArray(batch)) {
        return;
    }
    for (const ContentPtr& content : batch) {
        // A record whose data could not all be written (a full disk) is not stored.
        const auto paths = DataManager::sharedManager().saveDataOfContent(
            content->uuid(), content->pasteboardTypes(), content->dataArray());
        if (!paths) {
            continue;
        }
        content->setDataPathArray(*paths);
        DBManager::sharedManager()->insertPbContent(content, [](bool) {});
    }
}

void ViewController::showMainWindow()
{
    QB_ASSERT_MAIN_THREAD();
    miniWindowShowing_ = false;
    emit mainWindowRequested();
}

void ViewController::showMiniWindow()
{
    QB_ASSERT_MAIN_THREAD();
    miniWindowShowing_ = true;
    emit miniWindowRequested();
}

void ViewController::handleReopenWindow()
{
    if (miniWindowShowing_) {
        showMiniWindow();
    } else {
        showMainWindow();
    }
}
