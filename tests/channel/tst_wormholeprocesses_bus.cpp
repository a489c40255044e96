// Two processes on one session bus: this test, and itself started again as the sender.
#include "channel/Wormhole.h"
#include "core/MainQueue.h"
#include "platform/Platform.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestMain.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QTest>

#include <thread>

namespace {

const QString kGroup = QStringLiteral("QZ8K3T6WPM.wormhole");
const QString kDirectory = QStringLiteral("wormhole");
const char* const kSenderFlag = "--send-insert";

SummaryPtr insertedSummary()
{
    auto s = std::make_shared<PBContent_Extension>();
    s->uuid = QStringLiteral("0C9D4E2F-5A61-4B7C-8D90-E1F2A3B4C5D6");
    s->date = 1734300000.125;
    s->app = QStringLiteral("org.mozilla.firefox");
    s->desc = QStringLiteral("https://example.org/ö");
    s->marked = false;
    return s;
}

// A round trip to the bus: it has handled every message this process sent before.
bool syncWithBus()
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId"));
    return reply.type() == QDBusMessage::ReplyMessage;
}

// The application's side: sends "insert" from a worker thread, as the store does from its
// database queue, and makes sure the bus has the signal before the process ends.
int sendInsert()
{
    Wormhole wormhole(kGroup, kDirectory, Platform::notifier());
    std::thread queue(
        [&wormhole] { wormhole.passMessageObject(ChannelPayload(insertedSummary()), "insert"); });
    queue.join();
    return syncWithBus() ? 0 : 1;
}

} // namespace

class TestWormholeProcessesBus : public QObject {
    Q_OBJECT

private slots:
    void insertReachesTheOtherProcess()
    {
        TempHome home; // the sender inherits its folders
        Wormhole widget(kGroup, kDirectory, Platform::notifier());
        OptionalPayload received;
        int calls = 0;
        bool onMainThread = false;
        widget.listenForMessageWithIdentifier("insert", [&](const OptionalPayload& payload) {
            received = payload;
            onMainThread = MainQueue::isMainThread();
            ++calls;
        });
        QVERIFY(syncWithBus()); // the bus knows our match rule before the sender starts

        QProcess sender;
        sender.setProcessChannelMode(QProcess::ForwardedChannels);
        sender.start(QCoreApplication::applicationFilePath(), {kSenderFlag});
        QVERIFY(sender.waitForFinished(30000));
        QCOMPARE(sender.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sender.exitCode(), 0);

        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 30000);
        QVERIFY(onMainThread);
        QVERIFY(received);
        QVERIFY(std::holds_alternative<SummaryPtr>(*received));
        QVERIFY(std::get<SummaryPtr>(*received)->sameSummary(*insertedSummary()));
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], kSenderFlag) == 0) {
        return sendInsert(); // in the folders of the test that started it
    }
    TestMain::SealedHome sealedHome;
    return TestMain::run<TestWormholeProcessesBus>(argc, argv);
}

#include "tst_wormholeprocesses_bus.moc"
