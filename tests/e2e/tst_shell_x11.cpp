#include "platform/FolderLock.h"
#include "platform/Paths.h"
#include "shell/ReopenService.h"
#include "tests/common/FileMode.h"
#include "tests/common/ForeignClipboard.h"
#include "tests/common/HistoryFile.h"
#include "tests/common/LoopbackHttpServer.h"
#include "tests/common/QuillboxProcess.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestData.h"
#include "tests/common/TrayHost.h"
#include "tests/common/X11KeyGrabber.h"
#include "tests/common/X11WindowWatch.h"
#include "tests/common/Xdotool.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUuid>
#include <QtTest>

#include <csignal>
#include <optional>

namespace {

bool nameOwned()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(
        ReopenService::serviceName());
}

// Whether the process has the library mapped.
bool mapped(qint64 pid, const QByteArray& library)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

} // namespace

// The whole application as a user meets it on a desktop: its tray icon in a real XEmbed tray
// (trayer), its menu, and a second start that hands over to the running one.
class TestShellX11 : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> home_;

private slots:
    void init() { home_ = std::make_unique<TempHome>(); }
    void cleanup() { home_.reset(); }

    void aSecondStartReopensTheFirstAndEnds()
    {
        QuillboxProcess first;
        QVERIFY(first.start());
        QVERIFY(nameOwned());

        QProcess second;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quillbox.*=true"));
        second.setProcessEnvironment(environment);
        second.start(QuillboxProcess::executablePath(), {});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // It handed over before touching the clipboard or the history.
        const QString secondLog = QString::fromUtf8(second.readAllStandardError());
        QVERIFY2(!secondLog.contains(QStringLiteral("Start Watching")), qPrintable(secondLog));
        QVERIFY2(!secondLog.contains(QStringLiteral("DB Path")), qPrintable(secondLog));

        QVERIFY2(first.waitForCount(QStringLiteral("reopen requested"), 1),
                 qPrintable(first.lines().join(u'\n')));
        QVERIFY(first.isRunning());
        QVERIFY(first.quitWith(SIGTERM));
        // The name goes with its owner: the next start is a first one again.
        QTRY_VERIFY(!nameOwned());
        QuillboxProcess next;
        QVERIFY(next.start());
        QVERIFY(next.quitWith(SIGTERM));
    }

    // A start that finds the data folder held by a recorder hands over to it, also when the
    // recorder has not reached the bus yet, and never opens the history.
    void aStartThatFindsTheFolderHeldHandsOverWithoutTheHistory_data()
    {
        QTest::addColumn<bool>("recorderOnTheBus");
        QTest::newRow("recorder on the bus") << true;
        QTest::newRow("recorder reaches the bus later") << false;
    }

    void aStartThatFindsTheFolderHeldHandsOverWithoutTheHistory()
    {
        QFETCH(bool, recorderOnTheBus);
        // This test is the recorder: it holds the folder and answers on the bus.
        const QString documents = Paths::dataFolder();
        const FolderLock lock(documents);
        QVERIFY(lock.isHeld());
        ReopenService recorder;
        QSignalSpy reopened(&recorder, &ReopenService::reopenRequested);
        if (recorderOnTheBus) {
            QCOMPARE(recorder.claim(), ReopenService::Claim::Owner);
        }

        QuillboxProcess second;
        QVERIFY(second.launch());
        if (!recorderOnTheBus) {
            QVERIFY2(
                second.waitForCount(QStringLiteral("waiting for the running Quillbox"), 1, 20000),
                qPrintable(second.lines().join(u'\n')));
            QVERIFY(second.isRunning());
            QCOMPARE(recorder.claim(), ReopenService::Claim::Owner);
        }
        QTRY_COMPARE_WITH_TIMEOUT(reopened.count(), 1, 20000);
        QVERIFY(second.waitForExit(20000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.count(QStringLiteral("DB Path")), 0);
        QCOMPARE(second.count(QStringLiteral("Start Watching")), 0);
        QVERIFY(!QFileInfo::exists(documents + QStringLiteral("/db.sqlite3")));
    }

    // The recorder a start waits for may end instead of reaching the bus: the start records.
    void aStartWaitingForTheRecorderRecordsOnceItHasEnded()
    {
        std::optional<FolderLock> lock(std::in_place, Paths::dataFolder());
        QVERIFY(lock->isHeld());
        QuillboxProcess second;
        QVERIFY(second.launch());
        QVERIFY2(second.waitForCount(QStringLiteral("waiting for the running Quillbox"), 1, 20000),
                 qPrintable(second.lines().join(u'\n')));
        lock.reset();
        QVERIFY2(second.waitForCount(QStringLiteral("Start Watching"), 1, 20000),
                 qPrintable(second.lines().join(u'\n')));
        QVERIFY(nameOwned());
        QVERIFY(second.quitWith(SIGTERM));
    }

    void theStoredShortcutsAreHeldUntilQuit()
    {
        // The user defaults as the preferences leave them.
        const QString defaults = home_->configHome() + QStringLiteral("/Quillbox");
        QVERIFY(QDir().mkpath(defaults));
        QFile file(defaults + QStringLiteral("/Quillbox.conf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nMainWindowShortcut=Ctrl+Alt+M\nMiniWindowShortcut=Ctrl+Alt+N\n");
        file.close();

        constexpr quint16 controlAlt = 0x04 | 0x08; // Control, Mod1
        constexpr quint16 capsLock = 0x02;
        QuillboxProcess quillbox;
        QVERIFY(quillbox.start());
        // The shortcuts are bound just after watching starts.
        QVERIFY2(quillbox.waitForCount(QStringLiteral("grabbed"), 2, 15000),
                 qPrintable(quillbox.lines().join(u'\n')));
        {
            X11KeyGrabber other;
            QVERIFY(!other.grab('m', controlAlt));
            QVERIFY(!other.grab('n', controlAlt | capsLock));
            QVERIFY(other.grab('b', controlAlt));
        }
        QVERIFY(quillbox.quitWith(SIGTERM));
        // The server lets go of a client's grabs when it has read the client's last requests,
        // which may come after the process is gone: asked until they are free.
        X11KeyGrabber other;
        QTRY_VERIFY(other.grab('m', controlAlt));
        QTRY_VERIFY(other.grab('n', controlAlt | capsLock));
    }

    // A shortcut without Ctrl, Alt or Super, from an older or hand-edited file, would take its
    // key from every application on the desktop.
    void aStoredShortcutWithoutAModifierIsNotGrabbed()
    {
        const QString defaults = home_->configHome() + QStringLiteral("/Quillbox");
        QVERIFY(QDir().mkpath(defaults));
        QFile file(defaults + QStringLiteral("/Quillbox.conf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nMainWindowShortcut=Tab\nMiniWindowShortcut=Ctrl+Alt+N\n");
        file.close();

        QuillboxProcess quillbox;
        QVERIFY(quillbox.start());
        QVERIFY2(quillbox.waitForCount(QStringLiteral("grabbed"), 1, 15000),
                 qPrintable(quillbox.lines().join(u'\n')));
        QVERIFY2(quillbox.waitForCount(QStringLiteral("Tab has no Ctrl, Alt or Super"), 1),
                 qPrintable(quillbox.lines().join(u'\n')));
        X11KeyGrabber other;
        constexpr quint32 tab = 0xff09;
        QVERIFY(other.grab(tab, 0));
        QVERIFY(!other.grab('n', 0x04 | 0x08));
        QCOMPARE(quillbox.count(QStringLiteral("Tab has no Ctrl, Alt or Super")), 1);
        QVERIFY(quillbox.quitWith(SIGTERM));
    }

    // --help and --version print and end, as desktop programs do: no window, no bus name, no
    // data folder.
    void helpAndVersionAnswerWithoutStarting_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("printed");
        const QString quillbox = QuillboxProcess::executablePath();
        const QString widget = TestData::binaryDir() + QStringLiteral("/widget/quillbox-widget");
        QTest::newRow("quillbox --help") << quillbox << "--help"
                                         << "Usage: " + quillbox + " [options]";
        QTest::newRow("quillbox -h") << quillbox << "-h"
                                     << "--version";
        QTest::newRow("quillbox --version") << quillbox << "--version"
                                            << "quillbox " QUILLBOX_VERSION "\n";
        QTest::newRow("quillbox-widget --help") << widget << "--help"
                                                << "Usage: " + widget + " [options]";
        QTest::newRow("quillbox-widget --version") << widget << "--version"
                                                   << "quillbox-widget " QUILLBOX_VERSION "\n";
    }

    void helpAndVersionAnswerWithoutStarting()
    {
        QFETCH(QString, program);
        QFETCH(QString, option);
        QFETCH(QString, printed);
        QProcess process;
        process.start(program, {option});
        const bool ended = process.waitForFinished(10000);
        if (!ended) {
            process.kill();
            process.waitForFinished();
        }
        QVERIFY2(ended, "it started instead");
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
        QVERIFY2(out.contains(printed), qPrintable(out));
        QVERIFY(!nameOwned());
        QVERIFY(!QFileInfo::exists(home_->dataHome() + QStringLiteral("/Quillbox")));
    }

    // The user defaults hold the shortcuts and the windows' places: owner-only, as the history
    // is, also a file an older version left readable to others.
    void theUserDefaultsAreOwnerOnly_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("fresh") << false;
        QTest::newRow("left readable") << true;
    }

    void theUserDefaultsAreOwnerOnly()
    {
        QFETCH(bool, existing);
        const QString defaults = home_->configHome() + QStringLiteral("/Quillbox/Quillbox.conf");
        if (existing) {
            QVERIFY(QDir().mkpath(QFileInfo(defaults).path()));
            QFile file(defaults);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[General]\nMiniWindowShortcut=Ctrl+Alt+N\n");
            file.close();
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                        QFile::ReadOther));
        }
        QuillboxProcess quillbox;
        QVERIFY(quillbox.start());
        // The main window's place is written when it moves.
        const QString window =
            Xdotool::waitForWindow({QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                    QStringLiteral("^Quillbox$")});
        QVERIFY(!window.isEmpty());
        QVERIFY(Xdotool::run(
            {QStringLiteral("windowmove"), window, QStringLiteral("40"), QStringLiteral("50")}));
        QTest::qWait(300);
        QVERIFY(quillbox.quitWith(SIGTERM));
        QVERIFY(QFileInfo::exists(defaults));
        QCOMPARE(fileMode(defaults), 0600);
        QCOMPARE(fileMode(QFileInfo(defaults).path()) & 077, 0);
        if (existing) {
            QFile file(defaults);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.readAll().contains("MiniWindowShortcut=Ctrl+Alt+N"));
        }
    }

    // The web engine stays out of a run that shows no web address: the window idles without it,
    // and the pointer on a text row leaves it unloaded. The pointer on a web address's row loads
    // it from the library beside the executable and starts it before any click; the click then
    // makes the view, and the page comes, while the window stays on the screen.
    void theWebEngineLoadsWhenThePointerRestsOnAWebAddress()
    {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.setPage("/page", "<html><head><title>page</title></head><body>here</body></html>");
        HistoryFile::Seed web;
        web.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        web.date = 1'700'000'100;
        web.type = 3;
        const QString address = server.url("/page").toString();
        web.pbTypes = {QStringLiteral("public.utf8-plain-text")};
        web.data = {address.toUtf8()};
        web.keyword = address;
        HistoryFile::Seed text;
        text.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        text.date = 1'700'000'000;
        text.pbTypes = {QStringLiteral("public.utf8-plain-text")};
        text.data = {"words of a text record"};
        text.keyword = QStringLiteral("words of a text record");
        QVERIFY(HistoryFile::seed({web, text}));

        QuillboxProcess quillbox;
        quillbox.setEnvironmentValue(QStringLiteral("QT_MESSAGE_PATTERN"),
                                     QStringLiteral("%{time process} %{category}: %{message}"));
        QVERIFY(quillbox.start());
        QVERIFY2(quillbox.waitForCount(QStringLiteral("first frame with the tabs"), 1, 20000),
                 qPrintable(quillbox.lines().join(u'\n')));
        const QString window =
            Xdotool::waitForWindow({QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                    QStringLiteral("^Quillbox$")});
        QVERIFY(!window.isEmpty());
        X11WindowWatch watch(window);
        QVERIFY(watch.isValid());
        // Rows of Recents: the web address first, the text below it.
        const auto pointAt = [&window](int row) {
            return Xdotool::run({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                                 QStringLiteral("400"), QString::number(30 + 81 * row)});
        };
        QVERIFY(pointAt(1));
        // Long after the window went idle, and with the pointer on the text, nothing of the
        // engine is there.
        QTest::qWait(2000);
        QVERIFY(!mapped(quillbox.pid(), "libQt6WebEngineCore"));
        QVERIFY(!mapped(quillbox.pid(), "libQt6Pdf"));
        QCOMPARE(quillbox.count(QStringLiteral("libquillbox_webview")), 0);

        QVERIFY(pointAt(0));
        QVERIFY2(quillbox.waitForCount(QStringLiteral("web engine started"), 1, 30000),
                 qPrintable(quillbox.lines().join(u'\n')));
        QVERIFY(mapped(quillbox.pid(), "libQt6WebEngineCore"));
        QCOMPARE(quillbox.count(QStringLiteral("web view made")), 0);

        QVERIFY(Xdotool::run({QStringLiteral("click"), QStringLiteral("1")}));
        QTRY_VERIFY_WITH_TIMEOUT(server.requestedPaths().contains(QStringLiteral("/page")), 30000);
        QVERIFY2(quillbox.waitForCount(QStringLiteral("web page shown (loaded)"), 1, 30000),
                 qPrintable(quillbox.lines().join(u'\n')));
        // The main window was never unmapped or made anew for the web view.
        QVERIFY(!watch.vanished());
        const QString library = TestData::binaryDir() + QStringLiteral("/shell/");
        QVERIFY2(quillbox.count(QStringLiteral("loaded ") + library +
                                QStringLiteral("libquillbox_webview.so")) == 1,
                 qPrintable(quillbox.lines().join(u'\n')));
        const QStringList timings = quillbox.lines().filter(QRegularExpression(
            QStringLiteral("first frame with the tabs|web engine|GL context|web page|web view|"
                           "previewing")));
        qInfo("%s", qPrintable(timings.join(u'\n')));
        QVERIFY(quillbox.quitWith(SIGTERM));
    }

    // PDF pages are drawn by the page drawer beside the executable, in a process of its own:
    // here the icon of the only row, an image record copied as a PDF. The application itself
    // never loads QtPdf.
    void pdfPagesAreDrawnBesideTheApplication()
    {
        HistoryFile::Seed record;
        record.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        record.date = 1'700'000'000;
        record.type = 2;
        record.pbTypes = {QStringLiteral("com.adobe.pdf")};
        // A page the reader mends: no cross-reference table.
        record.data = {"%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                       "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                       "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 100]>>endobj\n"
                       "trailer<</Root 1 0 R>>\n%%EOF\n"};
        QVERIFY(HistoryFile::seed({record}));

        QuillboxProcess quillbox;
        QVERIFY(quillbox.start());
        const QString drawn = QStringLiteral("PDF page drawn by ") + TestData::binaryDir() +
                              QStringLiteral("/shell/quillbox-pdf-render");
        QVERIFY2(quillbox.waitForCount(drawn, 1, 20000), qPrintable(quillbox.lines().join(u'\n')));
        QVERIFY(!mapped(quillbox.pid(), "libQt6Pdf"));
        QVERIFY(!mapped(quillbox.pid(), "libQt6WebEngineCore"));
        QCOMPARE(quillbox.count(QStringLiteral("PDF pages are not drawn")), 0);
        QVERIFY(quillbox.quitWith(SIGTERM));
    }

    void theTrayMenuPausesRecordingAndQuits()
    {
        if (!TrayHost::isInstalled()) {
            QSKIP("trayer is not installed (scripts/setup.sh installs it)");
        }
        TrayHost tray;
        QVERIFY(tray.start());
        QuillboxProcess quillbox;
        QVERIFY(quillbox.start());
        QVERIFY2(!tray.quillboxIcon().isEmpty(), "the tray did not take in the icon");

        // "Recording..." is the first entry: choosing it pauses recording.
        const int stops = quillbox.count(QStringLiteral("Stop Watching"));
        QVERIFY(tray.chooseFromMenu(1));
        QVERIFY2(quillbox.waitForCount(QStringLiteral("Stop Watching"), stops + 1),
                 qPrintable(quillbox.lines().join(u'\n')));
        // A copy made while paused is not recorded.
        ForeignClipboard clipboard;
        QVERIFY(clipboard.xclip(QStringLiteral("text/plain"), "made while paused"));
        QTest::qWait(500);
        QVERIFY(HistoryFile::rows().isEmpty());

        // "Quit" is the last: the application ends as on any quit, writing its settings and
        // telling the widget.
        QVERIFY(tray.chooseFromMenu(-1));
        QVERIFY(quillbox.waitForExit(5000));
        QCOMPARE(quillbox.exitCode(), 0);
        QVERIFY(quillbox.count(QStringLiteral("app.terminate.archive")) == 1);
        QVERIFY(QFile::exists(home_->dataHome() + QStringLiteral("/Quillbox/config")));
    }
};

QUILLBOX_E2E_MAIN(TestShellX11)
#include "tst_shell_x11.moc"
