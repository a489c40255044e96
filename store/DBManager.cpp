/*
 * Owns the process's store singleton and wires its three parts together. The constructor builds
 * the HistoryModel with a change listener, then the KeepRecordsPass, then the AppChannel, and most
 * public methods forward to one of these. The listener reaches the channel through a shared
 * QPointer slot that is filled only after the channel exists, so changes reported before then go
 * nowhere. beginFirstReload() can start opening and reading the database before any store exists.
 * defaultEnvironment() takes that pending reload once, and the store adopts it. close() finishes
 * the model before the channel.
 */
#include "store/DBManager.h"

#include "core/Log.h"
#include "core/MainQueue.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "resources/Resources.h"
#include "store/AppChannel.h"
#include "store/FirstReload.h"
#include "store/KeepRecordsPass.h"
#include "store/PBWatcher.h"
#include "store/SettingsManager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QThread>

namespace {

// Never destroyed by itself: without endSharedManager() (tests) the store lives to the end.
std::unique_ptr<DBManager>& sharedSlot()
{
    // The slot is heap-allocated and never freed. Static destruction at exit never runs the
    // store's destructor; only endSharedManager() does.
    static auto* const slot = new std::unique_ptr<DBManager>;
    return *slot;
}

bool& sharedEnded()
{
    static bool ended = false;
    return ended;
}

} // namespace

DBManager* DBManager::sharedManager()
{
    std::unique_ptr<DBManager>& slot = sharedSlot();
    if (!slot) {
        // Catches any attempt to recreate the store after endSharedManager().
        Q_ASSERT(!sharedEnded());
        slot = std::make_unique<DBManager>(defaultEnvironment());
    }
    return slot.get();
}

void DBManager::closeSharedManager()
{
    QB_ASSERT_MAIN_THREAD();
    // Closes the store without destroying it, and does nothing when no store was made.
    if (DBManager* store = sharedSlot().get()) {
        store->close();
    }
}

void DBManager::endSharedManager()
{
    QB_ASSERT_MAIN_THREAD();
    // The flag is set before the reset, whose destructor runs close().
    sharedEnded() = true;
    sharedSlot().reset();
}

namespace {

QString defaultDatabasePath()
{
    return Paths::dataFolder() + QStringLiteral("/db.sqlite3");
}

// The first reload begun for the shared store, until the store takes it.
std::weak_ptr<FirstReload>& pendingFirstReload()
{
    // A weak reference, so the store does not keep the reload alive. If the caller dropped its
    // reference before the store was made, lock() returns null and the environment carries no
    // first reload.
    static std::weak_ptr<FirstReload> pending;
    return pending;
}

} // namespace

std::shared_ptr<FirstReload> DBManager::beginFirstReload()
{
    // Qt takes the first thread that uses it for the main thread: this one, not the reader.
    (void)QThread::currentThread();
    const QString path = defaultDatabasePath();
    // The reload gets the path, an opener that copies the template when needed, and the model's
    // list reader.
    auto first = std::make_shared<FirstReload>(
        path,
        [path] { return HistoryModel::openDatabase(path, Resources::templateDatabasePath()); },
        &HistoryModel::readLists);
    pendingFirstReload() = first;
    return first;
}

DBManager::Environment DBManager::defaultEnvironment()
{
    Environment environment;
    environment.databasePath = defaultDatabasePath();
    // exchange empties the pending slot, so only the first environment built adopts the reload.
    environment.firstReload = std::exchange(pendingFirstReload(), {}).lock();
    environment.templatePath = Resources::templateDatabasePath();
    environment.notifier = Platform::notifier();
    environment.pasteboard = Platform::pasteboard();
    environment.watcher = &PBWatcher::sharedWatcher();
    environment.settings = [] { return SettingsManager::sharedManager()->model(); };
    // Milliseconds divided by 1000 give seconds with a fraction: 1500 ms becomes 1.5.
    environment.now = [] { return QDateTime::currentMSecsSinceEpoch() / 1000.0; };
    return environment;
}

DBManager::DBManager(Environment environment) : environment_(std::move(environment))
{
    QB_ASSERT_MAIN_THREAD();
    // The channel is made once the database is open; it hears of every change the lists take.
    auto channel = std::make_shared<QPointer<AppChannel>>();
    HistoryModel::Listener listener;
    listener.inserted = [channel](const ContentPtr& content) {
        if (*channel) {
            (*channel)->inserted(content);
        }
    };
    listener.deleted = [channel](OptionalPayload summaries) {
        if (*channel) {
            (*channel)->deleted(std::move(summaries));
        }
    };
    listener.marked = [channel](const ContentList& contents) {
        if (*channel) {
            (*channel)->marked(contents);
        }
    };
    listener.reloaded = [channel] {
        if (*channel) {
            (*channel)->reloaded();
        }
    };
    (void)dbPath();
    model_ =
        std::make_unique<HistoryModel>(environment_.databasePath, environment_.templatePath,
                                       std::move(environment_.firstReload), std::move(listener));
    // Whether or not the model took ownership, the environment keeps no reference to the first
    // reload afterwards.
    environment_.firstReload.reset();
    keepRecords_ =
        std::make_unique<KeepRecordsPass>(*model_, environment_.settings, environment_.now);
    // Made after the model, whose lists it reads. Only then is the listener's slot filled.
    channel_ = std::make_unique<AppChannel>(*model_, environment_.notifier, environment_.pasteboard,
                                            environment_.watcher);
    *channel = channel_.get();
}

DBManager::~DBManager()
{
    // Closing here means a destroyed store has finished its submitted statements and messages.
    close();
}

void DBManager::close()
{
    // The history first: the messages of its last changes are then on the endpoint's writer,
    // which sends them before it closes.
    model_->close();
    // Closed after the model, so the model's last change messages are already queued on the
    // endpoint.
    channel_->close();
}

QString DBManager::dbPath() const
{
    // call_once makes the path log appear exactly once, even when several threads ask at the same
    // time.
    std::call_once(dbPathOnce_, [this] {
        qCInfo(lcStore, "DB Path: %s", qUtf8Printable(environment_.databasePath));
    });
    return environment_.databasePath;
}

Wormhole& DBManager::wormhole()
{
    return channel_->wormhole();
}

void DBManager::fetchAllItemsWithBlock(std::function<void()> completion)
{
    model_->fetchAllItemsWithBlock(std::move(completion));
}

void DBManager::searchPbItems(const QString& text, std::function<void(ContentList)> completion)
{
    model_->searchPbItems(text, std::move(completion));
}

void DBManager::searchResults(const QString& text, std::function<void(SearchResultsPtr)> completion)
{
    model_->searchResults(text, std::move(completion));
}

void DBManager::insertPbContent(const ContentPtr& content, std::function<void(bool)> completion)
{
    model_->insertPbContent(content, std::move(completion));
}

void DBManager::deletePbContents(ContentList contents, std::function<void()> completion)
{
    model_->deletePbContents(std::move(contents), std::move(completion));
}

void DBManager::updateFavorite(ContentList contents, std::function<void()> completion)
{
    model_->updateFavorite(std::move(contents), std::move(completion));
}

void DBManager::updateCounts()
{
    model_->updateCounts();
}

void DBManager::syncClearContents(bool terminating)
{
    keepRecords_->run(terminating);
}

void DBManager::passRecentItems()
{
    channel_->passRecentItems();
}

void DBManager::passRecentItemsAfterInserts()
{
    // Deferred through the model, so the summaries are sent only after the inserts queued before
    // this call have reached the lists.
    model_->afterChanges([this] { passRecentItems(); });
}

void DBManager::passMarkedItems()
{
    channel_->passMarkedItems();
}

void DBManager::passLaunchedMessage()
{
    channel_->passLaunchedMessage();
}

void DBManager::passTerminalMessage()
{
    channel_->passTerminalMessage();
}

void DBManager::finishRemovingFiles()
{
    // Blocks until the model's file removals have run.
    model_->removals().finish();
}
