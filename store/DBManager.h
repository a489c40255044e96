#pragma once

#include "channel/ChannelPayload.h"
#include "platform/Observable.h"
#include "platform/SerialQueue.h"
#include "store/ContentList.h"
#include "store/DataFileRemover.h"
#include "store/HistoryLists.h"
#include "store/SettingsModel.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class FirstReload;
class HistoryDatabase;
class HistoryStatements;
class ListChangeQueue;
class Pasteboard;
class PBWatcher;
class SystemNotifier;
class Wormhole;

// The one owner of the captured records: rows of pb_items in "db.sqlite3", and six newest-first
// lists with their observable counts. Every statement runs on one serial database queue; the
// lists and counts change only on the main thread, in the order the statements ran. The store is
// also the application's end of the message channel to the widget: its messages leave from one
// queue of their own, in the order the lists changed, so no caller waits for a message file.
class DBManager : public QObject {
    Q_OBJECT

public:
    // What the store works with; tests pass their own.
    struct Environment {
        QString databasePath;
        QString templatePath; // copied to databasePath when that file is missing
        std::shared_ptr<SystemNotifier> notifier; // the channel endpoint announces through it
        std::shared_ptr<Pasteboard> pasteboard;   // where a widget's "copy" puts a record
        PBWatcher* watcher = nullptr;             // told to skip that copy
        std::function<SettingsModel()> settings;  // read at the start of each keep-records pass
        std::function<double()> now;              // seconds since 1970
        // The database at databasePath already opened and being read by `beginFirstReload`:
        // the store takes it over, and its lists are the store's first reload.
        std::shared_ptr<FirstReload> firstReload;
    };

    // The process's store, created on the first call (main thread) and never destroyed.
    static DBManager* sharedManager();
    // The data folder's database, the built-in template and the platform's services, and
    // the first reload that `beginFirstReload` began for that database.
    static Environment defaultEnvironment();
    // Opens the data folder's database and reads the whole history on a thread of their
    // own, so that the read runs beside the rest of the start; the store that sharedManager()
    // makes later takes over both. Only for the process that holds the data folder's lock (no
    // other process writes the file meanwhile). Main thread, before QApplication; the caller
    // keeps the answer until the store exists, and its end waits for the thread.
    static std::shared_ptr<FirstReload> beginFirstReload();

    explicit DBManager(Environment environment);
    ~DBManager() override;

    // The six lists: created once and never replaced, so views may hold these very objects.
    const ContentList& recentItems() const { return lists_.recent; }
    const ContentList& markedItems() const { return lists_.marked; }
    const ContentList& textItems() const { return lists_.text; }
    const ContentList& imageItems() const { return lists_.image; }
    const ContentList& urlItems() const { return lists_.url; }
    const ContentList& fileItems() const { return lists_.file; }

    // Entries of each list at the last refresh; every refresh notifies, changed or not.
    Observable<qint64>& recentCount() { return recentCount_; }
    Observable<qint64>& markedCount() { return markedCount_; }
    Observable<qint64>& textCount() { return textCount_; }
    Observable<qint64>& imageCount() { return imageCount_; }
    Observable<qint64>& urlCount() { return urlCount_; }
    Observable<qint64>& fileCount() { return fileCount_; }

    // Absolute path of the database file; logged once, on the first read. Any thread.
    QString dbPath() const;
    Wormhole& wormhole() { return *wormhole_; }

    // Reads the whole history again on a background thread; the lists, the counts, then
    // `completion` and the recent summaries follow on the main thread. Any thread.
    void fetchAllItemsWithBlock(std::function<void()> completion);
    // Records (new objects) whose keyword holds `text` under LIKE, newest first, handed to
    // `completion` on the main thread. Any thread.
    void searchPbItems(const QString& text, std::function<void(ContentList)> completion);
    // Adds a record. Refusals (no uuid, a uuid already stored, no date, no data) complete with
    // false at once on this thread; otherwise the completion follows on the main queue. Once
    // its row is written, the record lets go of its data and of a long keyword's tail. Any
    // thread: the capture road inserts from its own, so a large copy never holds the window.
    void insertPbContent(const ContentPtr& content, std::function<void(bool)> completion);
    // Deletes rows, list entries and data files of `contents` (a list of the caller's). Returns
    // at once: the statements run on the database queue in the order of the calls, the lists,
    // the counts and the completion follow on the main thread in one step, and the files go
    // on a thread of their own once the lists no longer hold the records.
    void deletePbContents(ContentList contents, std::function<void()> completion = {});
    // Stores the marked flags that the caller has set and keeps the marked list. A record whose
    // flag cannot be stored takes back its summary's flag (the one last stored, when the
    // summary was built before the caller set the flag) and is not announced.
    void updateFavorite(ContentList contents, std::function<void()> completion = {});
    // Sets the counts in the order image, text, file, URL, marked, recent. Main thread.
    void updateCounts();
    // The keep-records pass: deletes unmarked records (rows, then their data files) as the
    // settings say, without telling the lists or the widget; a reload follows in modes 0 and 1
    // unless terminating. A record whose row cannot be deleted keeps its files and is not
    // counted. The files go on a thread of their own; when terminating, the call returns once
    // they are gone. Main thread.
    void syncClearContents(bool terminating);

    // Channel messages, sent behind those already on their way. Main thread.
    void passRecentItems();
    void passMarkedItems();
    void passLaunchedMessage();
    void passTerminalMessage();
    // Returns once the data files of every record deleted so far are gone. Any thread.
    void finishRemovingFiles();

private:
    // Sets an unusable file aside and copies the template where no file is.
    static void createDatabase(const QString& path, const QString& templatePath);
    static std::shared_ptr<HistoryDatabase> openDatabase(const QString& path,
                                                         const QString& templatePath);
    // Every row of the history in lists; `atSnapshot` runs once, where the snapshot is taken
    // in the order of the statements. Empty lists when the read fails. Any thread.
    static HistoryLists readLists(const std::shared_ptr<HistoryDatabase>& database,
                                  const std::function<void()>& atSnapshot);
    // Puts a reload's lists in place and tells the views, then the widget. Main thread.
    static void applyReload(const QPointer<DBManager>& guard,
                            const std::shared_ptr<ListChangeQueue>& changes,
                            const HistoryLists& loaded,
                            const std::vector<std::function<void()>>& completions);
    // Takes over the database of the first reload and applies its lists when they come.
    void adoptFirstReload();
    void listenForWidget();
    void copyListener(const OptionalPayload& payload);
    // Runs `work` on the database queue while the caller waits; without a database it runs at
    // once on this thread with statements that all fail. A job that throws is logged.
    static void withStatements(const std::shared_ptr<HistoryDatabase>& database,
                               const std::function<void(HistoryStatements&)>& work);
    // Hands a message to the message queue; the caller does not wait for its file. Main thread.
    void sendMessage(OptionalPayload payload, const QString& identifier);
    // Sends a message once those before it have gone, and waits for it. Main thread.
    void sendMessageNow(const OptionalPayload& payload, const QString& identifier);

    Environment environment_;
    mutable std::once_flag dbPathOnce_;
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
    quint64 reloads_ = 0; // reload results applied so far (main thread)
    // A marked request answered before the first reload got an empty list; the first reload
    // answers it again (main thread).
    bool markedAnsweredUnloaded_ = false;
    HistoryLists lists_;
    Observable<qint64> recentCount_;
    Observable<qint64> markedCount_;
    Observable<qint64> textCount_;
    Observable<qint64> imageCount_;
    Observable<qint64> urlCount_;
    Observable<qint64> fileCount_;
    std::shared_ptr<Wormhole> wormhole_;
    DataFileRemover removals_;
    // Writes the widget's message files one after another; destroyed first, once the messages
    // handed to it are out.
    SerialQueue messages_;
};
