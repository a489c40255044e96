#include "tests/common/ForeignClipboard.h"
#include "tests/common/HistoryFile.h"
#include "tests/common/QuillboxProcess.h"
#include "tests/common/TempHome.h"
#include "tests/common/TrayHost.h"
#include "tests/common/WindowManager.h"
#include "tests/common/X11TestWindow.h"
#include "tests/common/Xdotool.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <csignal>

namespace {

// Waits end as soon as their state is there; this long they may take on a loaded machine.
constexpr int kPatienceMs = 15000;

const QStringList kMiniWindow{QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                              QStringLiteral("^Quillbox Mini$")};
const QStringList kPreview{QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                           QStringLiteral("^Preview$")};

bool isShown(const QStringList& window)
{
    return !Xdotool::search(window).isEmpty();
}

QByteArray xprop(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xprop"), arguments);
    process.waitForFinished(5000);
    return process.readAllStandardOutput();
}

// The window manager's state of `window` (xdotool's decimal id).
QByteArray windowState(const QString& window)
{
    return xprop({QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")});
}

int windowWidth(const QString& window)
{
    const QString shell =
        Xdotool::output({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    for (const QString& line : shell.split(u'\n')) {
        if (line.startsWith(u"WIDTH=")) {
            return line.mid(6).toInt();
        }
    }
    return 0;
}

// The windows the window manager manages, from the bottom to the top, in xdotool's decimal
// form.
QStringList stackingOrder()
{
    const QByteArray stacking =
        xprop({QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    QStringList windows;
    const qsizetype list = stacking.indexOf('#');
    for (const QByteArray& item : stacking.mid(list + 1).split(',')) {
        bool ok = false;
        const qulonglong id = item.trimmed().toULongLong(&ok, 0);
        if (ok) {
            windows.append(QString::number(id));
        }
    }
    return list < 0 ? QStringList() : windows;
}

// Waits until no such window is shown.
bool waitUntilGone(const QStringList& window)
{
    if (QTest::qWaitFor([&] { return !isShown(window); }, kPatienceMs)) {
        return true;
    }
    qInfo("%s", qPrintable(WindowManager::describe()));
    return false;
}

} // namespace

// Quillbox's windows on a desktop with a window manager (openbox) and a tray (trayer): the
// global shortcuts and the tray menu bring them up active, Space previews in the mini window,
// and starting Quillbox again brings back the window shown last.
class TestWindowsX11 : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> home_;
    std::unique_ptr<WindowManager> windowManager_;

    QString defaultsPath() const
    {
        return home_->configHome() + QStringLiteral("/Quillbox/Quillbox.conf");
    }

    // The shortcuts as the preferences leave them in the user defaults.
    void storeShortcuts()
    {
        QVERIFY(QDir().mkpath(home_->configHome() + QStringLiteral("/Quillbox")));
        QFile file(defaultsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nMainWindowShortcut=Ctrl+Alt+M\nMiniWindowShortcut=Ctrl+Alt+N\n");
    }

    // Text records copied earlier, the last one newest; answers their uuids in that order.
    static QStringList seedTexts(const QStringList& texts)
    {
        QList<HistoryFile::Seed> seeds;
        QStringList uuids;
        for (qsizetype i = 0; i < texts.size(); ++i) {
            HistoryFile::Seed seed;
            seed.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            seed.date = 1'700'000'000 + double(i);
            seed.pbTypes = {QStringLiteral("public.utf8-plain-text")};
            seed.data = {texts[i].toUtf8()};
            seed.keyword = texts[i];
            seeds.append(seed);
            uuids.append(seed.uuid);
        }
        return HistoryFile::seed(seeds) ? uuids : QStringList();
    }

    // Waits until the active window is the main window, named after the application (the
    // tray's icon bears that name too, but is never active).
    static bool waitForActiveMainWindow()
    {
        const bool active = QTest::qWaitFor(
            [] {
                const QString active = WindowManager::activeWindow();
                return !active.isEmpty() && Xdotool::output({QStringLiteral("getwindowname"),
                                                             active}) == QStringLiteral("Quillbox");
            },
            kPatienceMs);
        if (!active) {
            qInfo("%s", qPrintable(WindowManager::describe()));
        }
        return active;
    }

    static QString waitForActiveWindow(const QStringList& window)
    {
        const QString found = Xdotool::waitForWindow(window, kPatienceMs);
        if (!WindowManager::waitForActive(found, kPatienceMs)) {
            qInfo("%s", qPrintable(WindowManager::describe()));
            return {};
        }
        return found;
    }

private slots:
    void init()
    {
        if (!WindowManager::isInstalled() || !TrayHost::isInstalled()) {
            QSKIP("openbox or trayer is not installed (scripts/setup.sh installs them)");
        }
        home_ = std::make_unique<TempHome>();
        windowManager_ = std::make_unique<WindowManager>();
        QVERIFY(windowManager_->start());
    }

    void cleanup()
    {
        windowManager_.reset();
        home_.reset();
    }

    void theMiniShortcutOpensTheMiniWindowWhereSpacePreviews()
    {
        storeShortcuts();
        const QStringList uuids =
            seedTexts({QStringLiteral("older copy"), QStringLiteral("newest copy")});
        QCOMPARE(uuids.size(), 2);
        QuillboxProcess quillbox;
        QVERIFY(quillbox.start());
        QVERIFY2(quillbox.waitForCount(QStringLiteral("grabbed"), 2, kPatienceMs),
                 qPrintable(quillbox.lines().join(u'\n')));

        QVERIFY(Xdotool::run({QStringLiteral("key"), QStringLiteral("ctrl+alt+n")}));
        const QString mini = waitForActiveWindow(kMiniWindow);
        QVERIFY2(!mini.isEmpty(), qPrintable(quillbox.lines().join(u'\n')));

        // The list has the keyboard: Down selects the newest record, Space previews it.
        QVERIFY(!isShown(kPreview));
        QVERIFY(
            Xdotool::run({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("space")}));
        QVERIFY2(
            quillbox.waitForCount(QStringLiteral("preview of ") + uuids.last(), 1, kPatienceMs),
            qPrintable(quillbox.lines().join(u'\n')));
        const QString preview = Xdotool::waitForWindow(kPreview, kPatienceMs);
        QVERIFY(!preview.isEmpty());
        QCOMPARE(quillbox.count(QStringLiteral("preview of ")), 1);

        // Escape closes the preview, and the mini window stays.
        // Sent to the preview itself, which closes at the press (so no release can follow).
        QVERIFY(Xdotool::run({QStringLiteral("keydown"), QStringLiteral("--window"), preview,
                              QStringLiteral("Escape")}));
        QVERIFY(waitUntilGone(kPreview));
        QVERIFY(isShown(kMiniWindow));
        QVERIFY(quillbox.quitWith(SIGTERM, kPatienceMs));
    }

    void theShortcutsAndTheTraySwitchBetweenTheWindows()
    {
        storeShortcuts();
        TrayHost tray;
        QVERIFY(tray.start());
        QuillboxProcess quillbox;
        QVERIFY(quillbox.start());
        QVERIFY2(quillbox.waitForCount(QStringLiteral("grabbed"), 2, kPatienceMs),
                 qPrintable(quillbox.lines().join(u'\n')));

        // Each window comes up active and the other one goes.
        QVERIFY(Xdotool::run({QStringLiteral("key"), QStringLiteral("ctrl+alt+n")}));
        QVERIFY(!waitForActiveWindow(kMiniWindow).isEmpty());
        QVERIFY(Xdotool::run({QStringLiteral("key"), QStringLiteral("ctrl+alt+m")}));
        QVERIFY2(waitForActiveMainWindow(), qPrintable(quillbox.lines().join(u'\n')));
        QVERIFY(waitUntilGone(kMiniWindow));

        // The same from the tray: "Open Quillbox Mini", then "Open Quillbox".
        QVERIFY(tray.chooseFromMenu(3));
        QVERIFY(!waitForActiveWindow(kMiniWindow).isEmpty());
        QVERIFY(tray.chooseFromMenu(2));
        QVERIFY(waitForActiveMainWindow());
        QVERIFY(waitUntilGone(kMiniWindow));
        QVERIFY(quillbox.quitWith(SIGTERM, kPatienceMs));
    }

    // Two clicks on the icon close together (the menu closed with the keyboard in between) come
    // as a double click; the second one opens the menu as the first did.
    void aClickRightAfterTheMenuClosedOpensItAgain()
    {
        TrayHost tray;
        QVERIFY(tray.start());
        QuillboxProcess quillbox;
        QVERIFY(quillbox.start());
        // The main window comes up at start; the menu is the window that comes after it.
        QVERIFY2(waitForActiveMainWindow(), qPrintable(quillbox.lines().join(u'\n')));

        const QString menu = tray.openMenu();
        QVERIFY2(!menu.isEmpty(), qPrintable(quillbox.lines().join(u'\n')));
        QVERIFY2(!tray.closeAndClickAgain(menu).isEmpty(),
                 qPrintable(quillbox.lines().join(u'\n')));
        QVERIFY(quillbox.quitWith(SIGTERM, kPatienceMs));
    }

    // An alert holds every window of Quillbox until it is dismissed, so it comes above them
    // all, the mini window pinned above the others included.
    void anAlertComesAboveThePinnedMiniWindow()
    {
        TrayHost tray;
        QVERIFY(tray.start());
        QuillboxProcess quillbox;
        // No program to open the mail with: "Contact Us" then alerts.
        QTemporaryDir noPrograms;
        quillbox.setEnvironmentValue(QStringLiteral("PATH"), noPrograms.path());
        QVERIFY(quillbox.start());
        QVERIFY(tray.chooseFromMenu(3));
        const QString mini = waitForActiveWindow(kMiniWindow);
        QVERIFY2(!mini.isEmpty(), qPrintable(quillbox.lines().join(u'\n')));
        // The whole screen below the tray: no place is left beside it.
        QVERIFY(Xdotool::run(
            {QStringLiteral("windowmove"), mini, QStringLiteral("0"), QStringLiteral("40")}));
        QVERIFY(Xdotool::run(
            {QStringLiteral("windowsize"), mini, QStringLiteral("1280"), QStringLiteral("960")}));
        QTRY_VERIFY_WITH_TIMEOUT(windowWidth(mini) >= 1200, kPatienceMs);
        // The pin sits at the right end of the bar at the top.
        QVERIFY(Xdotool::run({QStringLiteral("mousemove"), QStringLiteral("--window"), mini,
                              QString::number(windowWidth(mini) - 44), QStringLiteral("18"),
                              QStringLiteral("click"), QStringLiteral("1")}));
        QTRY_VERIFY_WITH_TIMEOUT(windowState(mini).contains("_NET_WM_STATE_ABOVE"), kPatienceMs);
        // Another application has the keyboard, as when the user reaches for the tray.
        X11TestWindow editor(QStringLiteral("editor"), QStringLiteral("Editor"));
        QVERIFY(editor.isValid());
        QVERIFY(Xdotool::run(
            {QStringLiteral("windowactivate"), QStringLiteral("--sync"), editor.id()}));
        QVERIFY(WindowManager::waitForActive(editor.id(), kPatienceMs));

        // "Contact Us", the second entry from the end. The alert is the one window of ours
        // named after the application: the main window is closed.
        QVERIFY(tray.chooseFromMenu(-2));
        const auto alert = [] {
            for (const QString& window : stackingOrder()) {
                if (Xdotool::output({QStringLiteral("getwindowname"), window}) == u"Quillbox") {
                    return window;
                }
            }
            return QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!alert().isEmpty(), kPatienceMs);
        const QString shown = alert();
        QTRY_VERIFY_WITH_TIMEOUT(stackingOrder().indexOf(shown) > stackingOrder().indexOf(mini),
                                 kPatienceMs);
        // Its default button takes Return.
        QVERIFY(Xdotool::run({QStringLiteral("windowactivate"), QStringLiteral("--sync"), shown}));
        QVERIFY(Xdotool::run({QStringLiteral("key"), QStringLiteral("Return")}));
        QTRY_VERIFY_WITH_TIMEOUT(alert().isEmpty(), kPatienceMs);
        QVERIFY(quillbox.quitWith(SIGTERM, kPatienceMs));
    }

    void aSecondStartBringsBackTheMiniWindowAndQuittingKeepsItsFrame()
    {
        TrayHost tray;
        QVERIFY(tray.start());
        QuillboxProcess quillbox;
        QVERIFY(quillbox.start());

        // "Open Quillbox Mini", the third entry.
        QVERIFY(tray.chooseFromMenu(3));
        const QString mini = waitForActiveWindow(kMiniWindow);
        QVERIFY2(!mini.isEmpty(), qPrintable(quillbox.lines().join(u'\n')));

        // Closed by the window manager, as the user closes it: hidden, not gone.
        QVERIFY(Xdotool::run({QStringLiteral("key"), QStringLiteral("alt+F4")}));
        QVERIFY(waitUntilGone(kMiniWindow));
        QVERIFY(quillbox.isRunning());

        QuillboxProcess second;
        QVERIFY(second.launch());
        QVERIFY(second.waitForExit(kPatienceMs));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(!waitForActiveWindow(kMiniWindow).isEmpty(),
                 qPrintable(quillbox.lines().join(u'\n')));

        // "Quit", the last entry: the settings and the window's frame are written.
        QVERIFY(tray.chooseFromMenu(-1));
        QVERIFY(quillbox.waitForExit(kPatienceMs));
        QCOMPARE(quillbox.exitCode(), 0);
        QCOMPARE(quillbox.count(QStringLiteral("app.terminate.archive")), 1);
        QVERIFY(QFile::exists(home_->dataHome() + QStringLiteral("/Quillbox/config")));
        QSettings defaults(defaultsPath(), QSettings::IniFormat);
        QVERIFY(defaults.contains(QStringLiteral("WindowFrames/MiniWindowController")));
    }
};

QUILLBOX_E2E_MAIN(TestWindowsX11)
#include "tst_windows_x11.moc"
