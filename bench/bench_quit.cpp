// The quit of the real `quillbox` executable: from SIGTERM to the end of the process, on
// histories of 10,000 and 100,000 records of realistic size, next to the quit of the same
// executable on an empty history in the same run. The settings keep every record, so the
// keep-records pass deletes nothing. With a display, two more series type "report" into the
// main window's search field (a search per keystroke, most of them finding thousands of
// records): one sends the signal right after the last key, while the searches are on their
// way, the other once the results are on screen. Two more quit the empty history and the
// largest one on a busy machine: as many threads as there are cores spin beside the process
// from its start to its end.
//
//   scripts/isolated-session --display build/bench/bench_quit [runs] [executable...]
// Without a display it runs quillbox on the offscreen platform and skips the searches. With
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
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kHistories[] = {10000, 100000};
constexpr int kDefaultRuns = 7;
constexpr int kStartTimeoutMs = 60000;
// A quit that has not ended by then counts as hung; the process is killed.
constexpr int kQuitTimeoutMs = 20000;
constexpr int kSettleMs = 1000;
constexpr int kResultsMs = 2000;
// Typed as a user types: each key's search starts before the last one has answered.
const char* const kTyped = "report";
constexpr int kKeyDelayMs = 80;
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
        "click 1 && xdotool type --delay " +
        std::to_string(kKeyDelayMs) + " " + kTyped;
    return std::system(find.c_str()) == 0;
}

enum class Before { Nothing, Typing, Results };

// Threads that keep every core busy for as long as the object lives.
class BusyMachine {
public:
    explicit BusyMachine(bool busy)
    {
        for (int i = 0; busy && i < QThread::idealThreadCount(); ++i) {
            spinners_.emplace_back([this] {
                while (!done_.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~BusyMachine()
    {
        done_ = true;
        for (std::thread& spinner : spinners_) {
            spinner.join();
        }
    }
    BusyMachine(const BusyMachine&) = delete;
    BusyMachine& operator=(const BusyMachine&) = delete;

private:
    std::atomic<bool> done_{false};
    std::vector<std::thread> spinners_;
};

// Starts the executable on the home, waits for its lists, optionally types the search (and
// waits for its results), then quits it.
std::optional<double> quitOnce(const BenchHome& home, const std::string& executable, Before before,
                               bool busy)
{
    const BusyMachine machine(busy);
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
    if (before != Before::Nothing) {
        if (!search()) {
            FreshProcess::terminate(pid);
            return std::nullopt;
        }
        if (before == Before::Results) {
            QThread::msleep(kResultsMs);
        }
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
    if (!empty.prepare()) {
        std::fprintf(stderr, "could not prepare the homes\n");
        return 1;
    }
    std::vector<std::unique_ptr<BenchHome>> histories;
    for (const int records : kHistories) {
        histories.push_back(std::make_unique<BenchHome>());
        if (!histories.back()->prepare()) {
            std::fprintf(stderr, "could not prepare the homes\n");
            return 1;
        }
        std::printf("filling %d records...\n", records);
        HistorySeed::fill(histories.back()->dbPath(),
                          histories.back()->documents() + QStringLiteral("/data"), records);
    }

    // One series of figures per quit measured; -1 marks one that crashed, failed or hung.
    struct Case {
        std::string name;
        const BenchHome* home;
        Before before;
        bool busy = false;
    };
    std::vector<Case> cases = {{"empty history", &empty, Before::Nothing}};
    for (std::size_t h = 0; h < histories.size(); ++h) {
        const std::string records = std::to_string(kHistories[h]) + " records";
        cases.push_back({records, histories[h].get(), Before::Nothing});
        if (display) {
            cases.push_back({records + ", right after typing \"" + kTyped + "\"",
                             histories[h].get(), Before::Typing});
            cases.push_back({records + ", its results shown", histories[h].get(), Before::Results});
        }
    }
    cases.push_back({"empty history, a busy machine", &empty, Before::Nothing, true});
    cases.push_back(
        {std::to_string(kHistories[std::size(kHistories) - 1]) + " records, a busy machine",
         histories.back().get(), Before::Nothing, true});
    // figures[executable][case]
    std::vector<std::vector<std::vector<double>>> figures(
        executables.size(), std::vector<std::vector<double>>(cases.size()));
    std::vector<int> failed(executables.size(), 0);
    const std::size_t busyYardstick = cases.size() - 2;
    for (int run = 0; run < runs; ++run) {
        for (std::size_t e = 0; e < executables.size(); ++e) {
            std::printf("run %d, %s:", run + 1, executables[e].c_str());
            for (std::size_t c = 0; c < cases.size(); ++c) {
                const std::optional<double> ms =
                    quitOnce(*cases[c].home, executables[e], cases[c].before, cases[c].busy);
                ms ? figures[e][c].push_back(*ms) : void(++failed[e]);
                std::printf(" %.0f", ms.value_or(-1));
                std::fflush(stdout);
            }
            std::printf(" ms\n");
        }
    }
    std::printf("\nSIGTERM -> end, median of %d runs (max), beside the empty history's quit\n",
                runs);
    for (std::size_t e = 0; e < executables.size(); ++e) {
        std::printf("%s:\n", executables[e].c_str());
        const std::vector<double>& yardstick = figures[e][0];
        for (std::size_t c = 0; c < cases.size(); ++c) {
            const std::vector<double>& values = figures[e][c];
            if (values.empty()) {
                std::printf("  %-44s none ended cleanly\n", cases[c].name.c_str());
                continue;
            }
            const double middle = median(values);
            std::printf("  %-44s %5.0f ms (max %5.0f)", cases[c].name.c_str(), middle,
                        *std::max_element(values.begin(), values.end()));
            // Each beside the empty history's quit on a machine as busy.
            const std::vector<double>& beside =
                cases[c].busy ? figures[e][busyYardstick] : yardstick;
            if (c != 0 && c != busyYardstick && !beside.empty()) {
                std::printf("  %+5.0f ms", middle - median(beside));
            }
            std::printf("\n");
        }
        std::printf("  quits that crashed, failed or hung: %d\n", failed[e]);
    }
    return 0;
}
