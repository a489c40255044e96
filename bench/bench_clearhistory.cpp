// Clearing a large history, as the Recents page's "delete all" does: 100,000 records of realistic
// size, each with its data files on disk, deleted in one call. Prints how long the call holds
// the main thread, the longest stretch in which the main thread's event loop did not turn (the
// window's frozen time) from the call until the last data file is gone, and when the lists were
// empty and the files gone; next to the yardstick from the same run, a plain loop unlinking as
// many files of the same size. Offscreen, no bus:
//   build/bench/bench_clearhistory [records]   (default 100000)
#include "bench/common/HistorySeed.h"
#include "store/DBManager.h"
#include "store/DataManager.h"
#include "tests/fakes/FakeStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// Writes a small file at every data path the rows name; answers how many.
int writeDataFiles(const QString& dbPath)
{
    SQLite::Database db(QFile::encodeName(dbPath).toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement query(db, "SELECT data FROM pb_items WHERE data IS NOT NULL");
    int written = 0;
    while (query.executeStep()) {
        const QString paths = QString::fromStdString(query.getColumn(0).getString());
        for (const QString& path : paths.split(QLatin1Char('|'))) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly) && file.write("copied bytes\n") > 0) {
                ++written;
            }
        }
    }
    return written;
}

// Whether the folder holds any entry: stops at the first one.
bool holdsAnything(const QByteArray& folder)
{
    DIR* entries = ::opendir(folder.constData());
    if (!entries) {
        return false;
    }
    bool any = false;
    while (const dirent* entry = ::readdir(entries)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            any = true;
            break;
        }
    }
    ::closedir(entries);
    return any;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data-home")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", home.filePath(QStringLiteral("runtime")).toLocal8Bit());
    QDir().mkpath(home.filePath(QStringLiteral("runtime")));
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("quillbox.*.info=false"));
    const int records = argc > 1 ? std::atoi(argv[1]) : 100000;

    double load[1] = {0};
    if (getloadavg(load, 1) == 1) {
        std::printf("load average (1 min) at start: %.2f on %d cores\n", load[0],
                    QThread::idealThreadCount());
    }

    const QString dataFolder = DataManager::sharedManager().savePath();
    DBManager store(FakeStore::environment(home.filePath(QStringLiteral("db.sqlite3")), 2e9));
    HistorySeed::fill(store.dbPath(), dataFolder, records);
    const int files = writeDataFiles(store.dbPath());

    // The yardstick: as many files of the same size, unlinked in a plain loop.
    const QString plainFolder = home.filePath(QStringLiteral("plain"));
    QDir().mkpath(plainFolder);
    QList<QByteArray> plainPaths;
    for (int i = 0; i < files; ++i) {
        plainPaths.append(QFile::encodeName(plainFolder + QStringLiteral("/%1.txt").arg(i)));
        QFile file(QString::fromLocal8Bit(plainPaths.last()));
        (void)file.open(QIODevice::WriteOnly);
        file.write("copied bytes\n");
    }
    QElapsedTimer clock;
    clock.start();
    for (const QByteArray& path : plainPaths) {
        ::unlink(path.constData());
    }
    const qint64 plainMs = clock.elapsed();

    bool loaded = false;
    store.fetchAllItemsWithBlock([&] { loaded = true; });
    while (!loaded) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    std::printf("%lld records, %d data files\n", static_cast<long long>(store.recentItems().size()),
                files);

    // The main thread's event loop turns whenever nothing holds it: a zero timer measures the
    // gaps between its turns.
    QElapsedTimer turns;
    qint64 lastTurn = 0;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = turns.nsecsElapsed();
        longestGap = std::max(longestGap, now - lastTurn);
        lastTurn = now;
    });

    qint64 listsEmptyMs = -1;
    clock.restart();
    turns.start();
    ticker.start();
    store.deletePbContents(ContentList(store.recentItems()),
                           [&] { listsEmptyMs = clock.elapsed(); });
    const qint64 callMs = clock.elapsed();
    longestGap = std::max(longestGap, turns.nsecsElapsed() - lastTurn);
    lastTurn = turns.nsecsElapsed();
    // Watched from a thread of its own, so that the watching never holds the main thread.
    std::atomic<qint64> filesGoneMs = -1;
    std::thread watcher([&] {
        const QByteArray folder = QFile::encodeName(dataFolder);
        while (holdsAnything(folder)) {
            QThread::msleep(2);
        }
        filesGoneMs = clock.elapsed();
    });
    while (listsEmptyMs < 0 || filesGoneMs < 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    ticker.stop();
    watcher.join();
    std::printf("the call holds the main thread %lld ms; lists empty after %lld ms, data files "
                "gone after %lld ms\n",
                static_cast<long long>(callMs), static_cast<long long>(listsEmptyMs),
                static_cast<long long>(filesGoneMs.load()));
    std::printf("longest stretch without an event-loop turn: %.1f ms; yardstick: %d files "
                "unlinked in a plain loop in %lld ms\n",
                longestGap / 1e6, files, static_cast<long long>(plainMs));
    return 0;
}
