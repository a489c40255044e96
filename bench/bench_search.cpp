// A search in the main window of the real `quillbox` executable as a user meets it, on a history
// of 100,000 records of realistic size: one key typed into the search field, to the frame at the
// X server that shows the results (target <= 60 ms for one letter). Each run starts a fresh
// process, waits for its lists, clicks into the search field and, for each search, types its
// letters through XTEST one at a time, each once the pages are quiet, and times the last one to
// the window's first damage beside the tab column (the pages; the field's own echo and its cursor
// stay inside the column). Searches: "r" (nine records in ten, the process's first search),
// "report" (a common word), "qzxq" (no hits: its frame is the last letter's "No Result") and "r"
// again (the process's readers open). Beside each, in the same run, the sqlite3 shell running the
// same query on the same file.
//
//   scripts/isolated-session --display build/bench/bench_search [runs] [executable...]
// With several executables (an old build and a new one) each run starts each of them in turn.
#include "bench/common/FreshProcess.h"
#include "bench/common/HistorySeed.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kRecords = 100000;
constexpr int kDefaultRuns = 7;
constexpr int kStartTimeoutMs = 60000;
constexpr int kFrameTimeoutMs = 10000;
// The pages are quiet this long: the search before has shown, with its icons.
constexpr int kQuietMs = 400;
constexpr int kSettleMs = 1000;
// The tab column's width: damage beyond it is the pages'.
constexpr int kTabColumn = 220;
// Where the search field is, in the window.
constexpr int kFieldX = 110;
constexpr int kFieldY = 28;
const char* const kResponse = "response.update.recent.archive";

struct Search {
    const char* label;
    const char* word;
};
const Search kSearches[] = {
    {"\"r\" (first search)", "r"},
    {"\"report\"", "report"},
    {"\"qzxq\" (no hits)", "qzxq"},
    {"\"r\" again", "r"},
};
constexpr std::size_t kSearchCount = std::size(kSearches);

std::string shellQuery(const std::string& word)
{
    return "SELECT uuid, date, title, type, pb_type, data, app, marked, keyword FROM pb_items "
           "WHERE keyword LIKE '%" +
           word + "%' ORDER BY date DESC";
}

qint64 hitsOf(const BenchHome& home, const std::string& word)
{
    SQLite::Database db(home.dbPath().toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement count(db, "SELECT count(*) FROM pb_items WHERE keyword LIKE ?");
    count.bind(1, "%" + word + "%");
    return count.executeStep() ? count.getColumn(0).getInt64() : -1;
}

bool sh(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

// The bench's own X connection: the damage of the main window and keys through XTEST.
class Display {
public:
    Display() : connection_(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(connection_)) {
            return;
        }
        const xcb_query_extension_reply_t* damage =
            xcb_get_extension_data(connection_, &xcb_damage_id);
        const xcb_query_extension_reply_t* test = xcb_get_extension_data(connection_, &xcb_test_id);
        if (!damage || !damage->present || !test || !test->present) {
            return;
        }
        damageEvent_ = damage->first_event + XCB_DAMAGE_NOTIFY;
        free(xcb_damage_query_version_reply(connection_,
                                            xcb_damage_query_version(connection_, 1, 1), nullptr));
        keysyms_ = xcb_key_symbols_alloc(connection_);
        ok_ = true;
    }
    ~Display()
    {
        if (keysyms_) {
            xcb_key_symbols_free(keysyms_);
        }
        xcb_disconnect(connection_);
    }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool ok() const { return ok_; }

    // Follows the damage of `window` from now on.
    void watch(xcb_window_t window)
    {
        damage_ = xcb_generate_id(connection_);
        xcb_damage_create(connection_, damage_, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        xcb_flush(connection_);
    }
    void unwatch()
    {
        xcb_damage_destroy(connection_, damage_);
        xcb_flush(connection_);
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            free(event);
        }
    }

    // Waits until the pages have shown no damage for `quietMs`; false after `timeoutMs`.
    bool waitQuiet(int quietMs, int timeoutMs)
    {
        QElapsedTimer total;
        total.start();
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < quietMs) {
            if (total.elapsed() > timeoutMs) {
                return false;
            }
            if (nextPageDamage(quietMs - int(quiet.elapsed()))) {
                quiet.restart();
            }
        }
        return true;
    }

    // Presses and releases the key of `letter` and answers the milliseconds to the first damage
    // of the pages; none when none came.
    std::optional<double> timedKey(char letter)
    {
        const xcb_keycode_t code = keycodeOf(letter);
        if (code == 0) {
            return std::nullopt;
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            free(event);
        }
        QElapsedTimer timer;
        timer.start();
        xcb_test_fake_input(connection_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection_, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                            0);
        xcb_flush(connection_);
        while (timer.elapsed() < kFrameTimeoutMs) {
            if (nextPageDamage(int(kFrameTimeoutMs - timer.elapsed()))) {
                return timer.nsecsElapsed() / 1e6;
            }
        }
        return std::nullopt;
    }

private:
    xcb_keycode_t keycodeOf(char letter)
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(keysyms_, xcb_keysym_t(letter));
        const xcb_keycode_t code = codes ? codes[0] : 0;
        free(codes);
        return code;
    }

    // Waits up to `timeoutMs` for a damage event; true when one reaches beyond the tab column.
    bool nextPageDamage(int timeoutMs)
    {
        xcb_generic_event_t* event = xcb_poll_for_event(connection_);
        if (!event) {
            pollfd ready{xcb_get_file_descriptor(connection_), POLLIN, 0};
            if (poll(&ready, 1, std::max(1, timeoutMs)) <= 0) {
                return false;
            }
            event = xcb_poll_for_event(connection_);
        }
        bool page = false;
        while (event) {
            if ((event->response_type & 0x7f) == damageEvent_) {
                const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
                page = page || notify->area.x + notify->area.width > kTabColumn;
            }
            free(event);
            event = page ? nullptr : xcb_poll_for_event(connection_);
        }
        return page;
    }

    xcb_connection_t* connection_;
    xcb_key_symbols_t* keysyms_ = nullptr;
    xcb_damage_damage_t damage_ = 0;
    std::uint8_t damageEvent_ = 0;
    bool ok_ = false;
};

// The main window's id, through xdotool; 0 when there is none.
xcb_window_t mainWindow()
{
    FILE* found =
        popen("xdotool search --onlyvisible --name '^Quillbox$' 2>/dev/null | head -1", "r");
    if (!found) {
        return 0;
    }
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, found) != nullptr;
    pclose(found);
    return read ? xcb_window_t(std::strtoul(line, nullptr, 10)) : 0;
}

// One fresh process: the keystroke-to-frame milliseconds of each search; none when a step failed.
std::optional<std::vector<double>> searchOnce(const BenchHome& home, const std::string& executable,
                                              Display& display)
{
    QFile::remove(home.channel() + QLatin1Char('/') + QLatin1String(kResponse));
    FreshProcess::FileWatch lists(home.channel());
    const pid_t pid = FreshProcess::spawn({executable}, home.environment());
    if (pid <= 0) {
        return std::nullopt;
    }
    std::optional<std::vector<double>> figures;
    const auto fail = [&](const char* step) {
        std::fprintf(stderr, "  %s: %s\n", executable.c_str(), step);
        FreshProcess::terminate(pid);
        return std::nullopt;
    };
    if (!lists.waitFor(kResponse, kStartTimeoutMs)) {
        return fail("the lists never came");
    }
    QThread::msleep(kSettleMs);
    const xcb_window_t window = mainWindow();
    if (window == 0) {
        return fail("no main window");
    }
    const std::string id = std::to_string(window);
    if (!sh("xdotool windowfocus --sync " + id + " mousemove --window " + id + " " +
            std::to_string(kFieldX) + " " + std::to_string(kFieldY) + " click 1")) {
        return fail("the search field could not be clicked");
    }
    display.watch(window);
    std::vector<double> times;
    for (const Search& search : kSearches) {
        // Letter by letter, each to its frame: the last one's is the figure.
        std::optional<double> typed;
        for (const char letter : std::string(search.word)) {
            if (!display.waitQuiet(kQuietMs, kFrameTimeoutMs)) {
                display.unwatch();
                return fail("the pages never settled");
            }
            typed = display.timedKey(letter);
            if (!typed) {
                display.unwatch();
                return fail("no frame after a key");
            }
        }
        times.push_back(*typed);
        // The field emptied, and its empty list shown, before the next search.
        if (!sh("xdotool key ctrl+a BackSpace") || !display.waitQuiet(kQuietMs, kFrameTimeoutMs)) {
            display.unwatch();
            return fail("the field could not be emptied");
        }
    }
    display.unwatch();
    FreshProcess::terminate(pid);
    return times;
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
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "needs an X display: scripts/isolated-session --display %s\n",
                     argv[0]);
        return 2;
    }
    Display display;
    if (!display.ok()) {
        std::fprintf(stderr, "the display has no DAMAGE or XTEST\n");
        return 2;
    }
    double load[1] = {0};
    if (getloadavg(load, 1) == 1) {
        std::printf("load average (1 min) at start: %.2f on %d cores\n", load[0],
                    QThread::idealThreadCount());
    }
    BenchHome home;
    if (!home.prepare()) {
        std::fprintf(stderr, "could not prepare the home\n");
        return 1;
    }
    std::printf("filling %d records...\n", kRecords);
    HistorySeed::fill(home.dbPath(), home.documents() + QStringLiteral("/data"), kRecords);
    std::vector<qint64> hits;
    for (const Search& search : kSearches) {
        hits.push_back(hitsOf(home, search.word));
    }

    // One round first, so that all read from a warm page cache.
    FreshProcess::timedRun({"sqlite3", home.dbPath().toStdString(), shellQuery("r")});
    for (const std::string& executable : executables) {
        if (!searchOnce(home, executable, display)) {
            return 1;
        }
    }

    std::vector<std::vector<double>> shell(kSearchCount);
    // [executable][search]
    std::vector<std::vector<std::vector<double>>> typed(
        executables.size(), std::vector<std::vector<double>>(kSearchCount));
    for (int run = 0; run < runs; ++run) {
        std::printf("run %d:", run + 1);
        for (std::size_t s = 0; s < kSearchCount; ++s) {
            shell[s].push_back(FreshProcess::timedRun(
                {"sqlite3", home.dbPath().toStdString(), shellQuery(kSearches[s].word)}));
        }
        for (std::size_t e = 0; e < executables.size(); ++e) {
            const std::optional<std::vector<double>> times =
                searchOnce(home, executables[e], display);
            if (!times) {
                return 1;
            }
            std::printf("  [%zu]", e + 1);
            for (std::size_t s = 0; s < kSearchCount; ++s) {
                typed[e][s].push_back((*times)[s]);
                std::printf(" %.0f", (*times)[s]);
            }
        }
        std::printf("  shell");
        for (std::size_t s = 0; s < kSearchCount; ++s) {
            std::printf(" %.0f", shell[s].back());
        }
        std::printf(" ms\n");
        std::fflush(stdout);
    }

    std::printf("\nkeystroke -> frame with the results, median of %d fresh processes (p90 of the "
                "runs in brackets); sqlite3 shell, same query, same run\n",
                runs);
    const auto p90 = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[std::min(values.size() - 1, values.size() * 9 / 10)];
    };
    for (std::size_t s = 0; s < kSearchCount; ++s) {
        std::printf("  %-20s %6lld hits:", kSearches[s].label, static_cast<long long>(hits[s]));
        for (std::size_t e = 0; e < executables.size(); ++e) {
            std::printf("  [%zu] %5.0f ms (%.0f)", e + 1, median(typed[e][s]), p90(typed[e][s]));
        }
        std::printf("  shell %5.0f ms\n", median(shell[s]));
    }
    for (std::size_t e = 0; e < executables.size(); ++e) {
        std::printf("  [%zu] %s\n", e + 1, executables[e].c_str());
    }
    std::printf("  target: one letter <= 60 ms\n");
    return 0;
}
