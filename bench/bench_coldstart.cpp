// Cold start of the real `quillbox` executable on a history of 100,000 records of realistic
// size: from exec to the lists being ready and "response.update.recent" written, next to the
// sqlite3 shell reading and printing the same rows newest first in the same run; and the
// resident memory of the process during and after that first reload.
//
//   scripts/isolated-session --display build/bench/bench_coldstart [runs]
// Without a display it runs quillbox on the offscreen platform.
#include "bench/common/FreshProcess.h"
#include "bench/common/HistorySeed.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kRecords = 100000;
constexpr int kDefaultRuns = 10;
constexpr int kTimeoutMs = 30000;
constexpr int kSettleMs = 500;
const char* const kResponse = "response.update.recent.archive";
const char* const kFullRead = "SELECT uuid, date, title, type, pb_type, data, app, marked, "
                              "keyword FROM pb_items ORDER BY date DESC";

struct Figures {
    double startMs = 0;    // exec to the recent summaries written
    qint64 peakKb = 0;     // VmHWM when they are written
    qint64 residentKb = 0; // VmRSS a moment later
};

// Milliseconds the sqlite3 shell takes to read and print every row, newest first.
double shellRead(const BenchHome& home)
{
    return FreshProcess::timedRun({"sqlite3", home.dbPath().toStdString(), kFullRead});
}

std::optional<Figures> coldStart(const BenchHome& home, const std::string& executable)
{
    QFile::remove(home.channel() + QLatin1Char('/') + QLatin1String(kResponse));
    FreshProcess::FileWatch watch(home.channel());
    const std::vector<std::string> environment = home.environment();
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = FreshProcess::spawn({executable}, environment);
    std::optional<Figures> figures;
    if (pid > 0 && watch.waitFor(kResponse, kTimeoutMs)) {
        figures = Figures{timer.nsecsElapsed() / 1e6, FreshProcess::statusKb(pid, "VmHWM:"), 0};
        QThread::msleep(kSettleMs);
        figures->residentKb = FreshProcess::statusKb(pid, "VmRSS:");
        figures->peakKb = std::max(figures->peakKb, FreshProcess::statusKb(pid, "VmHWM:"));
    }
    FreshProcess::terminate(pid);
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    using FreshProcess::median;
    QCoreApplication app(argc, argv);
    // 0 runs: only seed a history and keep it, for profiling one start by hand.
    const int runs = argc > 1 ? std::max(0, std::atoi(argv[1])) : kDefaultRuns;
    const std::string executable = QUILLBOX_EXECUTABLE;

    double load[1] = {0};
    if (getloadavg(load, 1) == 1) {
        std::printf("load average (1 min) at start: %.2f on %d cores; platform %s\n", load[0],
                    QThread::idealThreadCount(), std::getenv("DISPLAY") ? "xcb" : "offscreen");
    }
    BenchHome empty;
    BenchHome full;
    if (!empty.prepare() || !full.prepare()) {
        std::fprintf(stderr, "could not prepare the homes\n");
        return 1;
    }
    std::printf("filling %d records...\n", kRecords);
    const HistorySeed::Summary seeded =
        HistorySeed::fill(full.dbPath(), full.documents() + QStringLiteral("/data"), kRecords);

    if (runs == 0) {
        full.keep();
        std::printf("kept: XDG_DATA_HOME=%s XDG_CONFIG_HOME=%s\n", qPrintable(full.data()),
                    qPrintable(full.config()));
        return 0;
    }
    // One round of each first, so that both read from a warm page cache.
    shellRead(full);
    if (!coldStart(full, executable) || !coldStart(empty, executable)) {
        std::fprintf(stderr, "quillbox did not answer\n");
        return 1;
    }

    std::vector<double> shell;
    std::vector<double> start;
    std::vector<double> ratio;
    std::vector<double> peakRatio;
    std::vector<double> resident;
    std::vector<double> emptyResident;
    std::vector<double> emptyStart;
    for (int run = 0; run < runs; ++run) {
        const double read = shellRead(full);
        const std::optional<Figures> cold = coldStart(full, executable);
        const std::optional<Figures> bare = coldStart(empty, executable);
        if (!cold || !bare) {
            std::fprintf(stderr, "quillbox did not answer\n");
            return 1;
        }
        shell.push_back(read);
        start.push_back(cold->startMs);
        ratio.push_back(cold->startMs / read);
        peakRatio.push_back(double(cold->peakKb) / double(cold->residentKb));
        resident.push_back(cold->residentKb);
        emptyResident.push_back(bare->residentKb);
        emptyStart.push_back(bare->startMs);
        std::printf("run %d: sqlite3 shell %.0f ms, quillbox %.0f ms (%.2fx); peak %.1f MiB, "
                    "after %.1f MiB (%.2fx); empty history %.0f ms, %.1f MiB\n",
                    run + 1, read, cold->startMs, cold->startMs / read, cold->peakKb / 1024.0,
                    cold->residentKb / 1024.0, double(cold->peakKb) / double(cold->residentKb),
                    bare->startMs, bare->residentKb / 1024.0);
    }
    const double perRecord =
        ((median(resident) - median(emptyResident)) * 1024.0 - seeded.keywordChars * 2.0) /
        seeded.records;
    std::printf("\nmedian of %d runs, %lld records (%.1f MB of keyword text):\n", runs,
                static_cast<long long>(seeded.records), seeded.keywordChars * 2 / 1e6);
    std::printf("  exec -> lists ready, recent summaries written: %.0f ms; sqlite3 shell's full "
                "read: %.0f ms; ratio %.2f (median of the runs' ratios)\n",
                median(start), median(shell), median(ratio));
    // What the records themselves cost: the start beyond that of an empty history.
    std::printf("  exec -> the same with an empty history: %.0f ms; the records' part: %.0f ms "
                "(%.2f of the shell's read)\n",
                median(emptyStart), median(start) - median(emptyStart),
                (median(start) - median(emptyStart)) / median(shell));
    std::printf("  peak resident / resident after: %.2f\n", median(peakRatio));
    std::printf("  resident after: %.1f MiB, empty history %.1f MiB: %.0f B per record beyond "
                "the keyword text\n",
                median(resident) / 1024.0, median(emptyResident) / 1024.0, perRecord);
    return 0;
}
