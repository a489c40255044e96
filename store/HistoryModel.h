#pragma once

#include "channel/ChannelPayload.h"
#include "core/Observable.h"
#include "store/ContentList.h"
#include "store/DataFileRemover.h"
#include "store/HistoryLists.h"
#include "store/SearchResults.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class FirstReload;
class HistoryDatabase;
class HistoryStatements;
class ListChangeQueue;

// The history lists and their changes: the rows of pb_items, six newest-first lists with their
// observable counts, and every statement that changes them. Every statement runs on one serial
// database queue; the lists and counts change only on the main thread, in the order the
// statements ran. What changed is told to `Listener` right where the lists took it.
class HistoryModel : public QObject {
    Q_OBJECT

public:
    // Told of each change once the lists and counts hold it (main thread).
    struct Listener {
        std::function<void(const ContentPtr&)> inserted;
        // The summaries of the records deleted, made on the database queue.
        std::function<void(OptionalPayload)> deleted;
        std::function<void(const ContentList&)> marked;
        // After a reload's lists are in place and what waited for them went on.
        std::function<void()> reloaded;
    };

    // Opens the database at `databasePath` (made from `templatePath` when missing), or takes
    // over the one `firstReload` opened for that path and applies its lists when they come.
    HistoryModel(const QString& databasePath, const QString& templatePath,
                 std::shared_ptr<FirstReload> firstReload, Listener listener);
    ~HistoryModel() override;

    // Sets an unusable file aside and copies the template where no file is, then opens it.
    static std::shared_ptr<HistoryDatabase> openDatabase(const QString& path,
                                                         const QString& templatePath);
    // Every row of the history in lists; `atSnapshot` runs once, where the snapshot is taken
    // in the order of the statements. Empty lists when the read fails. Any thread.
    static HistoryLists readLists(const std::shared_ptr<HistoryDatabase>& database,
                                  const std::function<void()>& atSnapshot);

    const HistoryLists& lists() const { return lists_; }
    Observable<qint64>& recentCount() { return recentCount_; }
    Observable<qint64>& markedCount() { return markedCount_; }
    Observable<qint64>& textCount() { return textCount_; }
    Observable<qint64>& imageCount() { return imageCount_; }
    Observable<qint64>& urlCount() { return urlCount_; }
    Observable<qint64>& fileCount() { return fileCount_; }
    // Reload results applied so far (main thread).
    quint64 reloads() const { return reloads_; }

    void fetchAllItemsWithBlock(std::function<void()> completion);
    void searchPbItems(const QString& text, std::function<void(ContentList)> completion);
    void searchResults(const QString& text, std::function<void(SearchResultsPtr)> completion);
    // Any thread: the capture road inserts from its own.
    void insertPbContent(const ContentPtr& content, std::function<void(bool)> completion);
    void deletePbContents(ContentList contents, std::function<void()> completion);
    void updateFavorite(ContentList contents, std::function<void()> completion);
    void updateCounts();
    // Runs `work` on the main thread behind every list change handed in so far, those of the
    // inserts this thread has made included. Any thread.
    void afterChanges(std::function<void()> work);

    // Deletes the rows of `uuids` while the caller waits, telling neither the lists nor the
    // listener; says for each uuid whether its row went. Main thread.
    QList<bool> deleteRowsQuietly(const QStringList& uuids);
    // Deletes that reach the lists only through a later reload: a reload read before them no
    // longer answers for one asked after.
    void stopAttachingFirstReload();
    DataFileRemover& removals() { return removals_; }
    // Returns once the statements submitted so far have run.
    void finishStatements();
    // Ends the work and joins the threads: reloads and searches under way end (their results
    // go to nobody), the first reload, the statements submitted and the data files asked for;
    // the history is closed. Afterwards statements fail and reloads and searches complete
    // nothing. Main thread.
    void close();

private:
    // Puts a reload's lists in place and tells the views, then the listener. Main thread.
    static void applyReload(const QPointer<HistoryModel>& guard,
                            const std::shared_ptr<ListChangeQueue>& changes,
                            const HistoryLists& loaded,
                            const std::vector<std::function<void()>>& completions);
    void adoptFirstReload(std::shared_ptr<FirstReload> firstReload);
    // Searches on a loader; `handOver` turns the results (empty when the search failed) into
    // the work that the main thread then runs, on the loader that searched: `early`, as soon as
    // the hits are known (their copies still coming), else once every copy is made.
    void search(const QString& text, bool early,
                std::function<std::function<void()>(SearchResultsPtr)> handOver);
    // Runs `work` on the database queue while the caller waits; without a database it runs at
    // once on this thread with statements that all fail. A job that throws is logged.
    static void withStatements(const std::shared_ptr<HistoryDatabase>& database,
                               const std::function<void(HistoryStatements&)>& work);

    Listener listener_;
    std::shared_ptr<HistoryDatabase> database_;
    // The completions of reloads asked for while the first reload begun before the store is
    // on its way; they are answered by it.
    struct FirstReloadWaiters {
        std::mutex mutex;
        bool attaching = true; // false once the lists are applied or a write has gone under them
        std::vector<std::function<void()>> completions;
    };
    std::shared_ptr<FirstReloadWaiters> firstReloadWaiters_;
    std::shared_ptr<FirstReload> firstReload_;
    // List changes on their way to the main thread, in the order of the statements.
    std::shared_ptr<ListChangeQueue> changes_;
    quint64 reloads_ = 0;
    HistoryLists lists_;
    Observable<qint64> recentCount_;
    Observable<qint64> markedCount_;
    Observable<qint64> textCount_;
    Observable<qint64> imageCount_;
    Observable<qint64> urlCount_;
    Observable<qint64> fileCount_;
    DataFileRemover removals_;
    // Runs the reloads and searches; joined by close().
    QThreadPool loaders_;
    std::atomic<bool> closed_{false};
};
