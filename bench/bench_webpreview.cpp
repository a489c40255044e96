// The web engine as a user meets it in a fresh `quillbox` on a desktop (openbox on the display):
// - idle: resident memory and threads a few seconds after the first frame with the tabs, on an
//   empty history and on one of 100,000 records, and the main thread's longest stall meanwhile;
// - the first web preview: the pointer rests on the newest row (a web address served on
//   loopback) for a user's pause, then clicks it; from the pointer's arrival and from the click
//   to the page's colour on screen, the main thread's longest stall from the arrival on, and
//   whether the main window was unmapped or destroyed on the way (the window blanking).
// The main thread's stalls are the longest waits for its answers to channel pings
// ("app.isLaunched"); a direct fetch of the page from the same loopback server is the yardstick.
//
//   scripts/isolated-session --display build/bench/bench_webpreview [runs] [executable...]
//
// With several executables (an older build beside this one) each run starts them in turn.
#include "bench/common/ChannelPinger.h"
#include "bench/common/FreshProcess.h"
#include "bench/common/HistorySeed.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kRecords = 100000;
constexpr int kDefaultRuns = 5;
constexpr int kTimeoutMs = 30000;
constexpr int kSettleMs = 3000; // after the first frame with the tabs, before the idle figures
constexpr int kPauseMs = 400;   // the pointer rests on the row before the click
// Where the row and the preview pane lie in the 960 by 620 main window.
constexpr int kRowX = 400, kRowY = 30, kPaneX = 800, kPaneY = 300;
const char* const kTabsLine = "first frame with the tabs and Recents";
const QByteArray kPage = "<html><head><title>bench</title></head>"
                         "<body style=\"background:#00a000\">bench page</body></html>";

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Answers every request with the one page, on a thread of its own.
class PageServer final : public QThread {
public:
    ~PageServer() override
    {
        quit();
        wait();
    }
    quint16 start()
    {
        QThread::start();
        while (port_ == 0) {
            QThread::msleep(5);
        }
        return port_;
    }

protected:
    void run() override
    {
        QTcpServer server;
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (!socket->readAll().contains("\r\n\r\n")) {
                        return;
                    }
                    socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                  QByteArray::number(kPage.size()) + "\r\n\r\n" + kPage);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        server.listen(QHostAddress::LocalHost);
        port_ = server.serverPort();
        exec();
    }

private:
    std::atomic<quint16> port_ = 0;
};

// The bench's own X connection: finds the window, moves the pointer, reads a pixel, pings the
// application and notes what happens to its window.
class Display {
public:
    Display() : connection_(xcb_connect(nullptr, nullptr))
    {
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    }
    ~Display() { xcb_disconnect(connection_); }

    // Watches `window` (a Quillbox main window) from now on.
    void watch(xcb_window_t window)
    {
        // What earlier processes' windows went through is dropped: a new one may have the
        // same id.
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            std::free(event);
        }
        window_ = window;
        unmapped_ = false;
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
    }
    bool unmapped() const { return unmapped_; }

    // The window's top-left corner on the root window.
    std::optional<std::pair<int, int>> origin()
    {
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> reply(
            xcb_translate_coordinates_reply(
                connection_, xcb_translate_coordinates(connection_, window_, screen_->root, 0, 0),
                nullptr),
            &std::free);
        if (!reply) {
            return std::nullopt;
        }
        return std::make_pair(int(reply->dst_x), int(reply->dst_y));
    }

    // The pointer in the screen's far corner, off any window a start shows.
    void parkPointer() { warpPointer(screen_->width_in_pixels - 1, screen_->height_in_pixels - 1); }

    void warpPointer(int x, int y)
    {
        xcb_warp_pointer(connection_, XCB_NONE, screen_->root, 0, 0, 0, 0, int16_t(x), int16_t(y));
        xcb_flush(connection_);
    }

    // Whether the screen shows the page's green at (x, y).
    bool pageAt(int x, int y)
    {
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
            xcb_get_image_reply(connection_,
                                xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root,
                                              int16_t(x), int16_t(y), 1, 1, ~0u),
                                nullptr),
            &std::free);
        if (!reply || xcb_get_image_data_length(reply.get()) < 3) {
            return false;
        }
        const uint8_t* pixel = xcb_get_image_data(reply.get()); // blue, green, red
        return pixel[0] < 40 && pixel[1] > 130 && pixel[1] < 200 && pixel[2] < 40;
    }

    // Notes unmaps and destroys of the window since watch().
    void poll()
    {
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_UNMAP_NOTIFY) {
                unmapped_ = unmapped_ ||
                            reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == window_;
            } else if (type == XCB_DESTROY_NOTIFY) {
                unmapped_ = unmapped_ ||
                            reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == window_;
            }
            std::free(event);
        }
    }

private:
    xcb_connection_t* connection_;
    xcb_screen_t* screen_ = nullptr;
    xcb_window_t window_ = XCB_NONE;
    bool unmapped_ = false;
};

// A fresh process with its log in a file of the home.
class Quillbox {
public:
    Quillbox(const BenchHome& home, const std::string& executable)
        : logPath_(home.data().toStdString() + "/quillbox.log")
    {
        std::vector<std::string> environment = home.environment();
        environment.emplace_back("QT_LOGGING_RULES=quillbox.shell.debug=true");
        std::vector<char*> envp;
        for (std::string& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        std::string program = executable;
        char* argv[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, logPath_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Quillbox() { FreshProcess::terminate(pid_); }
    pid_t pid() const { return pid_; }

    bool waitFor(const char* text) const
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < kTimeoutMs) {
            QFile log(QString::fromStdString(logPath_));
            if (log.open(QIODevice::ReadOnly) && log.readAll().contains(text)) {
                return true;
            }
            QThread::msleep(10);
        }
        return false;
    }

    xcb_window_t mainWindow() const
    {
        QProcess search;
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--pid"), QString::number(pid_), QStringLiteral("--name"),
                      QStringLiteral("^Quillbox$")});
        search.waitForFinished();
        return xcb_window_t(search.readAllStandardOutput().split('\n').value(0).toULong());
    }

    int threads() const { return int(QDir(QStringLiteral("/proc/%1/task").arg(pid_)).count()) - 2; }

private:
    std::string logPath_;
    pid_t pid_ = -1;
};

struct Idle {
    double rssMiB = 0;
    int threads = 0;
    double stallMs = 0; // the main thread's longest, from the tabs' frame to the figures
};

struct Preview {
    double fromHoverMs = 0;
    double fromClickMs = 0;
    double stallMs = 0; // the main thread's longest, from the pointer's arrival to the page
    bool unmapped = false;
};

// Waits until the started executable idles after its tabs and takes the figures.
std::optional<Idle> idle(Display& display, Quillbox& quillbox, const BenchHome& home)
{
    if (quillbox.pid() < 0 || !quillbox.waitFor(kTabsLine)) {
        return std::nullopt;
    }
    const xcb_window_t window = quillbox.mainWindow();
    if (window == XCB_NONE) {
        return std::nullopt;
    }
    display.watch(window);
    ChannelPinger pinger(home.channel());
    pinger.start();
    QThread::msleep(kSettleMs);
    Idle figures;
    figures.stallMs = pinger.stop();
    figures.rssMiB = double(FreshProcess::statusKb(quillbox.pid(), "VmRSS:")) / 1024;
    figures.threads = quillbox.threads();
    return figures;
}

std::optional<Preview> preview(Display& display, const BenchHome& home)
{
    const auto origin = display.origin();
    if (!origin) {
        return std::nullopt;
    }
    const auto [x, y] = *origin;
    ChannelPinger pinger(home.channel());
    pinger.start();
    display.warpPointer(x + kRowX, y + kRowY);
    const Clock::time_point hover = Clock::now();
    QThread::msleep(kPauseMs);
    const Clock::time_point click = Clock::now();
    FreshProcess::spawn({"xdotool", "click", "1"}, {});
    Preview figures;
    while (msBetween(hover, Clock::now()) < kTimeoutMs) {
        display.poll();
        if (display.pageAt(x + kPaneX, y + kPaneY)) {
            const Clock::time_point now = Clock::now();
            figures.fromHoverMs = msBetween(hover, now);
            figures.fromClickMs = msBetween(click, now);
            break;
        }
        QThread::msleep(2);
    }
    figures.stallMs = pinger.stop();
    display.poll();
    figures.unmapped = display.unmapped();
    if (figures.fromHoverMs == 0) {
        return std::nullopt;
    }
    return figures;
}

// The yardstick: the page fetched straight from the server.
double fetch(quint16 port)
{
    QElapsedTimer timer;
    timer.start();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.waitForConnected();
    socket.write("GET /page HTTP/1.0\r\n\r\n");
    QByteArray got;
    while (socket.waitForReadyRead(2000)) {
        got += socket.readAll();
    }
    return got.contains("bench page") ? timer.nsecsElapsed() / 1e6 : -1;
}

struct Series {
    std::string executable;
    std::vector<double> emptyRss, emptyThreads, emptyStall, fullRss, fullThreads, fullStall,
        fromHover, fromClick, previewStall;
    int unmaps = 0;
};

} // namespace

int main(int argc, char** argv)
{
    using FreshProcess::median;
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;
    std::vector<Series> series;
    for (int i = 2; i < argc; ++i) {
        series.push_back({argv[i], {}, {}, {}, {}, {}, {}, {}, {}, {}, 0});
    }
    if (series.empty()) {
        series.push_back({QUILLBOX_EXECUTABLE, {}, {}, {}, {}, {}, {}, {}, {}, {}, 0});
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
    const pid_t windowManager = FreshProcess::spawn({"openbox"}, {});
    QThread::msleep(500);
    PageServer server;
    const quint16 port = server.start();

    BenchHome empty;
    BenchHome full;
    if (!empty.prepare() || !full.prepare()) {
        std::fprintf(stderr, "could not prepare the homes\n");
        return 1;
    }
    std::printf("filling %d records...\n", kRecords);
    HistorySeed::fill(full.dbPath(), full.documents() + QStringLiteral("/data"), kRecords);
    {
        SQLite::Database db(full.dbPath().toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Statement insert(db, "INSERT INTO pb_items (uuid, date, title, type, pb_type, "
                                     "data, app, marked, keyword) VALUES ('BENCH-WEB-PAGE', "
                                     "2e9, '', 3, 'public.url', '', 'bench', 0, ?)");
        insert.bind(1, "http://127.0.0.1:" + std::to_string(port) + "/page");
        insert.exec();
    }

    Display display;
    std::vector<double> fetches;
    for (int run = 0; run < runs; ++run) {
        fetches.push_back(fetch(port));
        for (Series& each : series) {
            std::optional<Idle> bare;
            display.parkPointer();
            {
                Quillbox quillbox(empty, each.executable);
                bare = idle(display, quillbox, empty);
            }
            std::optional<Idle> big;
            std::optional<Preview> shown;
            display.parkPointer();
            {
                Quillbox quillbox(full, each.executable);
                big = idle(display, quillbox, full);
                if (big) {
                    shown = preview(display, full);
                }
            }
            if (!bare || !big || !shown) {
                std::fprintf(stderr, "%s: no window or no page\n", each.executable.c_str());
                return 1;
            }
            each.emptyRss.push_back(bare->rssMiB);
            each.emptyThreads.push_back(bare->threads);
            each.emptyStall.push_back(bare->stallMs);
            each.fullRss.push_back(big->rssMiB);
            each.fullThreads.push_back(big->threads);
            each.fullStall.push_back(big->stallMs);
            each.fromHover.push_back(shown->fromHoverMs);
            each.fromClick.push_back(shown->fromClickMs);
            each.previewStall.push_back(shown->stallMs);
            each.unmaps += shown->unmapped ? 1 : 0;
            std::printf("run %d %s: idle empty %.1f MiB %d threads (stall %.0f ms), 100k %.1f "
                        "MiB %d threads (stall %.0f ms); page %.0f ms after the pointer, %.0f "
                        "ms after the click (stall %.0f ms)%s\n",
                        run + 1, each.executable.c_str(), bare->rssMiB, bare->threads,
                        bare->stallMs, big->rssMiB, big->threads, big->stallMs, shown->fromHoverMs,
                        shown->fromClickMs, shown->stallMs,
                        shown->unmapped ? ", main window unmapped" : "");
        }
    }
    FreshProcess::terminate(windowManager);

    std::printf("\nmedian of %d runs, fresh processes; the page fetched directly: %.1f ms; the "
                "pointer rests %d ms before the click\n",
                runs, median(fetches), kPauseMs);
    for (const Series& each : series) {
        std::printf("%s\n", each.executable.c_str());
        std::printf("  idle, empty history: %.1f MiB resident, %.0f threads; longest stall "
                    "after the tabs' frame %.0f ms\n",
                    median(each.emptyRss), median(each.emptyThreads), median(each.emptyStall));
        std::printf("  idle, 100k records:  %.1f MiB resident, %.0f threads; longest stall "
                    "after the tabs' frame %.0f ms\n",
                    median(each.fullRss), median(each.fullThreads), median(each.fullStall));
        std::printf("  first web page on screen: %.0f ms after the pointer came, %.0f ms after "
                    "the click; longest stall %.0f ms; main window unmapped in %d of %d runs\n",
                    median(each.fromHover), median(each.fromClick), median(each.previewStall),
                    each.unmaps, runs);
    }
    return 0;
}
