// Cold start of the real `quillbox` executable on a history of 100,000 records of realistic
// size: from exec to the lists being ready and "response.update.recent" written, next to the
// sqlite3 shell reading and printing the same rows newest first in the same run; and the
// resident memory of the process during and after that first reload.
//
//   scripts/isolated-session --display build/bench/bench_coldstart [runs] [executable...]
// Without a display it runs quillbox on the offscreen platform. With several executables (an
// old build and a new one) each run starts each of them in turn on the same history.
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
    double cpuMs = 0;      // processor time of the process by then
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
        figures = Figures{timer.nsecsElapsed() / 1e6, FreshProcess::cpuMs(pid),
                          FreshProcess::statusKb(pid, "VmHWM:"), 0};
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
    std::vector<std::string> executables;
    for (int i = 2; i < argc; ++i) {
        executables.emplace_back(argv[i]);
    }
    if (executables.empty()) {
        executables.emplace_back(QUILLBOX_EXECUTABLE);
    }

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
    // One round of each first, so that all read from a warm page cache.
    shellRead(full);
    for (const std::string& executable : executables) {
        if (!coldStart(full, executable) || !coldStart(empty, executable)) {
            std::fprintf(stderr, "%s did not answer\n", executable.c_str());
            return 1;
        }
    }

    struct Series {
        std::vector<double> start, cpu, ratio, peakRatio, resident, emptyResident, emptyStart,
            emptyCpu;
    };
    std::vector<double> shell;
    std::vector<Series> series(executables.size());
    for (int run = 0; run < runs; ++run) {
        const double read = shellRead(full);
        shell.push_back(read);
        for (std::size_t e = 0; e < executables.size(); ++e) {
            const std::optional<Figures> cold = coldStart(full, executables[e]);
            const std::optional<Figures> bare = coldStart(empty, executables[e]);
            if (!cold || !bare) {
                std::fprintf(stderr, "%s did not answer\n", executables[e].c_str());
                return 1;
            }
            Series& figures = series[e];
            figures.start.push_back(cold->startMs);
            figures.cpu.push_back(cold->cpuMs);
            figures.ratio.push_back(cold->startMs / read);
            figures.peakRatio.push_back(double(cold->peakKb) / double(cold->residentKb));
            figures.resident.push_back(cold->residentKb);
            figures.emptyResident.push_back(bare->residentKb);
            figures.emptyStart.push_back(bare->startMs);
            figures.emptyCpu.push_back(bare->cpuMs);
            std::printf("run %d, %s: sqlite3 shell %.0f ms, quillbox %.0f ms (%.2fx, %.0f ms on "
                        "a processor); peak %.1f MiB, after %.1f MiB (%.2fx); empty history "
                        "%.0f ms, %.1f MiB\n",
                        run + 1, executables[e].c_str(), read, cold->startMs, cold->startMs / read,
                        cold->cpuMs, cold->peakKb / 1024.0, cold->residentKb / 1024.0,
                        double(cold->peakKb) / double(cold->residentKb), bare->startMs,
                        bare->residentKb / 1024.0);
        }
    }
    std::printf("\nmedian of %d runs, %lld records (%.1f MB of keyword text); sqlite3 shell's "
                "full read: %.0f ms\n",
                runs, static_cast<long long>(seeded.records), seeded.keywordChars * 2 / 1e6,
                median(shell));
    for (std::size_t e = 0; e < executables.size(); ++e) {
        const Series& figures = series[e];
        const double perRecord =
            ((median(figures.resident) - median(figures.emptyResident)) * 1024.0 -
             seeded.keywordChars * 2.0) /
            seeded.records;
        std::printf("%s:\n", executables[e].c_str());
        std::printf("  exec -> lists ready, recent summaries written: %.0f ms; ratio to the "
                    "shell's read %.2f (median of the runs' ratios)\n",
                    median(figures.start), median(figures.ratio));
        // What the records themselves cost: the start beyond that of an empty history.
        std::printf("  exec -> the same with an empty history: %.0f ms; the records' part: "
                    "%.0f ms (%.2f of the shell's read)\n",
                    median(figures.emptyStart), median(figures.start) - median(figures.emptyStart),
                    (median(figures.start) - median(figures.emptyStart)) / median(shell));
        std::printf("  processor time by then: %.0f ms, empty history %.0f ms\n",
                    median(figures.cpu), median(figures.emptyCpu));
        std::printf("  peak resident / resident after: %.2f\n", median(figures.peakRatio));
        std::printf("  resident after: %.1f MiB, empty history %.1f MiB: %.0f B per record "
                    "beyond the keyword text\n",
                    median(figures.resident) / 1024.0, median(figures.emptyResident) / 1024.0,
                    perRecord);
    }
    return 0;
}
