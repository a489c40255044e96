// Clearing a large history, as the Recents page's "delete all" does: 100,000 records of realistic
// size, each with its data files on disk, deleted in one call. Prints how long the call holds
// the main thread, the longest stretch in which the main thread's event loop did not turn (the
// window's frozen time) from the call until the last data file is gone, and when the lists were
// empty and the files gone; next to the yardstick from the same run, a plain loop unlinking as
// many files of the same size. With a display and a session bus, a fresh panel
// (`quillbox-widget`) listens to the store meanwhile: the longest wait for its window's answer to
// a _NET_WM_PING, which its main thread's event loop gives, while it takes the "delete" message
// of the clear. Without them, the store alone (offscreen, no bus):
//   scripts/isolated-session --display build/bench/bench_clearhistory [records]   (100000)
//   build/bench/bench_clearhistory [records]
// QUILLBOX_BENCH_WIDGET names another build's `quillbox-widget` to measure instead.
#include "bench/common/FreshProcess.h"
#include "bench/common/HistorySeed.h"
#include "platform/linux/DBusNotifier.h"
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

#include <xcb/xcb.h>

#include <dirent.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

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

// The panel's main thread seen from another X client: its window answers a _NET_WM_PING from
// its event loop, so the longest wait for an answer is the longest stretch without a turn.
class PanelPing {
public:
    PanelPing() : connection_(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(connection_)) {
            return;
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        protocols_ = atom("WM_PROTOCOLS");
        ping_ = atom("_NET_WM_PING");
        pid_ = atom("_NET_WM_PID");
        // The answer goes to the root window for its (sub)structure listeners.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
    }
    ~PanelPing()
    {
        stop();
        xcb_disconnect(connection_);
    }
    PanelPing(const PanelPing&) = delete;
    PanelPing& operator=(const PanelPing&) = delete;

    // Looks for the shown window of process `pid` that takes pings.
    bool findWindow(pid_t pid, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!xcb_connection_has_error(connection_) && timer.elapsed() < timeoutMs) {
            window_ = windowOf(root_, pid, 0);
            if (window_ != XCB_WINDOW_NONE) {
                return true;
            }
            QThread::msleep(50);
        }
        return false;
    }

    // One ping's answer in milliseconds; -1 when none came within `timeoutMs`.
    double once(int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        const uint32_t serial = ++serial_;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window_;
        event.type = protocols_;
        event.data.data32[0] = ping_;
        event.data.data32[1] = serial;
        event.data.data32[2] = window_;
        xcb_send_event(connection_, 0, window_, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(connection_);
        while (timer.elapsed() < timeoutMs) {
            pollfd ready{xcb_get_file_descriptor(connection_), POLLIN, 0};
            poll(&ready, 1, 10);
            while (xcb_generic_event_t* next = xcb_poll_for_event(connection_)) {
                const auto* answer = reinterpret_cast<xcb_client_message_event_t*>(next);
                const bool ours = (next->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                                  answer->type == protocols_ && answer->data.data32[0] == ping_ &&
                                  answer->data.data32[1] == serial;
                std::free(next);
                if (ours) {
                    return timer.nsecsElapsed() / 1e6;
                }
            }
            if (xcb_connection_has_error(connection_)) {
                return -1;
            }
        }
        return -1;
    }

    // Pings over and over on a thread of its own until stop(), which answers the longest wait.
    void start()
    {
        longest_ = 0;
        running_ = true;
        thread_ = std::thread([this] {
            while (running_) {
                const double answer = once(60000);
                longest_ = std::max(longest_.load(), answer < 0 ? 60000.0 : answer);
                QThread::msleep(2);
            }
        });
    }
    double stop()
    {
        running_ = false;
        if (thread_.joinable()) {
            thread_.join();
        }
        return longest_;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        auto* answer = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t value = answer ? answer->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(answer);
        return value;
    }

    bool holds(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint32_t value)
    {
        auto* answer = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, property, type, 0, 64), nullptr);
        bool found = false;
        if (answer && answer->format == 32) {
            const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(answer));
            const int count = xcb_get_property_value_length(answer) / 4;
            found = std::find(values, values + count, value) != values + count;
        }
        std::free(answer);
        return found;
    }

    // Searches a window manager's frames too.
    xcb_window_t windowOf(xcb_window_t parent, pid_t pid, int depth)
    {
        auto* tree =
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, parent), nullptr);
        if (!tree) {
            return XCB_WINDOW_NONE;
        }
        const xcb_window_t* children = xcb_query_tree_children(tree);
        std::vector<xcb_window_t> windows(children,
                                          children + xcb_query_tree_children_length(tree));
        std::free(tree);
        for (const xcb_window_t window : windows) {
            auto* attributes = xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, window), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (!viewable) {
                continue;
            }
            if (holds(window, pid_, XCB_ATOM_CARDINAL, uint32_t(pid)) &&
                holds(window, protocols_, XCB_ATOM_ATOM, ping_)) {
                return window;
            }
            if (depth < 2) {
                if (const xcb_window_t inner = windowOf(window, pid, depth + 1)) {
                    return inner;
                }
            }
        }
        return XCB_WINDOW_NONE;
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_window_t window_ = XCB_WINDOW_NONE;
    xcb_atom_t protocols_ = XCB_ATOM_NONE, ping_ = XCB_ATOM_NONE, pid_ = XCB_ATOM_NONE;
    uint32_t serial_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<double> longest_{0};
    std::thread thread_;
};

// Runs the event loop until `done` holds; false after `timeoutMs`.
bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Runs the event loop until the process's processor time has not grown for `stillMs`.
void spinUntilIdle(pid_t pid, int stillMs, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QElapsedTimer still;
    still.start();
    double last = FreshProcess::cpuMs(pid);
    while (still.elapsed() < stillMs && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
        const double now = FreshProcess::cpuMs(pid);
        if (now - last > 2) {
            still.restart();
        }
        last = now;
    }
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

    // The panel listens when there is a display and a bus to reach it over.
    const bool withPanel = qEnvironmentVariableIsSet("DISPLAY") &&
                           qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    const QString dataFolder = DataManager::sharedManager().savePath();
    DBManager::Environment environment =
        FakeStore::environment(home.filePath(QStringLiteral("db.sqlite3")), 2e9);
    if (withPanel) {
        environment.notifier = std::make_shared<DBusNotifier>();
    }
    DBManager store(std::move(environment));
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

    // A fresh panel: it asks whether the application runs, then for both lists, which the store
    // answers; then it settles.
    pid_t panel = -1;
    std::unique_ptr<PanelPing> panelPing;
    const QString channel = home.filePath(QStringLiteral("data-home/QZ8K3T6WPM.wormhole/wormhole"));
    const char* panelExecutable = std::getenv("QUILLBOX_BENCH_WIDGET");
    if (!panelExecutable || !*panelExecutable) {
        panelExecutable = QUILLBOX_WIDGET_EXECUTABLE;
    }
    if (withPanel) {
        panel = FreshProcess::spawn({panelExecutable}, {});
        panelPing = std::make_unique<PanelPing>();
        const bool answered = spinUntil(
            [&] {
                return QFile::exists(channel + QStringLiteral("/response.update.recent.archive")) &&
                       QFile::exists(channel + QStringLiteral("/response.update.marked.archive"));
            },
            60000);
        if (!answered || !panelPing->findWindow(panel, 30000)) {
            std::fprintf(stderr, "the panel did not start or ask for its lists\n");
            FreshProcess::terminate(panel);
            return 1;
        }
        spinUntilIdle(panel, 1000, 30000);
        panelPing->start();
        // The yardstick: the longest answer of the idle panel on this machine now.
        spinUntil([] { return false; }, 3000);
        std::printf("the panel (a fresh %s) holds its lists; its idle window's longest answer "
                    "over 3 s: %.1f ms\n",
                    panelExecutable, panelPing->stop());
    }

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
    const double panelCpuBefore = withPanel ? FreshProcess::cpuMs(panel) : 0;
    if (panelPing) {
        panelPing->start();
    }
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
    double panelLongest = 0;
    double panelCpu = 0;
    if (panelPing) {
        // The panel has taken the message once it is written and the panel's processor time
        // holds still.
        spinUntil([&] { return QFile::exists(channel + QStringLiteral("/delete.archive")); },
                  60000);
        spinUntilIdle(panel, 1000, 60000);
        panelLongest = panelPing->stop();
        panelCpu = FreshProcess::cpuMs(panel) - panelCpuBefore;
        FreshProcess::terminate(panel);
    }
    std::printf("the call holds the main thread %lld ms; lists empty after %lld ms, data files "
                "gone after %lld ms\n",
                static_cast<long long>(callMs), static_cast<long long>(listsEmptyMs),
                static_cast<long long>(filesGoneMs.load()));
    std::printf("longest stretch without an event-loop turn: %.1f ms; yardstick: %d files "
                "unlinked in a plain loop in %lld ms\n",
                longestGap / 1e6, files, static_cast<long long>(plainMs));
    if (withPanel) {
        std::printf("the panel: longest wait for its window's answer while it takes the \"delete\" "
                    "of %d records: %.1f ms (target <= 100); its processor time for it %.0f ms\n",
                    records, panelLongest, panelCpu);
    } else {
        std::printf("the panel: not measured (needs a display and a session bus)\n");
    }
    return 0;
}
