#include "store/HistoryModel.h"

#include "channel/PBContent_Extension.h"
#include "core/Log.h"
#include "core/MainQueue.h"
#include "platform/Paths.h"
#include "store/DataManager.h"
#include "store/FirstReload.h"
#include "store/HistoryDatabase.h"
#include "store/HistoryFileCheck.h"
#include "store/HistoryStatements.h"
#include "store/ListChangeQueue.h"
#include "store/PBContent.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <utility>

namespace {

// Sets an unusable file aside and copies the template where no file is.
void createDatabase(const QString& path, const QString& templatePath)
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

} // namespace

HistoryModel::HistoryModel(const QString& databasePath, const QString& templatePath,
                           std::shared_ptr<FirstReload> firstReload, Listener listener)
    : listener_(std::move(listener)), changes_(std::make_shared<ListChangeQueue>())
{
    QB_ASSERT_MAIN_THREAD();
    loaders_.setObjectName(QStringLiteral("qb-store-load"));
    if (firstReload && firstReload->databasePath() == databasePath) {
        adoptFirstReload(std::move(firstReload));
    } else {
        database_ = openDatabase(databasePath, templatePath);
    }
}

HistoryModel::~HistoryModel()
{
    close();
}

void HistoryModel::close()
{
    if (closed_.exchange(true)) {
        return;
    }
    // Reads first: they hold the database, and their results find the model closed. Those
    // not begun are dropped, those under way stop at their next step.
    loaders_.clear();
    if (database_) {
        database_->stopReads();
    }
    loaders_.waitForDone();
    if (firstReload_) {
        firstReload_->wait();
        firstReload_.reset();
    }
    // The statements submitted end, the connections close, the database's threads are joined.
    if (database_) {
        database_->close();
        database_.reset();
    }
    removals_.close();
}

void HistoryModel::finishStatements()
{
    if (database_) {
        database_->sync([](HistoryStatements&) {});
    }
}

std::shared_ptr<HistoryDatabase> HistoryModel::openDatabase(const QString& path,
                                                            const QString& templatePath)
{
    createDatabase(path, templatePath);
    return HistoryDatabase::open(path);
}

void HistoryModel::adoptFirstReload(std::shared_ptr<FirstReload> firstReload)
{
    firstReload_ = std::move(firstReload);
    // Every statement of this store comes after the reload's snapshot, and every list change
    // lands on top of its lists.
    database_ = firstReload_->database();
    firstReloadWaiters_ = std::make_shared<FirstReloadWaiters>();
    const ListChangeQueue::PlacePtr place = changes_->reserve();
    firstReload_->whenRead([guard = QPointer<HistoryModel>(this), changes = changes_, place,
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

HistoryLists HistoryModel::readLists(const std::shared_ptr<HistoryDatabase>& database,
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
        if (!database->readsStopped()) {
            qCWarning(lcStore, "the full reload failed: %s", error.what());
        }
        loaded = HistoryLists();
    }
    if (!taken) {
        atSnapshot();
    }
    return loaded;
}

void HistoryModel::applyReload(const QPointer<HistoryModel>& guard,
                               const std::shared_ptr<ListChangeQueue>& changes,
                               const HistoryLists& loaded,
                               const std::vector<std::function<void()>>& completions)
{
    // A reload cut short by the close holds nothing.
    if (!guard || guard->closed_) {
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
    if (guard && guard->listener_.reloaded) {
        guard->listener_.reloaded();
    }
}

void HistoryModel::withStatements(const std::shared_ptr<HistoryDatabase>& database,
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

void HistoryModel::fetchAllItemsWithBlock(std::function<void()> completion)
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
    if (closed_) {
        return;
    }
    QPointer<HistoryModel> guard(this);
    std::shared_ptr<HistoryDatabase> database = database_;
    std::shared_ptr<ListChangeQueue> changes = changes_;
    loaders_.start([guard, database, changes, completion = std::move(completion)] {
        // The rows are read beside the writer, from a snapshot taken in the order of the
        // statements; changes made after it wait for this result and then go on top of it.
        ListChangeQueue::PlacePtr place;
        HistoryLists loaded = readLists(database, [&] { place = changes->reserve(); });
        changes->fill(place, [guard, changes, loaded = std::move(loaded), completion] {
            applyReload(guard, changes, loaded, {completion});
        });
    });
}

void HistoryModel::searchPbItems(const QString& text, std::function<void(ContentList)> completion)
{
    // Every record made on the loader, once every copy has come.
    search(text, false, [completion = std::move(completion)](const SearchResultsPtr& results) {
        return [contents = results->all(), completion] {
            if (completion) {
                completion(contents);
            }
        };
    });
}

void HistoryModel::searchResults(const QString& text,
                                 std::function<void(SearchResultsPtr)> completion)
{
    search(text, true, [completion = std::move(completion)](SearchResultsPtr results) {
        return [results = std::move(results), completion]() mutable {
            if (completion) {
                completion(std::move(results));
            } else {
                SearchResults::releaseAway(std::move(results));
            }
        };
    });
}

void HistoryModel::search(const QString& text, bool early,
                          std::function<std::function<void()>(SearchResultsPtr)> handOver)
{
    if (closed_) {
        return;
    }
    QPointer<HistoryModel> guard(this);
    std::shared_ptr<HistoryDatabase> database = database_;
    loaders_.start([guard, database, text, early, handOver = std::move(handOver)] {
        bool handed = false;
        const auto handOverOnce = [&](SearchResultsPtr results) {
            if (std::exchange(handed, true)) {
                return;
            }
            if (database && database->readsStopped()) {
                qCDebug(lcStore, "a search ended by the close");
                return;
            }
            if (!results) {
                results = std::make_shared<SearchResults>();
            }
            qCDebug(lcStore, "search: %lld records", static_cast<long long>(results->size()));
            std::function<void()> completion = handOver(std::move(results));
            MainQueue::async([guard, completion = std::move(completion)] {
                if (guard && !guard->closed_) {
                    completion();
                }
            });
        };
        SearchResultsPtr results;
        try {
            if (database) {
                results = early ? database->search(text, handOverOnce) : database->search(text);
            } else {
                results = HistoryStatements(nullptr).resultsMatching(text);
            }
        } catch (const std::exception& error) {
            if (!database || !database->readsStopped()) {
                qCWarning(lcStore, "a search failed: %s", error.what());
            }
            results.reset();
        }
        handOverOnce(std::move(results));
    });
}

void HistoryModel::insertPbContent(const ContentPtr& content, std::function<void(bool)> completion)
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
    QPointer<HistoryModel> guard(this);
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
            if (inserted && guard->listener_.inserted) {
                guard->listener_.inserted(content);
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

void HistoryModel::deletePbContents(ContentList contents, std::function<void()> completion)
{
    QB_ASSERT_MAIN_THREAD();
    QPointer<HistoryModel> guard(this);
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
                if (guard->listener_.deleted) {
                    guard->listener_.deleted(std::move(summaries));
                }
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

void HistoryModel::updateFavorite(ContentList contents, std::function<void()> completion)
{
    QB_ASSERT_MAIN_THREAD();
    QPointer<HistoryModel> guard(this);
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
            if (guard->listener_.marked) {
                guard->listener_.marked(changed);
            }
        });
    });
}

void HistoryModel::afterChanges(std::function<void()> work)
{
    QPointer<HistoryModel> guard(this);
    changes_->post([guard, work = std::move(work)] {
        if (guard && work) {
            work();
        }
    });
}

void HistoryModel::updateCounts()
{
    QB_ASSERT_MAIN_THREAD();
    imageCount_.set(lists_.image.size());
    textCount_.set(lists_.text.size());
    fileCount_.set(lists_.file.size());
    urlCount_.set(lists_.url.size());
    markedCount_.set(lists_.marked.size());
    recentCount_.set(lists_.recent.size());
}

void HistoryModel::stopAttachingFirstReload()
{
    QB_ASSERT_MAIN_THREAD();
    if (firstReloadWaiters_) {
        const std::lock_guard lock(firstReloadWaiters_->mutex);
        firstReloadWaiters_->attaching = false;
    }
}

QList<bool> HistoryModel::deleteRowsQuietly(const QStringList& uuids)
{
    QB_ASSERT_MAIN_THREAD();
    QList<bool> deleted(uuids.size(), false);
    withStatements(database_,
                   [&](HistoryStatements& statements) { deleted = statements.deleteUuids(uuids); });
    return deleted;
}
