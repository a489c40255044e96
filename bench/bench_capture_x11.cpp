// Figures for reading another application's copy from the real X clipboard (run it under Xvfb:
// scripts/isolated-session --display build/bench/bench_capture_x11 [--old <quillbox>]):
// - the whole program, a fresh `quillbox` (and, with --old, an older build in the same run):
//   copy to stored, from the owner taking the clipboard to the "insert" message that follows the
//   row's insert, median and p90 over copies at random moments; and its idle wakeups, the context
//   switches of all its threads over 10 s once it has settled;
// - capture latency: from the owner taking the clipboard to the pasteboard's items in hand on
//   the main thread (the change count moved and items() answered), with a normal owner offering
//   text and HTML; next to it the yardstick `xclip -o` reading the same copy;
// - the main thread's longest stall while an owner answers TARGETS but never sends data, with
//   the watcher's 0.1 s poll running.
#include "bench/common/FreshProcess.h"
#include "platform/linux/LinuxPasteboard.h"
#include "platform/linux/X11ClipboardServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int kRounds = 200;
constexpr int kXclipRounds = 30;
constexpr int kStallWindowMs = 20000;
constexpr int kProgramRounds = 100;
constexpr int kIdleSeconds = 10;

xcb_atom_t intern(xcb_connection_t* connection, const char* name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Another application on its own X connection: takes CLIPBOARD on request and serves text and
// HTML, or, when stalled, answers TARGETS and never sends the data.
class Owner : public QThread {
public:
    explicit Owner(bool stalled) : stalled_(stalled)
    {
        connection_ = xcb_connect(nullptr, nullptr);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
        clipboard_ = intern(connection_, "CLIPBOARD");
        targets_ = intern(connection_, "TARGETS");
        plain_ = intern(connection_, "text/plain");
        html_ = intern(connection_, "text/html");
        utf8_ = intern(connection_, "UTF8_STRING");
        wake_ = intern(connection_, "QUILLBOX_BENCH_WAKE");
        xcb_flush(connection_);
    }
    ~Owner() override
    {
        stop_ = true;
        take(); // wakes the event wait
        wait();
        xcb_disconnect(connection_);
    }

    // Its window becomes the active one, as a window manager would name it (Xvfb runs none).
    void activate()
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, screen->root,
                            intern(connection_, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1,
                            &window_);
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    // Takes the clipboard with a new text, from the owner's thread.
    void take()
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window_;
        message.type = wake_;
        xcb_send_event(connection_, 0, window_, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
    }

protected:
    void run() override
    {
        int serial = 0;
        while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CLIENT_MESSAGE) {
                if (stop_) {
                    std::free(event);
                    break;
                }
                ++serial;
                text_ = "copied text number " + QByteArray::number(serial);
                xcb_set_selection_owner(connection_, window_, clipboard_, XCB_CURRENT_TIME);
                xcb_flush(connection_);
            } else if (type == XCB_SELECTION_REQUEST) {
                serve(*reinterpret_cast<xcb_selection_request_event_t*>(event));
            }
            std::free(event);
        }
    }

private:
    void serve(const xcb_selection_request_event_t& request)
    {
        const xcb_atom_t property =
            request.property == XCB_ATOM_NONE ? request.target : request.property;
        xcb_atom_t answered = property;
        if (request.target == targets_) {
            const xcb_atom_t list[] = {targets_, plain_, utf8_, html_};
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                XCB_ATOM_ATOM, 32, 4, list);
        } else if (stalled_) {
            return; // never answers
        } else if (request.target == html_) {
            const QByteArray html = "<b>" + text_ + "</b>";
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                request.target, 8, uint32_t(html.size()), html.constData());
        } else if (request.target == plain_ || request.target == utf8_) {
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                request.target, 8, uint32_t(text_.size()), text_.constData());
        } else {
            answered = XCB_ATOM_NONE;
        }
        X11ClipboardServer::answer(connection_, request, answered);
    }

    bool stalled_;
    std::atomic<bool> stop_{false};
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_atom_t clipboard_ = 0, targets_ = 0, plain_ = 0, html_ = 0, utf8_ = 0, wake_ = 0;
    QByteArray text_;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::min(values.size() - 1, size_t(p * values.size()))];
}

// Waits, serving the event loop, until the change count moves; then reads the items.
bool waitForCopy(Pasteboard& pasteboard, qint64 before, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (pasteboard.changeCount() == before) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return !pasteboard.items().isEmpty();
}

void latency(Pasteboard& pasteboard)
{
    Owner owner(false);
    owner.start();
    // The reader connects on its own thread: copies before that are not seen.
    for (int i = 0; i < 20; ++i) {
        const qint64 before = pasteboard.changeCount();
        owner.take();
        if (waitForCopy(pasteboard, before, 500)) {
            break;
        }
    }
    std::vector<double> times;
    for (int i = 0; i < kRounds; ++i) {
        const qint64 before = pasteboard.changeCount();
        QElapsedTimer timer;
        timer.start();
        owner.take();
        if (!waitForCopy(pasteboard, before, 10000)) {
            std::printf("copy %d was not seen\n", i);
            return;
        }
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        QThread::msleep(5);
    }
    std::vector<double> xclip;
    for (int i = 0; i < kXclipRounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        QProcess process;
        process.start(QStringLiteral("xclip"),
                      {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                       QStringLiteral("-o"), QStringLiteral("-t"), QStringLiteral("text/html")});
        process.waitForFinished(10000);
        xclip.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("capture latency, %d copies of text+HTML: median %.2f ms, p90 %.2f ms, max %.2f "
                "ms\n",
                kRounds, median(times), percentile(times, 0.9), percentile(times, 1.0));
    std::printf("yardstick `xclip -o -t text/html`, %d runs: median %.2f ms\n", kXclipRounds,
                median(xclip));
}

// The main thread's pulse: the longest gap between two turns of its event loop.
class Pulse {
public:
    Pulse()
    {
        clock_.start();
        last_ = clock_.nsecsElapsed();
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        timer_.start();
    }
    double longestMs() const { return double(longest_) / 1e6; }

private:
    QElapsedTimer clock_;
    QTimer timer_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

void runEventsFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void stall(Pasteboard& pasteboard)
{
    // The yardstick, as this machine is noisy: the idle main thread over as long a time.
    {
        Pulse idle;
        runEventsFor(6000);
        std::printf("yardstick: longest gap of the idle main thread over 6 s: %.1f ms\n",
                    idle.longestMs());
    }
    Owner owner(true);
    owner.start();
    // The watcher's poll: every 0.1 s, a moved count reads the items.
    qint64 seen = pasteboard.changeCount();
    bool read = false;
    double itemsMs = 0;
    int types = -1;
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (pasteboard.changeCount() != seen) {
            seen = pasteboard.changeCount();
            QElapsedTimer reading;
            reading.start();
            const auto items = pasteboard.items();
            itemsMs = double(reading.nsecsElapsed()) / 1e6;
            types = items.isEmpty() ? 0 : int(items.first().types().size());
            read = true;
        }
    });
    Pulse pulse;
    poll.start();
    owner.take();
    QElapsedTimer window;
    window.start();
    // Until the copy was handled and 6 s passed (a reader's deadline is 5 s), or the window ends.
    while (window.elapsed() < kStallWindowMs && !(read && window.elapsed() > 6000)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // The pulse after a stall is the one that measures it.
    runEventsFor(300);
    std::printf("stalled owner (3 types, no data): main thread's longest stall %.1f ms over %.1f s"
                " (poll period 100 ms); items() took %.1f ms and gave %d types\n",
                pulse.longestMs(), double(window.elapsed()) / 1e3, itemsMs, types);
}

// Context switches of every thread of the process, by thread name.
QMap<QString, qint64> switchesByThread(pid_t pid)
{
    QMap<QString, qint64> switches;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly)) {
            continue;
        }
        QString name;
        qint64 count = 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Name:")) {
                name = QString::fromUtf8(line.mid(5).trimmed());
            } else if (line.contains("voluntary_ctxt_switches:")) {
                count += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            }
        }
        switches[name + u' ' + task] = count;
    }
    return switches;
}

struct ProgramFigures {
    std::vector<double> copyToStored; // ms
    double idlePerSecond = -1;
    QStringList busiest; // threads that woke while idle
};

// One fresh `quillbox` with a history of its own: copies made by `owner` at random moments, each
// timed to its "insert" message; then the process left alone.
ProgramFigures measureProgram(const std::string& executable, Owner& owner)
{
    ProgramFigures figures;
    BenchHome home;
    if (!home.prepare()) {
        return figures;
    }
    FreshProcess::FileWatch channel(home.channel());
    const pid_t quillbox = FreshProcess::spawn({executable}, home.environment());
    if (quillbox <= 0 || !channel.waitFor("response.update.recent.archive", 30000)) {
        std::printf("%s did not start\n", executable.c_str());
        FreshProcess::terminate(quillbox);
        return figures;
    }
    QThread::msleep(500); // watching has begun
    // Until the first copy is stored: the reader is connected.
    bool stored = false;
    for (int i = 0; i < 20 && !stored; ++i) {
        owner.take();
        stored = channel.waitFor("insert.archive", 1000);
    }
    QRandomGenerator random(5);
    for (int i = 0; stored && i < kProgramRounds; ++i) {
        // At a random moment, so a poll's period is sampled evenly; late events are read away.
        channel.waitFor("", int(random.bounded(20, 120)));
        QElapsedTimer timer;
        timer.start();
        owner.take();
        if (!channel.waitFor("insert.archive", 5000)) {
            std::printf("copy %d was not stored\n", i);
            break;
        }
        figures.copyToStored.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    // Idle: no copy, no window in front of its own.
    QThread::msleep(3000);
    const QMap<QString, qint64> before = switchesByThread(quillbox);
    QThread::sleep(kIdleSeconds);
    const QMap<QString, qint64> after = switchesByThread(quillbox);
    qint64 total = 0;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const qint64 woke = it.value() - before.value(it.key(), 0);
        total += woke;
        if (woke > 0) {
            figures.busiest.append(QStringLiteral("%1: %2").arg(it.key()).arg(woke));
        }
    }
    figures.idlePerSecond = double(total) / kIdleSeconds;
    FreshProcess::terminate(quillbox);
    return figures;
}

void program(const std::vector<std::pair<std::string, std::string>>& builds)
{
    Owner owner(false);
    owner.start();
    owner.activate();
    std::vector<double> xclip;
    for (const auto& [name, executable] : builds) {
        const ProgramFigures figures = measureProgram(executable, owner);
        std::printf("%s build (%s):\n", name.c_str(), executable.c_str());
        std::printf("  copy to stored, %zu copies of text+HTML: median %.1f ms, p90 %.1f ms, "
                    "max %.1f ms (target: median <= 20, p90 <= 40)\n",
                    figures.copyToStored.size(), median(figures.copyToStored),
                    percentile(figures.copyToStored, 0.9), percentile(figures.copyToStored, 1.0));
        std::printf("  idle: %.1f wakeups/s over all threads for %d s (target <= 1)%s%s\n",
                    figures.idlePerSecond, kIdleSeconds,
                    figures.busiest.isEmpty() ? "" : "; woke: ",
                    qPrintable(figures.busiest.join(QStringLiteral(", "))));
        // The yardstick, in between: one read of the same owner's copy by another program.
        for (int i = 0; i < 10; ++i) {
            xclip.push_back(FreshProcess::timedRun(
                {"xclip", "-selection", "clipboard", "-o", "-t", "text/html"}));
        }
    }
    std::printf("yardstick `xclip -o -t text/html` of the same owner, %zu runs: median %.1f ms\n\n",
                xclip.size(), median(xclip));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::printf("needs an X display (scripts/isolated-session --display)\n");
        return 1;
    }
    const bool stallOnly = argc > 1 && qstrcmp(argv[1], "--stall") == 0;
    if (!stallOnly) {
        // Before a reader of the bench's own is there to read every copy too.
        std::vector<std::pair<std::string, std::string>> builds;
        if (argc > 2 && qstrcmp(argv[1], "--old") == 0) {
            builds.emplace_back("old", argv[2]);
        }
        builds.emplace_back("this", QUILLBOX_EXECUTABLE);
        program(builds);
    }
    auto pasteboard = std::make_shared<LinuxPasteboard>();
    if (!stallOnly) {
        latency(*pasteboard);
    }
    stall(*pasteboard);
    return 0;
}
