#include "tests/common/ForeignClipboard.h"
#include "tests/common/HistoryFile.h"
#include "tests/common/QuillboxProcess.h"
#include "tests/common/TempHome.h"
#include "tests/common/TrayHost.h"
#include "tests/common/WindowManager.h"
#include "tests/common/Xdotool.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QUuid>
#include <QtTest>

#include <csignal>

namespace {

const QStringList kMiniWindow{QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                              QStringLiteral("^Quillbox Mini$")};
const QStringList kPreview{QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                           QStringLiteral("^Preview$")};

bool isShown(const QStringList& window)
{
    return !Xdotool::search(window).isEmpty();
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

    static QString waitForActiveWindow(const QStringList& window)
    {
        const QString found = Xdotool::waitForWindow(window);
        return WindowManager::waitForActive(found) ? found : QString();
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
        QVERIFY2(quillbox.waitForCount(QStringLiteral("grabbed"), 2),
                 qPrintable(quillbox.lines().join(u'\n')));

        QVERIFY(Xdotool::run({QStringLiteral("key"), QStringLiteral("ctrl+alt+n")}));
        const QString mini = waitForActiveWindow(kMiniWindow);
        QVERIFY2(!mini.isEmpty(), qPrintable(quillbox.lines().join(u'\n')));

        // The list has the keyboard: Down selects the newest record, Space previews it.
        QVERIFY(!isShown(kPreview));
        QVERIFY(
            Xdotool::run({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("space")}));
        QVERIFY2(quillbox.waitForCount(QStringLiteral("preview of ") + uuids.last(), 1),
                 qPrintable(quillbox.lines().join(u'\n')));
        QVERIFY(!Xdotool::waitForWindow(kPreview).isEmpty());
        QCOMPARE(quillbox.count(QStringLiteral("preview of ")), 1);

        // The preview goes at the next key outside it, and the mini window stays.
        QVERIFY(Xdotool::run({QStringLiteral("key"), QStringLiteral("Escape")}));
        QTRY_VERIFY(!isShown(kPreview));
        QVERIFY(isShown(kMiniWindow));
        QVERIFY(quillbox.quitWith(SIGTERM));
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
        QTRY_VERIFY(!isShown(kMiniWindow));
        QVERIFY(quillbox.isRunning());

        QuillboxProcess second;
        QVERIFY(second.launch());
        QVERIFY(second.waitForExit(10000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(!waitForActiveWindow(kMiniWindow).isEmpty(),
                 qPrintable(quillbox.lines().join(u'\n')));

        // "Quit", the last entry: the settings and the window's frame are written.
        QVERIFY(tray.chooseFromMenu(-1));
        QVERIFY(quillbox.waitForExit(5000));
        QCOMPARE(quillbox.exitCode(), 0);
        QCOMPARE(quillbox.count(QStringLiteral("app.terminate.archive")), 1);
        QVERIFY(QFile::exists(home_->dataHome() + QStringLiteral("/Quillbox/config")));
        QSettings defaults(defaultsPath(), QSettings::IniFormat);
        QVERIFY(defaults.contains(QStringLiteral("WindowFrames/MiniWindowController")));
    }
};

QUILLBOX_E2E_MAIN(TestWindowsX11)
#include "tst_windows_x11.moc"
