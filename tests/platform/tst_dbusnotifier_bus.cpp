/*
 * Checks DBusNotifier on a real session bus. A post must reach observers of exactly that name, on
 * the same connection or on a second one. Delivery always happens on the main thread, even when
 * the post comes from a worker thread. A disposed subscription hears nothing, even if it was ended
 * on another thread. The raw-signal test pins the object path, interface and member in both
 * directions. Without a bus nothing is heard, and a single line is logged in the platform
 * category.
 */
#include "core/MainQueue.h"
#include "platform/linux/DBusNotifier.h"
#include "tests/common/TestMain.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTest>

#include <thread>

namespace {

// Everything heard of one name: how often, and whether always on the main thread.
struct Heard {
    // Incremented by the callback; read by QTRY_COMPARE while the event loop runs.
    int count = 0;
    bool allOnMainThread = true;

    std::function<void()> callback()
    {
        // Captures this: each test declares its Heard before the Subscription that uses it, so the
        // subscription is destroyed first.
        return [this] {
            ++count;
            allOnMainThread = allOnMainThread && MainQueue::isMainThread();
        };
    }
};

QDBusConnection secondConnection()
{
    // A separately named connection has its own unique name on the bus, so posts between the two
    // travel like posts between processes.
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("second"));
}

} // namespace

// Records the raw "Posted" signals on the bus.
class RawListener : public QObject {
    Q_OBJECT
public:
    QStringList names;

public slots:
    void posted(const QString& name) { names.append(name); }
};

class TestDBusNotifierBus : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(QDBusConnection::sessionBus().isConnected()); }

    void postReachesObserverOnAnotherConnection()
    {
        DBusNotifier poster;
        DBusNotifier observer(secondConnection());
        Heard insert;
        Heard mark;
        Subscription a = observer.observe("insert", insert.callback());
        Subscription b = observer.observe("mark", mark.callback());
        poster.post("mark");
        poster.post("insert");
        // QTRY_COMPARE turns the event loop until the count arrives or its timeout passes; the two
        // posts went out in the other order.
        QTRY_COMPARE(insert.count, 1);
        QTRY_COMPARE(mark.count, 1);
        QVERIFY(insert.allOnMainThread);
    }

    void otherNamesAreNotHeard()
    {
        DBusNotifier notifier;
        Heard copy;
        Heard done;
        Subscription a = notifier.observe("copy", copy.callback());
        Subscription b = notifier.observe("done", done.callback());
        // Near misses: one extends an observed name and one is a prefix of another, and neither
        // may reach `copy`.
        notifier.post("copy.not");
        notifier.post("cop");
        notifier.post("done");
        QTRY_COMPARE(done.count, 1);
        QCOMPARE(copy.count, 0); // the bus delivers in order: the earlier posts are past
    }

    void sameConnectionAndTwoObserversAllHear()
    {
        DBusNotifier notifier;
        Heard first;
        Heard second;
        Subscription a = notifier.observe("delete", first.callback());
        // Two observers of one name on one notifier must each be called once.
        Subscription b = notifier.observe("delete", second.callback());
        notifier.post("delete");
        QTRY_COMPARE(first.count, 1);
        QTRY_COMPARE(second.count, 1);
    }

    void postFromAnotherThread()
    {
        DBusNotifier poster(secondConnection());
        DBusNotifier observer;
        Heard heard;
        Subscription s = observer.observe("insert", heard.callback());
        // The post is made and the thread joined before the event loop turns, so delivery has to
        // be brought to the main thread.
        std::thread worker([&poster] { poster.post("insert"); });
        worker.join();
        QTRY_COMPARE(heard.count, 1);
        QVERIFY(heard.allOnMainThread);
    }

    void disposedSubscriptionHearsNothing()
    {
        DBusNotifier notifier;
        Heard gone;
        Heard marker;
        Subscription a = notifier.observe("app.terminate", gone.callback());
        Subscription b = notifier.observe("marker", marker.callback());
        // Disposed before anything is posted; the later `marker` post shows that delivery has
        // passed.
        a.dispose();
        notifier.post("app.terminate");
        notifier.post("marker");
        QTRY_COMPARE(marker.count, 1);
        QCOMPARE(gone.count, 0);
    }

    void subscriptionEndedOnAnotherThread()
    {
        DBusNotifier notifier;
        Heard gone;
        Heard marker;
        Subscription a = notifier.observe("app.terminate", gone.callback());
        Subscription b = notifier.observe("marker", marker.callback());
        std::thread worker([&a] { a.dispose(); });
        worker.join();
        QCoreApplication::sendPostedEvents(); // the removal runs on the main thread
        notifier.post("app.terminate");
        notifier.post("marker");
        QTRY_COMPARE(marker.count, 1);
        QCOMPARE(gone.count, 0);
    }

    // The signal on the wire, both ways.
    void wireFormat()
    {
        RawListener raw;
        // Listens on the session connection for any sender, so it hears the post from the second
        // connection.
        QVERIFY(QDBusConnection::sessionBus().connect(QString(), "/org/quillbox/Channel",
                                                      "org.quillbox.Channel", "Posted", &raw,
                                                      SLOT(posted(QString))));
        DBusNotifier notifier(secondConnection());
        notifier.post("app.launched");
        QTRY_COMPARE(raw.names, QStringList{"app.launched"});

        Heard heard;
        Subscription s = notifier.observe("request.update.recent", heard.callback());
        QDBusMessage signal =
            QDBusMessage::createSignal("/org/quillbox/Channel", "org.quillbox.Channel", "Posted");
        // A hand-made signal with one string argument checks that the notifier accepts any sender,
        // not just another DBusNotifier.
        signal << QStringLiteral("request.update.recent");
        QVERIFY(QDBusConnection::sessionBus().send(signal));
        QTRY_COMPARE(heard.count, 1);
        // Disconnects before `raw`, a local, is destroyed.
        QDBusConnection::sessionBus().disconnect(QString(), "/org/quillbox/Channel",
                                                 "org.quillbox.Channel", "Posted", &raw,
                                                 SLOT(posted(QString)));
    }

    void withoutBusNothingHappens()
    {
        // Static because the handler must be a captureless lambda to convert to QtMessageHandler;
        // reset so a repeated run starts at zero.
        static int lines = 0;
        lines = 0;
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext& context, const QString&) {
                if (QByteArray(context.category) == "quillbox.platform") {
                    ++lines;
                }
            });
        {
            // A connection under a name that was never connected is not connected, so the notifier
            // must work without a bus.
            DBusNotifier notifier(QDBusConnection(QStringLiteral("never connected")));
            Heard heard;
            Subscription s = notifier.observe("insert", heard.callback());
            // Observing without a bus gives an inactive subscription.
            QVERIFY(!s.isActive());
            notifier.post("insert");
            notifier.post("insert");
            QCoreApplication::sendPostedEvents();
            QCOMPARE(heard.count, 0);
        }
        qInstallMessageHandler(previous);
        // One failed observe and two failed posts still give exactly one line in the platform
        // category.
        QCOMPARE(lines, 1);
    }
};

// Needs no GUI application: only the event loop and the session bus are used.
QUILLBOX_TEST_GUILESS_MAIN(TestDBusNotifierBus)
#include "tst_dbusnotifier_bus.moc"
