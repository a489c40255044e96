#include "store/DBManager.h"

#include "channel/PBContent_Extension.h"
#include "channel/Wormhole.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Pasteboard.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "resources/Resources.h"
#include "store/DataManager.h"
#include "store/FirstReload.h"
#include "store/HistoryDatabase.h"
#include "store/HistoryFileCheck.h"
#include "store/HistoryStatements.h"
#include "store/KeepRecordsPolicy.h"
#include "store/ListChangeQueue.h"
#include "store/PBContent.h"
#include "store/PBWatcher.h"
#include "store/SettingsManager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

namespace {

const QString kGroupIdentifier = QStringLiteral("QZ8K3T6WPM.wormhole");
const QString kDirectory = QStringLiteral("wormhole");
constexpr qsizetype kRecentSummaries = 20;

OptionalPayload emptyText()
{
    return ChannelPayload(QString());
}

// A copy of the record's summary as it is now: the message queue writes it while the main
// thread may change the record's own.
SummaryPtr summaryOf(const ContentPtr& content)
{
    return std::make_shared<PBContent_Extension>(*content->contentExtension());
}

OptionalPayload summariesOf(const ContentList& contents, qsizetype limit = -1)
{
    SummaryList summaries;
    const qsizetype count = limit < 0 ? contents.size() : qMin(limit, contents.size());
    summaries.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        summaries.append(summaryOf(contents[i]));
    }
    return ChannelPayload(summaries);
}

} // namespace

DBManager* DBManager::sharedManager()
{
    // Lives until the process ends: views hold its lists, and its queue serves to the last.
    static DBManager* const shared = new DBManager(defaultEnvironment());
    return shared;
}

namespace {

QString defaultDatabasePath()
{
    return Paths::dataFolder() + QStringLiteral("/db.sqlite3");
}

// The first reload begun for the shared store, until the store takes it.
std::weak_ptr<FirstReload>& pendingFirstReload()
{
    static std::weak_ptr<FirstReload> pending;
    return pending;
}

} // namespace

std::shared_ptr<FirstReload> DBManager::beginFirstReload()
{
    // Qt takes the first thread that uses it for the main thread: this one, not the reader.
    (void)QThread::currentThread();
    const QString path = defaultDatabasePath();
    auto first = std::make_shared<FirstReload>(
        path, [path] { return openDatabase(path, Resources::templateDatabasePath()); },
        &DBManager::readLists);
    pendingFirstReload() = first;
    return first;
}

DBManager::Environment DBManager::defaultEnvironment()
{
    Environment environment;
    environment.databasePath = defaultDatabasePath();
    environment.firstReload = std::exchange(pendingFirstReload(), {}).lock();
    environment.templatePath = Resources::templateDatabasePath();
    environment.notifier = Platform::notifier();
    environment.pasteboard = Platform::pasteboard();
    environment.watcher = &PBWatcher::sharedWatcher();
    environment.settings = [] { return SettingsManager::sharedManager()->model(); };
    environment.now = [] { return QDateTime::currentMSecsSinceEpoch() / 1000.0; };
    return environment;
}

DBManager::DBManager(Environment environment)
    : environment_(std::move(environment)), changes_(std::make_shared<ListChangeQueue>())
{
    QB_ASSERT_MAIN_THREAD();
    if (environment_.firstReload &&
        environment_.firstReload->databasePath() == environment_.databasePath) {
        adoptFirstReload();
    } else {
        database_ = openDatabase(dbPath(), environment_.templatePath);
    }
    environment_.firstReload.reset();
    wormhole_ = std::make_shared<Wormhole>(kGroupIdentifier, kDirectory, environment_.notifier);
    listenForWidget();
}

DBManager::~DBManager()
{
    // The statements already submitted end first; the message queue then sends what it holds.
    if (database_) {
        database_->sync([](HistoryStatements&) {});
    }
}

QString DBManager::dbPath() const
{
    std::call_once(dbPathOnce_, [this] {
        qCInfo(lcStore, "DB Path: %s", qUtf8Printable(environment_.databasePath));
    });
    return environment_.databasePath;
}

void DBManager::createDatabase(const QString& path, const QString& templatePath)
{
    // A file that cannot hold the history would drop every copy: it goes aside, kept for the
    // user, and recording starts again from the template.
    HistoryFileCheck::setAsideIfUnusable(path);
    if (QFileInfo::exists(path)) {
        return;
    }
    // A missing template or a failed write leaves no file; the connection then makes an empty one.
    QFile source(templatePath);
    if (templatePath.isEmpty() || !source.open(QIODevice::ReadOnly)) {
        return;
    }
    Paths::writeFileAtomically(path, source.readAll());
}

std::shared_ptr<HistoryDatabase> DBManager::openDatabase(const QString& path,
                                                         const QString& templatePath)
{
    createDatabase(path, templatePath);
    return HistoryDatabase::open(path);
}

void DBManager::adoptFirstReload()
{
    (void)dbPath();
    firstReload_ = environment_.firstReload;
    // Every statement of this store comes after the reload's snapshot, and every list change
    // lands on top of its lists.
    database_ = firstReload_->database();
    firstReloadWaiters_ = std::make_shared<FirstReloadWaiters>();
    const ListChangeQueue::PlacePtr place = changes_->reserve();
    firstReload_->whenRead([guard = QPointer<DBManager>(this), changes = changes_, place,
                            waiters = firstReloadWaiters_](HistoryLists loaded) {
        changes->fill(place, [guard, changes, loaded = std::move(loaded), waiters] {
            std::vector<std::function<void()>> completions;
            {
                const std::lock_guard lock(waiters->mutex);
                waiters->attaching = false;
                completions = std::move(waiters->completions);
            }
            applyReload(guard, changes, loaded, completions);
        });
    });
}

HistoryLists DBManager::readLists(const std::shared_ptr<HistoryDatabase>& database,
                                  const std::function<void()>& atSnapshot)
{
    HistoryLists loaded;
    bool taken = false;
    const auto snapshot = [&] {
        taken = true;
        atSnapshot();
    };
    try {
        if (database) {
            loaded = database->loadAllInOrder(snapshot).value_or(HistoryLists());
        }
    } catch (const std::exception& error) {
        qCWarning(lcStore, "the full reload failed: %s", error.what());
        loaded = HistoryLists();
    }
    if (!taken) {
        atSnapshot();
    }
    return loaded;
}

void DBManager::applyReload(const QPointer<DBManager>& guard,
                            const std::shared_ptr<ListChangeQueue>& changes,
                            const HistoryLists& loaded,
                            const std::vector<std::function<void()>>& completions)
{
    if (!guard) {
        return;
    }
    guard->lists_.replaceContents(loaded);
    ++guard->reloads_;
    guard->updateCounts();
    for (const std::function<void()>& completion : completions) {
        if (completion) {
            completion();
        }
    }
    // What waited for this result goes on first, so the widget hears the lists as they now
    // stand.
    changes->runReady();
    if (guard) {
        guard->passRecentItems();
    }
    if (guard && std::exchange(guard->markedAnsweredUnloaded_, false)) {
        guard->passMarkedItems();
    }
}

void DBManager::withStatements(const std::shared_ptr<HistoryDatabase>& database,
                               const std::function<void(HistoryStatements&)>& work)
{
    // A job that throws ends as a failed statement would, and never takes the process along.
    try {
        if (database) {
            database->sync(work);
            return;
        }
        HistoryStatements failing(nullptr);
        work(failing);
    } catch (const std::exception& error) {
        qCWarning(lcStore, "a database job failed: %s", error.what());
    }
}

void DBManager::fetchAllItemsWithBlock(std::function<void()> completion)
{
    // While the first reload is on its way with nothing written under it since its snapshot,
    // its lists are those of a reload begun now: what changed since lands on top of them.
    if (const std::shared_ptr<FirstReloadWaiters> waiters = firstReloadWaiters_) {
        const std::lock_guard lock(waiters->mutex);
        if (waiters->attaching) {
            waiters->completions.push_back(std::move(completion));
            return;
        }
    }
    QPointer<DBManager> guard(this);
    std::shared_ptr<HistoryDatabase> database = database_;
    std::shared_ptr<ListChangeQueue> changes = changes_;
    QThreadPool::globalInstance()->start(
        [guard, database, changes, completion = std::move(completion)] {
            // The rows are read beside the writer, from a snapshot taken in the order of the
            // statements; changes made after it wait for this result and then go on top of it.
            ListChangeQueue::PlacePtr place;
            HistoryLists loaded = readLists(database, [&] { place = changes->reserve(); });
            changes->fill(place, [guard, changes, loaded = std::move(loaded), completion] {
                applyReload(guard, changes, loaded, {completion});
            });
        });
}

void DBManager::searchPbItems(const QString& text, std::function<void(ContentList)> completion)
{
    QPointer<DBManager> guard(this);
    std::shared_ptr<HistoryDatabase> database = database_;
    QThreadPool::globalInstance()->start(
        [guard, database, text, completion = std::move(completion)] {
            ContentList results;
            try {
                if (database) {
                    results = database->search(text);
                } else {
                    results = HistoryStatements(nullptr).contentsMatching(text);
                }
            } catch (const std::exception& error) {
                qCWarning(lcStore, "a search failed: %s", error.what());
                results.clear();
            }
            MainQueue::async([guard, results = std::move(results), completion] {
                if (guard && completion) {
                    completion(results);
                }
            });
        });
}

void DBManager::insertPbContent(const ContentPtr& content, std::function<void(bool)> completion)
{
    if (!content || content->uuid().isEmpty()) {
        if (completion) {
            completion(false);
        }
        return;
    }
    // The checks and the statement run in one visit to the database queue, in their order;
    // a refusal completes here, before the call returns.
    bool refused = false;
    QPointer<DBManager> guard(this);
    withStatements(database_, [&](HistoryStatements& statements) {
        if (statements.containsUuid(content->uuid())) {
            refused = true; // the files at its paths are that row's
            return;
        }
        if (content->date() == 0) {
            refused = true;
            DataManager::sharedManager().deleteDataOfContent(content->dataPathArray(),
                                                             content->uuid());
            return;
        }
        if (!content->title()) {
            content->setTitle(QString());
        }
        if (!content->dataArray()) {
            refused = true;
            return;
        }
        const bool inserted = statements.insert(*content);
        if (inserted) {
            // With every representation on disk, the record reads them back when something asks.
            const auto paths = content->dataPathArray();
            if (paths && paths->size() == content->dataArray()->size()) {
                content->setDataArray(std::nullopt);
            }
            content->keepKeywordPrefix();
        } else {
            // No row will ever name these files.
            DataManager::sharedManager().deleteDataOfContent(content->dataPathArray(),
                                                             content->uuid());
        }
        changes_->post([guard, content, inserted, completion] {
            if (!guard) {
                return;
            }
            if (inserted) {
                guard->lists_.insertNew(content);
            }
            guard->updateCounts();
            // The widget hears only of records that are stored, in the order of the statements.
            if (inserted) {
                guard->sendMessage(ChannelPayload(summaryOf(content)), QStringLiteral("insert"));
            }
            if (completion) {
                completion(inserted);
            }
        });
    });
    if (refused && completion) {
        completion(false);
    }
}

void DBManager::deletePbContents(ContentList contents, std::function<void()> completion)
{
    QB_ASSERT_MAIN_THREAD();
    QPointer<DBManager> guard(this);
    std::shared_ptr<ListChangeQueue> changes = changes_;
    // The statements, the summaries and the sets of what goes are made on the database
    // queue: clearing a large history leaves the window only the lists' own change to make.
    auto job = [guard, changes, contents = std::move(contents),
                completion = std::move(completion)](HistoryStatements& statements) mutable {
        QStringList uuids;
        uuids.reserve(contents.size());
        for (const ContentPtr& content : contents) {
            uuids.append(content->uuid());
        }
        const QList<bool> deleted = statements.deleteUuids(uuids);
        ContentList gone;
        gone.reserve(contents.size());
        auto removed = std::make_shared<HistoryLists::Removal>();
        std::vector<DataFileRemover::Removal> files;
        files.reserve(std::size_t(contents.size()));
        for (qsizetype i = 0; i < contents.size(); ++i) {
            if (deleted.value(i)) {
                files.emplace_back(contents[i]->dataPathArray(), uuids[i]);
                gone.append(contents[i]);
                removed->add(contents[i].get(), uuids[i]);
            }
        }
        // Only what was deleted: a record whose row stays is still the widget's to show.
        SummaryList goneSummaries;
        goneSummaries.reserve(gone.size());
        for (const ContentPtr& content : gone) {
            goneSummaries.append(content->summaryCopy());
        }
        OptionalPayload summaries = ChannelPayload(std::move(goneSummaries));
        changes->post([guard, contents = std::move(contents), removed, files = std::move(files),
                       summaries = std::move(summaries),
                       completion = std::move(completion)]() mutable {
            if (guard) {
                // By uuid, not object only: a search result or a reload read before the row
                // went holds an object of its own for the same record, and no list may keep
                // a deleted one.
                guard->lists_.remove(*removed);
                guard->updateCounts();
                if (completion) {
                    completion();
                }
                guard->sendMessage(std::move(summaries), QStringLiteral("delete"));
                // No list shows these records any more, so nothing reads their files.
                guard->removals_.remove(std::move(files));
            }
            // The records themselves are freed away from the window.
            PBContent::releaseAway(std::move(contents));
        });
    };
    if (database_) {
        database_->async(std::move(job));
        return;
    }
    HistoryStatements failing(nullptr);
    job(failing);
}

void DBManager::updateFavorite(ContentList contents, std::function<void()> completion)
{
    QB_ASSERT_MAIN_THREAD();
    QPointer<DBManager> guard(this);
    const quint64 reloads = reloads_;
    withStatements(database_, [&](HistoryStatements& statements) {
        QList<bool> stored;
        stored.reserve(contents.size());
        for (const ContentPtr& content : contents) {
            stored.append(statements.setMarked(content->uuid(), content->marked()));
        }
        changes_->post([guard, contents, stored, reloads, completion = std::move(completion)] {
            if (!guard) {
                return;
            }
            const bool reloaded = guard->reloads_ != reloads;
            ContentList& marked = guard->lists_.marked;
            ContentList changed;
            for (qsizetype i = 0; i < contents.size(); ++i) {
                const ContentPtr& content = contents[i];
                if (!stored[i]) {
                    // The row keeps its flag, and so does the record: its summary holds the
                    // flag last stored.
                    content->setMarked(content->contentExtension()->marked);
                    continue;
                }
                changed.append(content);
                content->contentExtension()->marked = content->marked();
                // A reload read before the flag was stored holds an object of its own for the
                // row, with the old flag: that object is the one the lists now show.
                ContentPtr shown = content;
                if (reloaded) {
                    if (ContentPtr same = guard->lists_.findUuid(content->uuid())) {
                        same->setMarked(content->marked());
                        same->contentExtension()->marked = content->marked();
                        shown = std::move(same);
                    }
                }
                if (!shown->marked()) {
                    marked.removeOne(shown);
                } else if (!marked.contains(shown)) {
                    marked.prepend(shown);
                }
            }
            guard->updateCounts();
            if (completion) {
                completion();
            }
            // Only what was stored: the widget's Marked list follows the rows.
            guard->sendMessage(summariesOf(changed), QStringLiteral("mark"));
        });
    });
}

void DBManager::updateCounts()
{
    QB_ASSERT_MAIN_THREAD();
    imageCount_.set(lists_.image.size());
    textCount_.set(lists_.text.size());
    fileCount_.set(lists_.file.size());
    urlCount_.set(lists_.url.size());
    markedCount_.set(lists_.marked.size());
    recentCount_.set(lists_.recent.size());
}

void DBManager::syncClearContents(bool terminating)
{
    QB_ASSERT_MAIN_THREAD();
    // Its deletes reach the lists only through the reload that follows: a reload read before
    // them no longer answers for one asked after.
    if (firstReloadWaiters_) {
        const std::lock_guard lock(firstReloadWaiters_->mutex);
        firstReloadWaiters_->attaching = false;
    }
    const KeepRecordsPolicy policy(environment_.settings());
    const ContentList snapshot = lists_.recent;
    const ContentList doomed = policy.contentsToDelete(snapshot, terminating, environment_.now());
    int count = 0;
    std::vector<DataFileRemover::Removal> files;
    withStatements(database_, [&](HistoryStatements& statements) {
        QStringList uuids;
        uuids.reserve(doomed.size());
        for (const ContentPtr& content : doomed) {
            uuids.append(content->uuid());
        }
        const QList<bool> deleted = statements.deleteUuids(uuids);
        for (qsizetype i = 0; i < doomed.size(); ++i) {
            // A row that stays keeps its data files: without them it could not be shown or
            // copied back.
            if (deleted[i]) {
                files.emplace_back(doomed[i]->dataPathArray(), doomed[i]->uuid());
                ++count;
            }
        }
    });
    removals_.remove(std::move(files));
    if (terminating) {
        removals_.finish();
    }
    if (policy.reloadsAfterPass(terminating)) {
        QPointer<DBManager> guard(this);
        MainQueue::async([guard] {
            if (guard) {
                guard->fetchAllItemsWithBlock([] {});
            }
        });
    }
    qCInfo(lcStore, "delete data count: %d", count);
}

void DBManager::sendMessage(OptionalPayload payload, const QString& identifier)
{
    QB_ASSERT_MAIN_THREAD();
    messages_.async([wormhole = wormhole_, payload = std::move(payload), identifier] {
        wormhole->passMessageObject(payload, identifier);
    });
}

void DBManager::sendMessageNow(const OptionalPayload& payload, const QString& identifier)
{
    QB_ASSERT_MAIN_THREAD();
    messages_.sync([&] { wormhole_->passMessageObject(payload, identifier); });
}

void DBManager::passRecentItems()
{
    sendMessage(summariesOf(lists_.recent, kRecentSummaries),
                QStringLiteral("response.update.recent"));
}

void DBManager::passMarkedItems()
{
    sendMessage(summariesOf(lists_.marked), QStringLiteral("response.update.marked"));
}

void DBManager::passLaunchedMessage()
{
    sendMessageNow(emptyText(), QStringLiteral("app.launched"));
}

void DBManager::passTerminalMessage()
{
    // The process may end right after: everything still queued goes out before it.
    sendMessageNow(emptyText(), QStringLiteral("app.terminate"));
}

void DBManager::finishRemovingFiles()
{
    removals_.finish();
}

void DBManager::listenForWidget()
{
    // The panel asks for its lists the moment it hears of the launch: every listener is in
    // place before the launch is announced, or a question asked in between goes unheard.
    QPointer<DBManager> guard(this);
    wormhole_->listenForMessageWithIdentifier(QStringLiteral("app.isLaunched"),
                                              [guard](const OptionalPayload&) {
                                                  if (guard) {
                                                      guard->passLaunchedMessage();
                                                  }
                                              });
    wormhole_->listenForMessageWithIdentifier(QStringLiteral("request.update.recent"),
                                              [guard](const OptionalPayload&) {
                                                  if (guard) {
                                                      guard->passRecentItems();
                                                  }
                                              });
    wormhole_->listenForMessageWithIdentifier(
        QStringLiteral("request.update.marked"), [guard](const OptionalPayload&) {
            if (guard) {
                guard->markedAnsweredUnloaded_ |= guard->reloads_ == 0;
                guard->passMarkedItems();
            }
        });
    wormhole_->listenForMessageWithIdentifier(QStringLiteral("copy"),
                                              [guard](const OptionalPayload& payload) {
                                                  if (guard) {
                                                      guard->copyListener(payload);
                                                  }
                                              });
    if (auto* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            // A file of a record deleted just before the quit goes before the process does.
            finishRemovingFiles();
            passTerminalMessage();
        });
    }
    passLaunchedMessage();
}

void DBManager::copyListener(const OptionalPayload& payload)
{
    QB_ASSERT_MAIN_THREAD();
    const SummaryPtr* summary = payload ? std::get_if<SummaryPtr>(&*payload) : nullptr;
    if (!summary || !*summary || !(*summary)->uuid) {
        return;
    }
    const QString& uuid = *(*summary)->uuid;
    const auto found =
        std::find_if(lists_.recent.cbegin(), lists_.recent.cend(),
                     [&](const ContentPtr& content) { return content->uuid() == uuid; });
    if (found == lists_.recent.cend()) {
        return;
    }
    const ContentPtr content = *found;
    if (environment_.watcher) {
        environment_.watcher->setIgnoreNextCopy(true);
    }
    Pasteboard& pasteboard = *environment_.pasteboard;
    pasteboard.clearContents();
    const QStringList types = content->pasteboardTypes();
    const QList<QByteArray> data = content->dataArray().value_or(QList<QByteArray>());
    for (qsizetype i = 0; i < types.size() && i < data.size(); ++i) {
        pasteboard.setData(data[i], types[i]);
    }
}
