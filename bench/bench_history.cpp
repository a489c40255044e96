// Figures for the history store on a history of 100,000 records of realistic size, in a real
// database file: full reload, search, the main thread's wait for one insert, and the resident
// memory per loaded record beyond the keyword text.
#include "bench/common/HistorySeed.h"
#include "platform/PasteboardTypes.h"
#include "store/DBManager.h"
#include "store/HistoryDatabase.h"
#include "store/HistoryStatements.h"
#include "store/PBContent.h"
#include "tests/fakes/FakeStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kRecords = 100000;
constexpr int kInserts = 1000;
constexpr int kPacedInserts = 300;
constexpr int kPaceMs = 20;
constexpr int kRounds = 5;
constexpr int kReloadsWithInserts = 10;
constexpr int kPaceDuringReloadMs = 5;

const QStringList kApps = {QStringLiteral("org.mozilla.firefox"), QStringLiteral("code"),
                           QStringLiteral("org.kde.konsole"), QStringLiteral("thunderbird")};

qint64 residentBytes()
{
    malloc_trim(0);
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

double milliseconds(qint64 nanoseconds)
{
    return nanoseconds / 1e6;
}

double percentile(std::vector<qint64> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * (values.size() - 1) + 0.5);
    return milliseconds(values[index]);
}

template <typename Done> void waitFor(Done done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("quillbox.*.info=false"));

    DBManager store(FakeStore::environment(home.filePath(QStringLiteral("db.sqlite3")), 2e9));

    double load[1] = {0};
    if (getloadavg(load, 1) == 1) {
        std::printf("load average (1 min) at start: %.2f on %d cores\n", load[0],
                    QThread::idealThreadCount());
    }
    std::printf("filling %d records...\n", kRecords);
    const qint64 keywordChars =
        HistorySeed::fill(store.dbPath(), home.filePath(QStringLiteral("data")), kRecords)
            .keywordChars;
    std::printf("database file: %.1f MB\n",
                QFile(store.dbPath()).size() / 1e6 + QFile(store.dbPath() + "-wal").size() / 1e6);

    // The part of a reload spent on the database queue: rows to records.
    {
        const auto database = HistoryDatabase::open(store.dbPath());
        std::vector<qint64> reads;
        for (int round = 0; round < kRounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            database->sync([](HistoryStatements& statements) { (void)statements.allContents(); });
            reads.push_back(timer.nsecsElapsed());
        }
        std::printf("rows to records alone: median %.1f ms\n", percentile(reads, 0.5));
    }

    // Full reload to lists ready (the completion runs after the lists and counts are set).
    std::vector<qint64> reloads;
    qint64 residentBefore = 0;
    qint64 residentAfter = 0;
    for (int round = 0; round < kRounds; ++round) {
        if (round == 0) {
            residentBefore = residentBytes();
        }
        QElapsedTimer timer;
        timer.start();
        bool done = false;
        store.fetchAllItemsWithBlock([&] { done = true; });
        waitFor([&] { return done; });
        reloads.push_back(timer.nsecsElapsed());
        if (round == 0) {
            residentAfter = residentBytes();
        }
    }
    const qsizetype loaded = store.recentItems().size();
    std::printf("full reload (%lld records): median %.1f ms, best %.1f ms\n",
                static_cast<long long>(loaded), percentile(reloads, 0.5), percentile(reloads, 0.0));

    // Keyword text held by the loaded records: UTF-16, two bytes a character.
    const double perRecord =
        static_cast<double>(residentAfter - residentBefore - keywordChars * 2) / loaded;
    std::printf("resident memory of the loaded history: %.1f MB, %.0f B per record beyond the "
                "keyword text (%.1f MB of keyword text)\n",
                (residentAfter - residentBefore) / 1e6, perRecord, keywordChars * 2 / 1e6);

    // A rare word (hundreds of hits) and a common one (a quarter of the records).
    const int searchRounds = qEnvironmentVariableIntValue("QUILLBOX_BENCH_SEARCH_ROUNDS");
    for (const QString& needle :
         {QString::fromLatin1(HistorySeed::kNeedle), QStringLiteral("report")}) {
        std::vector<qint64> searches;
        qsizetype hits = 0;
        for (int round = 0; round < (searchRounds > 0 ? searchRounds : kRounds * 2); ++round) {
            QElapsedTimer timer;
            timer.start();
            bool done = false;
            store.searchPbItems(needle, [&](ContentList results) {
                hits = results.size();
                done = true;
            });
            waitFor([&] { return done; });
            searches.push_back(timer.nsecsElapsed());
        }
        std::printf("search \"%s\" (%lld hits): median %.1f ms, worst %.1f ms\n",
                    qPrintable(needle), static_cast<long long>(hits), percentile(searches, 0.5),
                    percentile(searches, 1.0));
    }
    if (searchRounds > 0) {
        return 0; // searches alone (for a profile)
    }

    // The main thread waits for the existence check and the insert statement: back to back
    // (a copy of many items at once; each insert also waits behind the previous one's message),
    // and paced like captures, which the watcher makes at most every 0.1 s.
    int serial = 0;
    const auto newRecord = [&](int i) {
        ContentPtr content = PBTextContent::createInstance();
        content->setPasteboardTypes({PasteboardTypes::String});
        const QString text =
            QStringLiteral("inserted record %1 with some text to search").arg(serial++);
        content->setDataArray(QList<QByteArray>{text.toUtf8()});
        content->setKeyword(text);
        content->setApp(kApps[i % kApps.size()]);
        content->setDataPathArray(QStringList{home.filePath(content->uuid() + ".txt")});
        return content;
    };
    const auto measureInserts = [&](int count, int pauseMs) {
        std::vector<qint64> waits;
        int completed = 0;
        for (int i = 0; i < count; ++i) {
            ContentPtr content = newRecord(i);
            QElapsedTimer timer;
            timer.start();
            store.insertPbContent(content, [&](bool) { ++completed; });
            waits.push_back(timer.nsecsElapsed());
            QCoreApplication::processEvents();
            if (pauseMs > 0) {
                QThread::msleep(pauseMs);
            }
        }
        waitFor([&] { return completed == count; });
        return waits;
    };
    const std::vector<qint64> burst = measureInserts(kInserts, 0);
    std::printf("main-thread wait for one insert, back to back (%d): median %.3f ms, p99 %.3f ms\n",
                kInserts, percentile(burst, 0.5), percentile(burst, 0.99));
    const std::vector<qint64> paced = measureInserts(kPacedInserts, kPaceMs);
    std::printf("main-thread wait for one insert, %d ms apart (%d): median %.3f ms, p99 %.3f ms\n",
                kPaceMs, kPacedInserts, percentile(paced, 0.5), percentile(paced, 0.99));

    // Inserts while a full reload runs (a copy made just after start, or after a keep-records
    // pass): the main thread must not wait behind the reload.
    std::vector<qint64> duringReload;
    int completedDuring = 0;
    int madeDuring = 0;
    bool misplaced = false;
    for (int round = 0; round < kReloadsWithInserts; ++round) {
        bool done = false;
        store.fetchAllItemsWithBlock([&] { done = true; });
        ContentPtr last;
        while (!done) {
            last = newRecord(madeDuring++);
            QElapsedTimer timer;
            timer.start();
            store.insertPbContent(last, [&](bool) { ++completedDuring; });
            duringReload.push_back(timer.nsecsElapsed());
            QCoreApplication::processEvents();
            QThread::msleep(kPaceDuringReloadMs);
            QCoreApplication::processEvents();
        }
        waitFor([&] { return completedDuring == madeDuring; });
        misplaced = misplaced || (last && store.recentItems().first() != last);
    }
    std::printf("main-thread wait for one insert during a full reload (%d in %d reloads): median "
                "%.3f ms, p99 %.3f ms, worst %.3f ms; lists %s\n",
                madeDuring, kReloadsWithInserts, percentile(duringReload, 0.5),
                percentile(duringReload, 0.99), percentile(duringReload, 1.0),
                misplaced ? "WRONG (last insert not first)" : "right (last insert first)");
    return 0;
}
