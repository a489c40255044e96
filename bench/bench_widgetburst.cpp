// A burst of 10,000 channel notifications on the real session bus, as another process could
// send them: how long the panel's lists take to work through them and the longest time the
// main thread stays busy meanwhile, next to a bare endpoint listener that only counts (the
// channel's own cost). Run under a session bus: scripts/isolated-session build/bench/...
#include "channel/Wormhole.h"
#include "platform/Platform.h"
#include "platform/linux/DBusNotifier.h"
#include "widget/ListViewController.h"

#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

constexpr int kSignals = 10000;
const QString kGroup = QStringLiteral("QZ8K3T6WPM.wormhole");
const QString kDirectory = QStringLiteral("wormhole");

SummaryList summaries(int count, const QString& prefix)
{
    SummaryList list;
    for (int i = 0; i < count; ++i) {
        auto summary = std::make_shared<PBContent_Extension>();
        summary->uuid = prefix + QString::number(i);
        summary->date = 1700000000 + i;
        summary->desc = QStringLiteral("a line of copied text number %1").arg(i);
        summary->app = QStringLiteral("org.example.Editor");
        summary->marked = true;
        list.append(summary);
    }
    return list;
}

struct Figures {
    qint64 totalMs = -1;
    qint64 longestStallMs = 0;
};

// Posts `identifier` kSignals times from another bus connection and runs the event loop until
// `done` holds, probing the main thread every millisecond.
Figures burst(SystemNotifier& poster, const QString& identifier, const std::function<bool()>& done)
{
    QElapsedTimer clock;
    qint64 lastTick = 0;
    Figures figures;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        figures.longestStallMs = qMax(figures.longestStallMs, now - lastTick);
        lastTick = now;
    });
    clock.start();
    probe.start();
    for (int i = 0; i < kSignals; ++i) {
        poster.post(identifier);
    }
    lastTick = clock.elapsed();
    while (!done() && clock.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    figures.totalMs = done() ? clock.elapsed() : -1;
    return figures;
}

void report(const char* what, const Figures& figures)
{
    std::printf("%-58s %7lld ms   longest main-thread stall %5lld ms\n", what,
                static_cast<long long>(figures.totalMs),
                static_cast<long long>(figures.longestStallMs));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    QLoggingCategory::setFilterRules(QStringLiteral("quillbox.*=false"));
    QApplication qapp(argc, argv);
    if (!QDBusConnection::sessionBus().isConnected()) {
        std::fprintf(stderr, "no session bus: run it under dbus-run-session\n");
        return 1;
    }
    const double load = [] {
        QFile file(QStringLiteral("/proc/loadavg"));
        return file.open(QIODevice::ReadOnly) ? file.readLine().split(' ').value(0).toDouble() : -1;
    }();
    std::printf("load average at start: %.2f; %d notifications per burst\n", load, kSignals);

    auto listening = std::make_shared<DBusNotifier>();
    Platform::setNotifier(listening);
    DBusNotifier poster(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("poster")));
    Wormhole application(kGroup, kDirectory,
                         std::make_shared<DBusNotifier>(QDBusConnection::connectToBus(
                             QDBusConnection::SessionBus, QStringLiteral("writer"))));

    // Counts the notifications of one identifier that an endpoint has handed on.
    struct Counter {
        Counter(const QString& identifier, const std::shared_ptr<SystemNotifier>& notifier)
            : endpoint(kGroup, kDirectory, notifier)
        {
            endpoint.listenForMessageWithIdentifier(identifier,
                                                    [this](const OptionalPayload&) { ++heard; });
        }
        Wormhole endpoint;
        int heard = 0;
    };
    const auto settle = [](const std::function<bool()>& done) {
        while (!done()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    };
    // One message written by the application side, then the burst of its notification: once
    // with a bare listener alone (the channel's own cost, the yardstick), once with the list.
    const auto measure = [&](const QString& identifier, const ChannelPayload& payload,
                             ListViewController& list, const char* what) {
        list.hide();
        {
            Counter counter(identifier, listening);
            application.passMessageObject(payload, identifier);
            settle([&] { return counter.heard >= 1; });
            counter.heard = 0;
            const Figures bare =
                burst(poster, identifier, [&] { return counter.heard >= kSignals; });
            std::printf("%s\n", what);
            report("  bare endpoint listener (yardstick)", bare);
        }
        list.show();
        list.requestUpdate();
        Counter counter(identifier, listening);
        application.passMessageObject(payload, identifier);
        settle([&] { return counter.heard >= 1; });
        counter.heard = 0;
        const Figures withList =
            burst(poster, identifier, [&] { return counter.heard >= kSignals; });
        settle([&] {
            list.reloadIfNeeded();
            return true;
        });
        report("  the panel's list", withList);
    };

    ListViewController recents;
    recents.setCategory(ListViewController::recentsCategory);
    recents.resize(340, 460);
    recents.show();
    recents.requestUpdate();
    application.passMessageObject(summaries(20, QStringLiteral("R")),
                                  QStringLiteral("response.update.recent"));
    settle([&] { return recents.contents().has_value(); });
    measure(QStringLiteral("insert"), summaries(1, QStringLiteral("I")).first(), recents,
            "\"insert\" of one summary, Recents holding 20");
    std::printf("  Recents now holds %lld entries, shows %lld rows\n",
                static_cast<long long>(recents.contents()->size()),
                static_cast<long long>(recents.tableView()->numberOfRows()));
    measure(QStringLiteral("response.update.recent"), summaries(20, QStringLiteral("S")), recents,
            "\"response.update.recent\" of 20 summaries");

    ListViewController marked;
    marked.setCategory(ListViewController::markedCategory);
    marked.resize(340, 460);
    marked.show();
    marked.requestUpdate();
    application.passMessageObject(summaries(5000, QStringLiteral("M")),
                                  QStringLiteral("response.update.marked"));
    settle([&] { return marked.contents().has_value(); });
    // Each "mark" moves 20 summaries that the list holds back to its top.
    measure(QStringLiteral("mark"), summaries(20, QStringLiteral("M")), marked,
            "\"mark\" of 20 held summaries, Marked holding 5,000");
    return 0;
}
