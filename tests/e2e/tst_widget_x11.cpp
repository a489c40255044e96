/*
 * Runs the panel process beside the real application on one X11 display and one session bus, and
 * drives both from outside. WidgetProcess starts the panel and keeps its whole time-stamped log,
 * so the test can wait for log fragments and count them; BusListener records every channel notice
 * and the bus name that sent it, which is how the test learns the application's pid from
 * "app.launched". Each test computes window-local click points first, starts the panel, clicks
 * with xdotool, then checks log lines, clipboard contents read back with xclip, and history rows.
 * Whenever the test kills or quits the application it resets quillboxPid_; cleanup kills any
 * application the field still names.
 */
#include "platform/PasteboardTypes.h"
#include "platform/Platform.h"
#include "tests/common/ForeignClipboard.h"
#include "tests/common/HistoryFile.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestData.h"
#include "tests/common/TestMain.h"
#include "tests/common/Xdotool.h"
#include "tests/fakes/FakeNotifier.h"
#include "widget/TodayViewController.h"
#include "widget/WidgetHost.h"
#include "widget/WidgetMetrics.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>

namespace {

// QT_MESSAGE_PATTERN writes the stamp in this format, and timeOf parses the first field back with
// it, so both must use the same string.
const QString kTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");

// `quillbox-widget` as its own process, with every log line stamped with the wall clock. The
// `quillbox` it launches inherits its output, so both logs arrive here.
class WidgetProcess {
public:
    WidgetProcess()
    {
        // Starts from the caller's environment, then forces the xcb platform and turns on every
        // quillbox.* log category, since waitFor depends on those lines.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quillbox.*=true"));
        environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
                           QStringLiteral("%{time ") + kTimeFormat +
                               QStringLiteral("} %{category}: %{message}"));
        process_.setProcessEnvironment(environment);
        process_.setProgram(TestData::binaryDir() + QStringLiteral("/widget/quillbox-widget"));
        // Standard output is thrown away; only standard error, where Qt's default message handler
        // writes, is read.
        process_.setStandardOutputFile(QProcess::nullDevice());
    }
    // Kills a still-running panel so that a failed check, which returns early, leaves no window on
    // the display.
    ~WidgetProcess()
    {
        if (process_.state() == QProcess::Running) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    bool start()
    {
        process_.start();
        return process_.waitForStarted();
    }
    bool quit()
    {
        process_.terminate();
        return process_.waitForFinished(5000);
    }

    // Appends whatever has arrived to log_ and searches the whole log, so counts only grow and
    // callers compare against a count taken before an action. An empty fragment matches every
    // line, which is what dump relies on.
    QStringList lines(const QString& fragment)
    {
        log_ += process_.readAllStandardError();
        QStringList found;
        for (const QString& line : QString::fromUtf8(log_).split(u'\n')) {
            if (line.contains(fragment)) {
                found.append(line);
            }
        }
        return found;
    }
    // Polls until at least atLeast matching lines exist, e.g. tips + 1 to wait for the next tip.
    // It returns false on timeout or as soon as the panel has exited, and waits at most 10 ms for
    // output between checks.
    bool waitFor(const QString& fragment, int atLeast = 1, int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (lines(fragment).size() < atLeast) {
            if (deadline.hasExpired() || process_.state() != QProcess::Running) {
                return false;
            }
            process_.waitForReadyRead(10);
        }
        return true;
    }
    static QDateTime timeOf(const QString& line)
    {
        // The stamp is the text before the first space; an unparseable line gives an invalid
        // QDateTime.
        return QDateTime::fromString(line.section(u' ', 0, 0), kTimeFormat);
    }
    QString dump() { return lines(QString()).join(u'\n'); }

private:
    QProcess process_;
    QByteArray log_;
};

// Who sends the channel's notifications on the session bus.
class BusListener : public QObject {
    Q_OBJECT
public:
    BusListener()
    {
        // An empty service name means Posted is heard from any sender on that path and interface.
        QDBusConnection::sessionBus().connect(QString(), QStringLiteral("/org/quillbox/Channel"),
                                              QStringLiteral("org.quillbox.Channel"),
                                              QStringLiteral("Posted"), this,
                                              SLOT(posted(QDBusMessage)));
    }
    // Holds the last sender's bus name for each notice name, while heard keeps every name in
    // arrival order, repeats included.
    QHash<QString, QString> senderOf;
    QStringList heard;

public slots:
    void posted(const QDBusMessage& message)
    {
        // The first signal argument is the notice name; service() is the sender's unique bus name,
        // which servicePid can turn into a pid.
        const QString name = message.arguments().value(0).toString();
        heard.append(name);
        senderOf.insert(name, message.service());
    }
};

HistoryFile::Seed record(const QString& uuid, double date, qint64 type, const QStringList& types,
                         const QList<QByteArray>& data, const QString& keyword, bool marked)
{
    HistoryFile::Seed seed;
    seed.uuid = uuid;
    seed.date = date;
    seed.type = type;
    seed.pbTypes = types;
    seed.data = data;
    seed.keyword = keyword;
    seed.app = QStringLiteral("org.example.Editor");
    seed.marked = marked;
    return seed;
}

// Pads i to twelve digits, e.g. 5 gives 00000000-0000-4000-8000-000000000005; the panel's "first
// ..." log lines print these ids.
QString uuidFor(int i)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
}

// What the clipboard offers for one record, read back with xclip.
using Expected = QList<QPair<QString, QByteArray>>;

} // namespace

// The real panel beside the real application, on one display and one session bus.
class TestWidgetX11 : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> home_;
    // Pid of the application the panel launched, learned from the bus; 0 means there is nothing
    // for cleanup to kill.
    qint64 quillboxPid_ = 0;

    // Where the Launch button lies in the panel window, from a twin of the panel built in
    // this process on the same display (same fonts, same style), never shown.
    static QPoint launchButtonCentre()
    {
        // The twin runs in the test process, so it gets a FakeNotifier in place of the platform
        // notifier.
        Platform::setNotifier(std::make_shared<FakeNotifier>());
        auto* controller = new TodayViewController;
        WidgetHost twin(controller, controller);
        // WA_DontShowOnScreen lets show() lay the twin out without putting a window on the
        // display; processEvents lets that layout finish before geometry is read.
        twin.setAttribute(Qt::WA_DontShowOnScreen);
        twin.show();
        QCoreApplication::processEvents();
        QPushButton* button = controller->lanchButton();
        // Maps the button centre into the twin's coordinates, which stand for the panel window's
        // coordinates because both are laid out alike.
        return button->mapTo(&twin, button->rect().center());
    }

    // Rows stack below the host bar and the tab bar; e.g. row 2 lies at hostBarHeight +
    // tabBarHeight + 2.5 * rowHeight, halfway across the panel.
    static QPoint rowCentre(int row)
    {
        return {WidgetMetrics::panelWidth / 2,
                WidgetMetrics::hostBarHeight + WidgetMetrics::tabBarHeight +
                    WidgetMetrics::rowHeight * row + WidgetMetrics::rowHeight / 2};
    }

    // mousemove --window makes the point window-local, matching what launchButtonCentre and
    // rowCentre return.
    static bool click(const QString& window, const QPoint& at)
    {
        // The panel comes to the front first: Quillbox's main window may lie over it.
        return Xdotool::run({QStringLiteral("windowraise"), window, QStringLiteral("mousemove"),
                             QStringLiteral("--window"), window, QString::number(at.x()),
                             QString::number(at.y()), QStringLiteral("click"),
                             QStringLiteral("1")});
    }

private slots:
    void init() { home_ = std::make_unique<TempHome>(); }
    void cleanup()
    {
        // Covers a test that failed before it killed or quit the application itself.
        if (quillboxPid_ > 0) {
            ::kill(pid_t(quillboxPid_), SIGKILL);
            quillboxPid_ = 0;
        }
        home_.reset();
    }

    void panelBesideTheApplication()
    {
        const double now = QDateTime::currentSecsSinceEpoch();
        // A 6 by 5 image whose bytes are later compared exactly with what the clipboard offers as
        // image/png.
        const QByteArray png = TestData::pngBytes(6, 5, Qt::darkMagenta);
        // Newest first in the panel: the URL, the file, the image, RTF, HTML, plain text.
        QVERIFY(HistoryFile::seed({
            record(uuidFor(0), now - 600, 0, {PasteboardTypes::String}, {"plain words"},
                   "plain words", false),
            record(uuidFor(1), now - 500, 0, {PasteboardTypes::HTML, PasteboardTypes::String},
                   {"<b>bold</b>", "bold"}, "bold", true),
            record(uuidFor(2), now - 400, 0, {PasteboardTypes::RTF, PasteboardTypes::String},
                   {"{\\rtf1 rich}", "rich"}, "rich", false),
            record(uuidFor(3), now - 300, 2, {PasteboardTypes::PNG}, {png}, "", false),
            record(uuidFor(4), now - 200, 1, {PasteboardTypes::FileURL},
                   {"file:///tmp/quillbox-notes.txt"}, "quillbox-notes.txt", true),
            record(uuidFor(5), now - 100, 3, {PasteboardTypes::URL}, {"https://example.org/a"},
                   "https://example.org/a", false),
        }));
        // Measured before the panel starts, from the twin.
        const QPoint launch = launchButtonCentre();

        // Listening starts before the panel does, so its first notice is not missed.
        BusListener bus;
        WidgetProcess widget;
        QVERIFY(widget.start());
        const QString window = Xdotool::waitForWindow(
            {QStringLiteral("--name"), QStringLiteral("^Quillbox Widget$")}, 15000);
        QVERIFY(!window.isEmpty());

        // Without the application: the tip, and an unanswered question on the bus.
        QVERIFY2(widget.waitFor(QStringLiteral("tip shown")), qPrintable(widget.dump()));
        // The panel asks on the bus; after a short wait it must still show no content, since no
        // application answers.
        QTRY_VERIFY(bus.heard.contains(QStringLiteral("app.isLaunched")));
        QTest::qWait(300);
        QVERIFY(widget.lines(QStringLiteral("content shown")).isEmpty());

        // "Launch" starts `quillbox` beside the panel, and the panel fills.
        QVERIFY(click(window, launch));
        // Up to ten seconds for the launched application to announce itself; a failure reports the
        // click point.
        QTRY_VERIFY2_WITH_TIMEOUT(bus.senderOf.contains(QStringLiteral("app.launched")),
                                  qPrintable(QStringLiteral("Launch at %1,%2\n%3")
                                                 .arg(launch.x())
                                                 .arg(launch.y())
                                                 .arg(widget.dump())),
                                  10000);
        // The pid behind the sender's unique name, kept so cleanup can kill the application.
        quillboxPid_ = QDBusConnection::sessionBus()
                           .interface()
                           ->servicePid(bus.senderOf.value(QStringLiteral("app.launched")))
                           .value();
        QVERIFY(quillboxPid_ > 0);
        QVERIFY2(widget.waitFor(QStringLiteral("content shown")), qPrintable(widget.dump()));
        // List 0 holds all six seeded records, newest first; list 1 holds only the two marked
        // ones, the newest being uuidFor(4).
        QVERIFY2(widget.waitFor(QStringLiteral("list 0: 6 entries, first ") + uuidFor(5)),
                 qPrintable(widget.dump()));
        QVERIFY2(widget.waitFor(QStringLiteral("list 1: 2 entries, first ") + uuidFor(4)),
                 qPrintable(widget.dump()));
        QVERIFY(widget.waitFor(QStringLiteral("Start Watching")));

        // A copy in another application reaches Recents soon after its capture.
        const int inserts = widget.lines(QStringLiteral("insert.archive")).size();
        ForeignClipboard other;
        QVERIFY(other.xclip(QStringLiteral("text/plain"), "fresh words"));
        // One foreign copy should make seven entries and exactly one new insert.archive line.
        QVERIFY(widget.waitFor(QStringLiteral("list 0: 7 entries"), 1));
        QVERIFY(widget.lines(QStringLiteral("insert.archive")).size() == inserts + 1);
        const QList<HistoryFile::Row> rows = HistoryFile::rows();
        QCOMPARE(rows.size(), 7);
        QCOMPARE(rows.last().keyword, QStringLiteral("fresh words"));
        const QString shown = widget.lines(QStringLiteral("list 0: 7 entries")).first();
        QVERIFY2(shown.endsWith(rows.last().uuid), qPrintable(shown));
        // Milliseconds from the last insert.archive line to the first seven-entry line, both read
        // from the log stamps.
        const qint64 delay = WidgetProcess::timeOf(widget.lines("insert.archive").last())
                                 .msecsTo(WidgetProcess::timeOf(shown));
        qInfo("capture to Recents: %lld ms", qlonglong(delay));
        QVERIFY2(delay <= 300, qPrintable(QString::number(delay)));

        // Picking each row puts its record on the clipboard, and nothing is recorded again.
        const QList<Expected> expected = {
            {{"text/plain", "fresh words"}},
            {{"text/x-moz-url",
              QByteArray("h\0t\0t\0p\0s\0:\0/\0/\0e\0x\0a\0m\0p\0l\0e\0.\0o\0r\0g\0/"
                         "\0a\0\n\0",
                         44)}},
            {{"text/uri-list", "file:///tmp/quillbox-notes.txt\r\n"}},
            {{"image/png", png}},
            {{"text/rtf", "{\\rtf1 rich}"}, {"text/plain", "rich"}},
            {{"text/html", "<b>bold</b>"}, {"text/plain", "bold"}},
            {{"text/plain", "plain words"}},
        };
        // Capture lines before any row is picked; the count must be unchanged afterwards, so the
        // panel's own clipboard writes are never recorded again.
        const int gateLines = widget.lines(QStringLiteral("quillbox.capture: (")).size();
        for (int row = 0; row < expected.size(); ++row) {
            // Counted before the click so the wait is for one more change than before.
            const int changes = widget.lines(QStringLiteral("pasteboard.changeCount:")).size();
            QVERIFY(click(window, rowCentre(row)));
            QVERIFY2(widget.waitFor(QStringLiteral("pasteboard.changeCount:"), changes + 1),
                     qPrintable(QStringLiteral("row %1").arg(row)));
            for (const auto& [mime, bytes] : expected[row]) {
                QCOMPARE(ForeignClipboard::read(mime), std::optional<QByteArray>(bytes));
            }
        }
        // Gives a late capture time to show up before its absence is checked.
        QTest::qWait(300);
        QCOMPARE(widget.lines(QStringLiteral("quillbox.capture: (")).size(), gateLines);
        QCOMPARE(HistoryFile::rows().size(), 7);

        // Quitting the application brings the tip back.
        const int tips = widget.lines(QStringLiteral("tip shown")).size();
        // A normal quit by signal; the tip must come back, and the pid is cleared once the
        // application is gone.
        QCOMPARE(::kill(pid_t(quillboxPid_), SIGTERM), 0);
        QVERIFY2(widget.waitFor(QStringLiteral("tip shown"), tips + 1), qPrintable(widget.dump()));
        quillboxPid_ = 0;
        QVERIFY(widget.quit());
    }

    // An application that ends without a word, killed or crashed, sends no "app.terminate":
    // the panel finds out all the same and offers to launch it again.
    void aKilledApplicationBringsBackTheTip()
    {
        const QPoint launch = launchButtonCentre();
        BusListener bus;
        WidgetProcess widget;
        QVERIFY(widget.start());
        const QString window = Xdotool::waitForWindow(
            {QStringLiteral("--name"), QStringLiteral("^Quillbox Widget$")}, 15000);
        QVERIFY(!window.isEmpty());
        QVERIFY2(widget.waitFor(QStringLiteral("tip shown")), qPrintable(widget.dump()));

        // The first launch ends with SIGKILL, and the second proves the panel can launch again.
        // The old entry is removed so the wait only sees the new launch.
        for (int start = 1; start <= 2; ++start) {
            bus.senderOf.remove(QStringLiteral("app.launched"));
            QVERIFY(click(window, launch));
            QTRY_VERIFY2_WITH_TIMEOUT(bus.senderOf.contains(QStringLiteral("app.launched")),
                                      qPrintable(widget.dump()), 10000);
            quillboxPid_ = QDBusConnection::sessionBus()
                               .interface()
                               ->servicePid(bus.senderOf.value(QStringLiteral("app.launched")))
                               .value();
            QVERIFY(quillboxPid_ > 0);
            // The log keeps every earlier line, so the start-th "content shown" marks this
            // launch's content.
            QVERIFY2(widget.waitFor(QStringLiteral("content shown"), start),
                     qPrintable(widget.dump()));
            if (start == 1) {
                const int tips = widget.lines(QStringLiteral("tip shown")).size();
                QCOMPARE(::kill(pid_t(quillboxPid_), SIGKILL), 0);
                quillboxPid_ = 0;
                QVERIFY2(widget.waitFor(QStringLiteral("tip shown"), tips + 1),
                         qPrintable(widget.dump()));
            }
        }
        // The second application quits by SIGTERM before the panel is closed.
        QCOMPARE(::kill(pid_t(quillboxPid_), SIGTERM), 0);
        quillboxPid_ = 0;
        QVERIFY(widget.quit());
    }
};

QUILLBOX_TEST_MAIN(TestWidgetX11)
#include "tst_widget_x11.moc"
