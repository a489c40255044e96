// Start-up of the real `quillbox` executable as a user sees it: from exec of a fresh process to
// its main window on screen with the spinner, and to the first frame with the tabs and the
// Recent list, on an empty history and on one of 100,000 records of realistic size; beside the
// moment the full reload has handed the recent summaries to the channel (the lists are ready) and
// the sqlite3 shell's read of the same rows, taken in the same run.
//
// The tab bar is built no earlier than half a second after the load began, so the tabs' frame is
// also given after the start of the build.
//
//   scripts/isolated-session --display build/bench/bench_startup [runs] [executable...]
//
// With several executables (an older build beside this one) each run starts them in turn, so
// that all of them meet the same load.
#include "bench/common/FreshProcess.h"
#include "bench/common/HistorySeed.h"

#include <QCoreApplication>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kRecords = 100000;
constexpr int kDefaultRuns = 10;
constexpr int kTimeoutMs = 30000;
const char* const kFullRead = "SELECT uuid, date, title, type, pb_type, data, app, marked, "
                              "keyword FROM pb_items ORDER BY date DESC";
const char* const kSpinnerLine = "first frame with the spinner";
const char* const kReloadLine = "response.update.recent.archive";
const char* const kBuildLine = "building the tabs";
const char* const kTabsLine = "first frame with the tabs and Recents";

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figures {
    double spinnerMs = 0; // exec -> first frame with the spinner
    double reloadMs = 0;  // exec -> the reload's recent summaries written
    double buildMs = 0;   // exec -> the tab bar's build begins (0 when not logged)
    double tabsMs = 0;    // exec -> first frame with the tabs and Recents
};

// Starts the executable with its log on a pipe, stamps the three lines as they arrive, and ends
// it with SIGTERM.
std::optional<Figures> start(const BenchHome& home, const std::string& executable)
{
    std::vector<std::string> environment = home.environment();
    environment.emplace_back("QT_LOGGING_RULES=quillbox.shell.debug=true;quillbox.channel=true");
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string program = executable;
    char* argv[] = {program.data(), nullptr};

    int log[2];
    if (pipe2(log, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, log[1], 2);
    pid_t pid = -1;
    const Clock::time_point exec = Clock::now();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(log[1]);
    if (spawned != 0) {
        close(log[0]);
        return std::nullopt;
    }

    Figures figures;
    std::string pending;
    char buffer[4096];
    while ((figures.spinnerMs == 0 || figures.reloadMs == 0 || figures.tabsMs == 0) &&
           msSince(exec) < kTimeoutMs) {
        pollfd fd{log[0], POLLIN, 0};
        if (poll(&fd, 1, 100) <= 0) {
            continue;
        }
        const ssize_t got = read(log[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        const double at = msSince(exec);
        pending.append(buffer, std::size_t(got));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (figures.spinnerMs == 0 && line.find(kSpinnerLine) != std::string::npos) {
                figures.spinnerMs = at;
            } else if (figures.reloadMs == 0 && line.find(kReloadLine) != std::string::npos) {
                figures.reloadMs = at;
            } else if (figures.buildMs == 0 && line.find(kBuildLine) != std::string::npos) {
                figures.buildMs = at;
            } else if (figures.tabsMs == 0 && line.find(kTabsLine) != std::string::npos) {
                figures.tabsMs = at;
            }
        }
    }
    FreshProcess::terminate(pid);
    close(log[0]);
    if (figures.spinnerMs == 0 || figures.reloadMs == 0 || figures.tabsMs == 0) {
        return std::nullopt;
    }
    return figures;
}

// The figures of one executable over the runs.
struct Series {
    std::string executable;
    std::vector<double> spinner, reload, build, tabs, emptySpinner, emptyTabs;

    void add(const Figures& big, const Figures& bare)
    {
        spinner.push_back(big.spinnerMs);
        reload.push_back(big.reloadMs);
        build.push_back(big.buildMs > 0 ? big.tabsMs - big.buildMs : 0);
        tabs.push_back(big.tabsMs);
        emptySpinner.push_back(bare.spinnerMs);
        emptyTabs.push_back(bare.tabsMs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    using FreshProcess::median;
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;
    std::vector<Series> series;
    for (int i = 2; i < argc; ++i) {
        series.push_back({argv[i], {}, {}, {}, {}, {}, {}});
    }
    if (series.empty()) {
        series.push_back({QUILLBOX_EXECUTABLE, {}, {}, {}, {}, {}, {}});
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "needs an X display: scripts/isolated-session --display %s\n",
                     argv[0]);
        return 2;
    }
    double load[1] = {0};
    if (getloadavg(load, 1) == 1) {
        std::printf("load average (1 min) at start: %.2f on %d cores\n", load[0],
                    QThread::idealThreadCount());
    }
    BenchHome empty;
    BenchHome full;
    if (!empty.prepare() || !full.prepare()) {
        std::fprintf(stderr, "could not prepare the homes\n");
        return 1;
    }
    std::printf("filling %d records...\n", kRecords);
    HistorySeed::fill(full.dbPath(), full.documents() + QStringLiteral("/data"), kRecords);

    // One round of each first, so that all read from a warm page cache.
    FreshProcess::timedRun({"sqlite3", full.dbPath().toStdString(), kFullRead});
    for (const Series& each : series) {
        if (!start(full, each.executable) || !start(empty, each.executable)) {
            std::fprintf(stderr, "%s did not show its window\n", each.executable.c_str());
            return 1;
        }
    }

    std::vector<double> shell;
    for (int run = 0; run < runs; ++run) {
        shell.push_back(
            FreshProcess::timedRun({"sqlite3", full.dbPath().toStdString(), kFullRead}));
        std::printf("run %d: sqlite3 shell %.0f ms\n", run + 1, shell.back());
        for (Series& each : series) {
            const std::optional<Figures> big = start(full, each.executable);
            const std::optional<Figures> bare = start(empty, each.executable);
            if (!big || !bare) {
                std::fprintf(stderr, "%s did not show its window\n", each.executable.c_str());
                return 1;
            }
            each.add(*big, *bare);
            std::printf("  %s: 100k: spinner %.0f, lists ready %.0f, tabs %.0f ms; empty: "
                        "spinner %.0f, tabs %.0f ms\n",
                        each.executable.c_str(), big->spinnerMs, big->reloadMs, big->tabsMs,
                        bare->spinnerMs, bare->tabsMs);
        }
    }
    std::printf("\nmedian of %d runs, fresh processes; sqlite3 shell's full read: %.0f ms\n", runs,
                median(shell));
    for (const Series& each : series) {
        std::printf("%s\n", each.executable.c_str());
        std::printf("  exec -> window with the spinner: %.0f ms (100k records), %.0f ms "
                    "(empty)\n",
                    median(each.spinner), median(each.emptySpinner));
        std::printf("  exec -> lists ready (recent summaries written): %.0f ms\n",
                    median(each.reload));
        std::printf("  exec -> first frame with the tabs and Recents: %.0f ms (100k records, "
                    "%.0f ms after the lists, %.0f ms after the build began), %.0f ms "
                    "(empty)\n",
                    median(each.tabs), median(each.tabs) - median(each.reload), median(each.build),
                    median(each.emptyTabs));
    }
    return 0;
}
