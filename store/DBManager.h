#pragma once

#include "core/Observable.h"
#include "store/ContentList.h"
#include "store/HistoryModel.h"
#include "store/SettingsModel.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class AppChannel;
class FirstReload;
class KeepRecordsPass;
class Pasteboard;
class PBWatcher;
class SystemNotifier;
class Wormhole;

// The one owner of the captured records: rows of pb_items in "db.sqlite3", and six newest-first
// lists with their observable counts. The face of three parts: the history lists and their
// changes (HistoryModel), the application's end of the message channel to the widget
// (AppChannel), and the keep-records pass (KeepRecordsPass).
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

    // The process's store, created on the first call (main thread); it lives until
    // endSharedManager(), or to the end of the process.
    static DBManager* sharedManager();
    // Ends the work of the process's store, if there is one (close()): what was submitted is
    // done when it returns. The object stays until endSharedManager(). Main thread.
    static void closeSharedManager();
    // Destroys the process's store (after close()), before the application object goes.
    // Main thread; no later sharedManager() call is allowed.
    static void endSharedManager();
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
    ~DBManager() override; // close()

    // Ends the store's work and joins its threads: reloads and searches under way end (their
    // results go to nobody), the statements and messages already submitted go out, the data
    // files asked for are removed, the history is closed and the channel endpoint with it.
    // Afterwards statements fail, reloads and searches complete nothing, and nothing is heard.
    // Main thread.
    void close();

    // The six lists: created once and never replaced, so views may hold these very objects.
    const ContentList& recentItems() const { return model_->lists().recent; }
    const ContentList& markedItems() const { return model_->lists().marked; }
    const ContentList& textItems() const { return model_->lists().text; }
    const ContentList& imageItems() const { return model_->lists().image; }
    const ContentList& urlItems() const { return model_->lists().url; }
    const ContentList& fileItems() const { return model_->lists().file; }

    // Entries of each list at the last refresh; every refresh notifies, changed or not.
    Observable<qint64>& recentCount() { return model_->recentCount(); }
    Observable<qint64>& markedCount() { return model_->markedCount(); }
    Observable<qint64>& textCount() { return model_->textCount(); }
    Observable<qint64>& imageCount() { return model_->imageCount(); }
    Observable<qint64>& urlCount() { return model_->urlCount(); }
    Observable<qint64>& fileCount() { return model_->fileCount(); }

    // Absolute path of the database file; logged once, on the first read. Any thread.
    QString dbPath() const;
    Wormhole& wormhole();

    // Reads the whole history again on a background thread; the lists, the counts, then
    // `completion` and the recent summaries follow on the main thread. Any thread.
    void fetchAllItemsWithBlock(std::function<void()> completion);
    // Records (new objects) whose keyword holds `text` under LIKE, newest first, handed to
    // `completion` on the main thread. Any thread.
    void searchPbItems(const QString& text, std::function<void(ContentList)> completion);
    // The same search, its records made only as they are asked for (SearchResults): a
    // keystroke that matches most of the history makes records of the rows shown alone.
    void searchResults(const QString& text, std::function<void(SearchResultsPtr)> completion);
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
    // The newest records to the widget once the lists hold the records this thread has
    // inserted: "insert" messages that follow each other fast replace their file before the
    // widget reads it, so after a copy of several items it would miss some. Any thread.
    void passRecentItemsAfterInserts();
    void passMarkedItems();
    void passLaunchedMessage();
    void passTerminalMessage();
    // Returns once the data files of every record deleted so far are gone. Any thread.
    void finishRemovingFiles();

private:
    Environment environment_;
    mutable std::once_flag dbPathOnce_;
    std::unique_ptr<HistoryModel> model_;
    std::unique_ptr<KeepRecordsPass> keepRecords_;
    // Destroyed first, once the messages handed to it are out.
    std::unique_ptr<AppChannel> channel_;
};
