// Start-up of the real `quillbox` executable as a user sees it: from exec of a fresh process to
// its main window on screen with the spinner, and to the first frame with the tabs and the
// Recent list, on an empty history and on one of 100,000 records of realistic size; beside the
// moment the full reload has handed the recent summaries to the channel (the lists are ready) and
// the sqlite3 shell's read of the same rows, taken in the same run.
//
//   scripts/isolated-session --display build/bench/bench_startup [runs]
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
const char* const kTabsLine = "first frame with the tabs and Recents";

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figures {
    double spinnerMs = 0; // exec -> first frame with the spinner
    double reloadMs = 0;  // exec -> the reload's recent summaries written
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

} // namespace

int main(int argc, char** argv)
{
    using FreshProcess::median;
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;
    const std::string executable = QUILLBOX_EXECUTABLE;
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

    // One round of each first, so that both read from a warm page cache.
    FreshProcess::timedRun({"sqlite3", full.dbPath().toStdString(), kFullRead});
    if (!start(full, executable) || !start(empty, executable)) {
        std::fprintf(stderr, "quillbox did not show its window\n");
        return 1;
    }

    std::vector<double> shell, spinner, reload, tabs, emptySpinner, emptyTabs;
    for (int run = 0; run < runs; ++run) {
        const double read =
            FreshProcess::timedRun({"sqlite3", full.dbPath().toStdString(), kFullRead});
        const std::optional<Figures> big = start(full, executable);
        const std::optional<Figures> bare = start(empty, executable);
        if (!big || !bare) {
            std::fprintf(stderr, "quillbox did not show its window\n");
            return 1;
        }
        shell.push_back(read);
        spinner.push_back(big->spinnerMs);
        reload.push_back(big->reloadMs);
        tabs.push_back(big->tabsMs);
        emptySpinner.push_back(bare->spinnerMs);
        emptyTabs.push_back(bare->tabsMs);
        std::printf("run %d: sqlite3 shell %.0f ms; 100k: spinner %.0f, lists ready %.0f, tabs "
                    "%.0f ms; empty: spinner %.0f, tabs %.0f ms\n",
                    run + 1, read, big->spinnerMs, big->reloadMs, big->tabsMs, bare->spinnerMs,
                    bare->tabsMs);
    }
    std::printf("\nmedian of %d runs, fresh processes:\n", runs);
    std::printf("  exec -> window with the spinner: %.0f ms (100k records), %.0f ms (empty)\n",
                median(spinner), median(emptySpinner));
    std::printf("  exec -> lists ready (recent summaries written): %.0f ms; sqlite3 shell's full "
                "read: %.0f ms\n",
                median(reload), median(shell));
    std::printf("  exec -> first frame with the tabs and Recents: %.0f ms (100k records, %.0f ms "
                "after the lists), %.0f ms (empty)\n",
                median(tabs), median(tabs) - median(reload), median(emptyTabs));
    return 0;
}
