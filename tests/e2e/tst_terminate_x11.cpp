#include "channel/SummaryArchive.h"
#include "platform/linux/DBusNotifier.h"
#include "tests/common/ForeignClipboard.h"
#include "tests/common/HistoryFile.h"
#include "tests/common/QuillboxProcess.h"
#include "tests/common/TempHome.h"
#include "tests/common/Xdotool.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <csignal>

// Quitting `quillbox` by signal runs the will-terminate reactions: "app.terminate" once, the
// settings file, and the quitting form of the keep-records policy after the clock has stopped.
class TestTerminateX11 : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> home_;

    QString documents() const { return home_->dataHome() + QStringLiteral("/Quillbox"); }

    void writeConfig(const QByteArray& json)
    {
        QVERIFY(QDir().mkpath(documents()));
        QFile file(documents() + QStringLiteral("/config"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

    static HistoryFile::Seed seed(const QString& uuid, double date, bool marked)
    {
        HistoryFile::Seed record;
        record.uuid = uuid;
        record.date = date;
        record.pbTypes = {QStringLiteral("public.utf8-plain-text")};
        record.data = {uuid.toUtf8()};
        record.marked = marked;
        record.keyword = uuid;
        return record;
    }

    static QStringList uuids()
    {
        QStringList result;
        for (const HistoryFile::Row& row : HistoryFile::rows()) {
            result.append(row.uuid);
        }
        return result;
    }

    static qsizetype indexOf(const QStringList& lines, const QString& fragment)
    {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].contains(fragment)) {
                return i;
            }
        }
        return -1;
    }

private slots:
    void init() { home_ = std::make_unique<TempHome>(); }
    void cleanup() { home_.reset(); }

    void quitBySignal_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void quitBySignal()
    {
        QFETCH(int, signal);
        const double now = QDateTime::currentSecsSinceEpoch();
        const QString u1 = QStringLiteral("00000000-0000-4000-8000-000000000001");
        const QString m2 = QStringLiteral("00000000-0000-4000-8000-000000000002");
        const QString u3 = QStringLiteral("00000000-0000-4000-8000-000000000003");
        const QString m4 = QStringLiteral("00000000-0000-4000-8000-000000000004");
        QVERIFY(HistoryFile::seed({seed(u1, now - 40, false), seed(m2, now - 30, true),
                                   seed(u3, now - 20, false), seed(m4, now - 10, true)}));
        // "Clear when exiting", a copy mode that differs from the default, and a key that is
        // not a setting.
        writeConfig("{\"saveMode\":2,\"copyMode\":1,\"extra\":7}");

        int terminates = 0;
        DBusNotifier bus;
        Subscription subscription =
            bus.observe(QStringLiteral("app.terminate"), [&terminates] { ++terminates; });

        QuillboxProcess quillbox;
        QVERIFY(quillbox.start());
        // The first full load has put the records into the lists the policy walks.
        QVERIFY(quillbox.waitForCount(QStringLiteral("response.update.recent"), 1));
        QVERIFY(quillbox.quitWith(signal));

        // The policy ran in its quitting form: unmarked records and their files are gone.
        QVERIFY2(uuids() == (QStringList{m2, m4}), qPrintable(quillbox.lines().join(u'\n')));
        QVERIFY(!QFileInfo::exists(documents() + QStringLiteral("/data/") + u1 +
                                   QStringLiteral(".txt")));
        QVERIFY(QFileInfo::exists(documents() + QStringLiteral("/data/") + m2 +
                                  QStringLiteral(".txt")));
        QCOMPARE(HistoryFile::integrityCheck(), QStringLiteral("ok"));

        // After the clock had stopped.
        const QStringList lines = quillbox.lines();
        const qsizetype clockStopped = indexOf(lines, QStringLiteral("Stop Clock"));
        const qsizetype policy = indexOf(lines, QStringLiteral("delete data count: 2"));
        QVERIFY2(clockStopped >= 0 && policy > clockStopped, qPrintable(lines.join(u'\n')));
        QCOMPARE(quillbox.count(QStringLiteral("delete data count:")), 1);

        // The settings file holds the four settings, compact, and nothing else.
        QFile config(documents() + QStringLiteral("/config"));
        QVERIFY(config.open(QIODevice::ReadOnly));
        const QByteArray json = config.readAll();
        QVERIFY(!json.contains(' '));
        const QJsonObject object = QJsonDocument::fromJson(json).object();
        QCOMPARE(object.keys(), (QStringList{"copyMode", "saveCount", "saveMode", "saveTime"}));
        QCOMPARE(object.value(u"saveMode").toInteger(), 2);
        QCOMPARE(object.value(u"copyMode").toInteger(), 1);

        // "app.terminate" went out once, with the empty text.
        QTRY_VERIFY2(terminates >= 1, qPrintable(quillbox.lines().join(u'\n')));
        // A round trip through the bus daemon: a second notice would have arrived by now.
        QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.DBus"));
        QCoreApplication::processEvents();
        QVERIFY2(terminates == 1, qPrintable(quillbox.lines().join(u'\n')));
        QFile message(home_->dataHome() +
                      QStringLiteral("/QZ8K3T6WPM.wormhole/wormhole/app.terminate.archive"));
        QVERIFY(message.open(QIODevice::ReadOnly));
        const OptionalPayload payload = SummaryArchive::decode(message.readAll());
        QVERIFY(payload && std::holds_alternative<QString>(*payload));
        QVERIFY(std::get<QString>(*payload).isEmpty());
    }

    // A search in the main window hands its results to lists that live until the quit; the
    // quit must end them before the pools and the application they need go: no hang, no crash.
    void aQuitAfterASearchEndsCleanly_data()
    {
        QTest::addColumn<bool>("resultsShown");
        QTest::newRow("after the results came") << true;
        QTest::newRow("while the search runs") << false;
    }

    void aQuitAfterASearchEndsCleanly()
    {
        QFETCH(bool, resultsShown);
        const double now = QDateTime::currentSecsSinceEpoch();
        const QStringList words{QStringLiteral("quarterly"), QStringLiteral("report"),
                                QStringLiteral("meeting"),   QStringLiteral("notes"),
                                QStringLiteral("budget"),    QStringLiteral("draft")};
        QList<HistoryFile::Seed> records;
        for (int i = 0; i < 10000; ++i) {
            const QString uuid =
                QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
            HistoryFile::Seed record = seed(uuid, now - 30.0 * i, i % 20 == 0);
            record.keyword = words[i % words.size()] + u' ' + words[(i / 6) % words.size()] +
                             QStringLiteral(" %1").arg(i);
            // The rows alone: ten thousand data files would take the test's time to write.
            record.data.clear();
            records.append(record);
        }
        QVERIFY(HistoryFile::seed(records));

        QuillboxProcess quillbox;
        QVERIFY(quillbox.start());
        QVERIFY(quillbox.waitForCount(QStringLiteral("first frame with the tabs"), 1, 30000));
        const QString window =
            Xdotool::waitForWindow({QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                    QStringLiteral("^Quillbox$")},
                                   15000);
        QVERIFY(!window.isEmpty());
        // The search field lies at the top of the tab bar.
        QVERIFY(Xdotool::run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window,
                              QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                              QStringLiteral("110"), QStringLiteral("28"), QStringLiteral("click"),
                              QStringLiteral("1")}));
        QVERIFY(Xdotool::run({QStringLiteral("type"), QStringLiteral("--delay"),
                              QStringLiteral("60"), QStringLiteral("report")}));
        QVERIFY2(quillbox.waitForCount(QStringLiteral("search: "), 1, 30000),
                 qPrintable(quillbox.lines().join(u'\n')));
        if (resultsShown) {
            // The last keystroke's results are in the list.
            QTest::qWait(1500);
        }
        QVERIFY2(quillbox.quitWith(SIGTERM, 15000), qPrintable(quillbox.lines().join(u'\n')));
        QCOMPARE(quillbox.count(QStringLiteral("app.terminate")), 1);
    }

    void killedProcessWritesNoSettings()
    {
        writeConfig("{\"saveMode\":2}");
        QuillboxProcess quillbox;
        QVERIFY(quillbox.start());
        quillbox.killHard();
        QFile config(documents() + QStringLiteral("/config"));
        QVERIFY(config.open(QIODevice::ReadOnly));
        QCOMPARE(config.readAll(), QByteArray("{\"saveMode\":2}"));
    }
};

QUILLBOX_E2E_MAIN(TestTerminateX11)
#include "tst_terminate_x11.moc"
