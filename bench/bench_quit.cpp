// The quit of the real `quillbox` executable: from SIGTERM to the end of the process, on a
// history of 100,000 records of realistic size, next to the quit of the same executable on an
// empty history in the same run. The settings keep every record, so the keep-records pass
// deletes nothing. With a display, a second series first types a search into the main window
// (its results on screen when the signal comes).
//
//   scripts/isolated-session --display build/bench/bench_quit [runs] [executable...]
// Without a display it runs quillbox on the offscreen platform and skips the search. With
// several executables (an old build and a new one) each run quits each of them in turn.
#include "bench/common/FreshProcess.h"
#include "bench/common/HistorySeed.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kRecords = 100000;
constexpr int kDefaultRuns = 7;
constexpr int kStartTimeoutMs = 60000;
// A quit that has not ended by then counts as hung; the process is killed.
constexpr int kQuitTimeoutMs = 20000;
constexpr int kSettleMs = 1000;
constexpr int kResultsMs = 2000;
const char* const kResponse = "response.update.recent.archive";

// Sends SIGTERM and answers the milliseconds until the process ended with status 0; none when
// it crashed, failed or hung.
std::optional<double> timedQuit(pid_t pid)
{
    QElapsedTimer timer;
    timer.start();
    kill(pid, SIGTERM);
    int status = 0;
    for (;;) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            break;
        }
        if (timer.elapsed() > kQuitTimeoutMs) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            std::fprintf(stderr, "  the quit hung\n");
            return std::nullopt;
        }
        QThread::usleep(200);
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "  the quit ended badly (%s %d)\n",
                     WIFSIGNALED(status) ? "signal" : "status",
                     WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
        return std::nullopt;
    }
    return ms;
}

// Types the search into the main window, as a user would.
bool search()
{
    const std::string find =
        "w=$(xdotool search --onlyvisible --name '^Quillbox$' | head -1) "
        "&& xdotool windowfocus --sync \"$w\" mousemove --window \"$w\" 110 28 "
        "click 1 && xdotool type --delay 40 " +
        std::string(HistorySeed::kNeedle);
    return std::system(find.c_str()) == 0;
}

// Starts the executable on the home, waits for its lists, optionally searches, then quits it.
std::optional<double> quitOnce(const BenchHome& home, const std::string& executable,
                               bool withSearch)
{
    QFile::remove(home.channel() + QLatin1Char('/') + QLatin1String(kResponse));
    FreshProcess::FileWatch watch(home.channel());
    const pid_t pid = FreshProcess::spawn({executable}, home.environment());
    if (pid <= 0) {
        return std::nullopt;
    }
    if (!watch.waitFor(kResponse, kStartTimeoutMs)) {
        FreshProcess::terminate(pid);
        return std::nullopt;
    }
    QThread::msleep(kSettleMs);
    if (withSearch) {
        if (!search()) {
            FreshProcess::terminate(pid);
            return std::nullopt;
        }
        QThread::msleep(kResultsMs);
    }
    return timedQuit(pid);
}

} // namespace

int main(int argc, char** argv)
{
    using FreshProcess::median;
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;
    std::vector<std::string> executables;
    for (int i = 2; i < argc; ++i) {
        executables.emplace_back(argv[i]);
    }
    if (executables.empty()) {
        executables.emplace_back(QUILLBOX_EXECUTABLE);
    }
    const bool display = std::getenv("DISPLAY") != nullptr;

    double load[1] = {0};
    if (getloadavg(load, 1) == 1) {
        std::printf("load average (1 min) at start: %.2f on %d cores; platform %s\n", load[0],
                    QThread::idealThreadCount(), display ? "xcb" : "offscreen");
    }
    BenchHome empty;
    BenchHome full;
    if (!empty.prepare() || !full.prepare()) {
        std::fprintf(stderr, "could not prepare the homes\n");
        return 1;
    }
    std::printf("filling %d records...\n", kRecords);
    HistorySeed::fill(full.dbPath(), full.documents() + QStringLiteral("/data"), kRecords);

    struct Series {
        std::vector<double> full, empty, searched;
        int failed = 0;
    };
    std::vector<Series> series(executables.size());
    for (int run = 0; run < runs; ++run) {
        for (std::size_t e = 0; e < executables.size(); ++e) {
            Series& figures = series[e];
            const std::optional<double> quitFull = quitOnce(full, executables[e], false);
            const std::optional<double> quitEmpty = quitOnce(empty, executables[e], false);
            std::optional<double> quitSearched;
            if (display) {
                quitSearched = quitOnce(full, executables[e], true);
            }
            quitFull ? figures.full.push_back(*quitFull) : void(++figures.failed);
            quitEmpty ? figures.empty.push_back(*quitEmpty) : void(++figures.failed);
            if (display) {
                quitSearched ? figures.searched.push_back(*quitSearched) : void(++figures.failed);
            }
            std::printf("run %d, %s: quit %.0f ms with %d records, %.0f ms empty", run + 1,
                        executables[e].c_str(), quitFull.value_or(-1), kRecords,
                        quitEmpty.value_or(-1));
            if (display) {
                std::printf(", %.0f ms after a search", quitSearched.value_or(-1));
            }
            std::printf("\n");
        }
    }
    std::printf("\nmedian of %d runs (-1: none ended cleanly)\n", runs);
    const auto middle = [](const std::vector<double>& values) {
        return values.empty() ? -1.0 : median(values);
    };
    for (std::size_t e = 0; e < executables.size(); ++e) {
        const Series& figures = series[e];
        std::printf("%s:\n", executables[e].c_str());
        std::printf("  SIGTERM -> end, %d records: %.0f ms (max %.0f); empty history: %.0f ms; "
                    "the records' part: %.0f ms\n",
                    kRecords, middle(figures.full),
                    figures.full.empty()
                        ? -1.0
                        : *std::max_element(figures.full.begin(), figures.full.end()),
                    middle(figures.empty), middle(figures.full) - middle(figures.empty));
        if (display) {
            std::printf("  SIGTERM -> end after a search: %.0f ms\n", middle(figures.searched));
        }
        std::printf("  quits that crashed, failed or hung: %d\n", figures.failed);
    }
    return 0;
}
