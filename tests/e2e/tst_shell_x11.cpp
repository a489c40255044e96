#include "shell/ReopenService.h"
#include "tests/common/ForeignClipboard.h"
#include "tests/common/HistoryFile.h"
#include "tests/common/QuillboxProcess.h"
#include "tests/common/TempHome.h"
#include "tests/common/X11KeyGrabber.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <csignal>

namespace {

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

bool nameOwned()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(
        ReopenService::serviceName());
}

} // namespace

// The whole application as a user meets it on a desktop: its tray icon in a real XEmbed tray
// (trayer), its menu, and a second start that hands over to the running one.
class TestShellX11 : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> home_;

    // The tray icon's window, once the tray has taken it in.
    static QString trayIconWindow()
    {
        QString window;
        QDeadlineTimer deadline(5000);
        while (window.isEmpty() && !deadline.hasExpired()) {
            window = run(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--classname"),
                          QStringLiteral("^quillbox$")})
                         .section(u'\n', 0, 0);
            if (window.isEmpty()) {
                QTest::qWait(50);
            }
        }
        return window;
    }

    // Clicks the tray icon and chooses the menu entry `steps` down (negative: up from the end).
    static bool chooseFromTrayMenu(const QString& icon, int steps)
    {
        if (!xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), icon,
                      QStringLiteral("5"), QStringLiteral("5"), QStringLiteral("click"),
                      QStringLiteral("1")})) {
            return false;
        }
        // The menu is a second window of ours; once mapped it takes the keyboard.
        QDeadlineTimer deadline(5000);
        while (run(QStringLiteral("xdotool"),
                   {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--classname"), QStringLiteral("^quillbox$")})
                   .count(u'\n') < 1) {
            if (deadline.hasExpired()) {
                return false;
            }
            QTest::qWait(50);
        }
        QTest::qWait(200);
        QStringList keys{QStringLiteral("key")};
        for (int i = 0; i < qAbs(steps); ++i) {
            keys.append(steps > 0 ? QStringLiteral("Down") : QStringLiteral("Up"));
        }
        keys.append(QStringLiteral("Return"));
        return xdotool(keys);
    }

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
        QVERIFY2(quillbox.waitForCount(QStringLiteral("grabbed"), 2),
                 qPrintable(quillbox.lines().join(u'\n')));
        {
            X11KeyGrabber other;
            QVERIFY(!other.grab('m', controlAlt));
            QVERIFY(!other.grab('n', controlAlt | capsLock));
            QVERIFY(other.grab('b', controlAlt));
        }
        QVERIFY(quillbox.quitWith(SIGTERM));
        X11KeyGrabber other;
        QVERIFY(other.grab('m', controlAlt));
        QVERIFY(other.grab('n', controlAlt | capsLock));
    }

    void theTrayMenuPausesRecordingAndQuits()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty()) {
            QSKIP("trayer is not installed (scripts/setup.sh installs it)");
        }
        QProcess tray;
        tray.start(QStringLiteral("trayer"),
                   {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                    QStringLiteral("right"), QStringLiteral("--widthtype"),
                    QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24")});
        QVERIFY(tray.waitForStarted());
        QTRY_VERIFY(!run(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--classname"),
                          QStringLiteral("trayer")})
                         .isEmpty());

        QuillboxProcess quillbox;
        QVERIFY(quillbox.start());
        const QString icon = trayIconWindow();
        QVERIFY2(!icon.isEmpty(), "the tray did not take in the icon");

        // "Recording..." is the first entry: choosing it pauses recording.
        const int stops = quillbox.count(QStringLiteral("Stop Watching"));
        QVERIFY(chooseFromTrayMenu(icon, 1));
        QVERIFY2(quillbox.waitForCount(QStringLiteral("Stop Watching"), stops + 1),
                 qPrintable(quillbox.lines().join(u'\n')));
        // A copy made while paused is not recorded.
        ForeignClipboard clipboard;
        QVERIFY(clipboard.xclip(QStringLiteral("text/plain"), "made while paused"));
        QTest::qWait(500);
        QVERIFY(HistoryFile::rows().isEmpty());

        // "Quit" is the last: the application ends as on any quit, writing its settings and
        // telling the widget.
        QVERIFY(chooseFromTrayMenu(icon, -1));
        QVERIFY(quillbox.waitForExit(5000));
        QCOMPARE(quillbox.exitCode(), 0);
        QVERIFY(quillbox.count(QStringLiteral("app.terminate.archive")) == 1);
        QVERIFY(QFile::exists(home_->dataHome() + QStringLiteral("/Quillbox/config")));

        tray.terminate();
        tray.waitForFinished(2000);
    }
};

QUILLBOX_E2E_MAIN(TestShellX11)
#include "tst_shell_x11.moc"
