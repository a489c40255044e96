#include "tests/common/TrayHost.h"

#include "tests/common/WindowManager.h"
#include "tests/common/Xdotool.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

const QStringList kQuillboxWindows{QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
                                   QStringLiteral("^quillbox$")};

// Whether the window is a menu: a popup, which the window manager leaves alone (override
// redirect), and not the icon's tool tip, which may come and go meanwhile. A window of ours that
// maps meanwhile (the main window, at start) is managed, so it is never taken for the menu.
bool isMenu(const QString& window)
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    xwininfo.waitForFinished(5000);
    if (xwininfo.exitCode() != 0 ||
        !QString::fromUtf8(xwininfo.readAllStandardOutput())
             .contains(QStringLiteral("Override Redirect State: yes"))) {
        return false;
    }
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_WINDOW_TYPE")});
    xprop.waitForFinished(5000);
    const QString type = QString::fromUtf8(xprop.readAllStandardOutput());
    return xprop.exitCode() == 0 && type.contains(QStringLiteral("_NET_WM_WINDOW_TYPE")) &&
           !type.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_TOOLTIP"));
}

// How long the tray and the menu may take on a loaded machine; waits end as soon as they are there.
constexpr int kPatienceMs = 15000;
constexpr int kMenuPatienceMs = 30000;

} // namespace

TrayHost::~TrayHost()
{
    if (tray_.state() != QProcess::NotRunning) {
        tray_.terminate();
        tray_.waitForFinished(2000);
    }
}

bool TrayHost::isInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty();
}

bool TrayHost::start()
{
    tray_.start(QStringLiteral("trayer"),
                {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                 QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                 QStringLiteral("--height"), QStringLiteral("24")});
    return tray_.waitForStarted() &&
           !Xdotool::waitForWindow({QStringLiteral("--classname"), QStringLiteral("trayer")})
                .isEmpty();
}

QString TrayHost::quillboxIcon() const
{
    // The icon is the window of ours that fits a slot of the 24 px tray; the others are menus,
    // tool tips and windows.
    QDeadlineTimer deadline(kPatienceMs);
    for (;;) {
        for (const QString& window : Xdotool::search(kQuillboxWindows)) {
            const QString geometry = Xdotool::output(
                {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
            int width = 0;
            int height = 0;
            for (const QString& line : geometry.split(u'\n')) {
                if (line.startsWith(QStringLiteral("WIDTH="))) {
                    width = line.mid(6).toInt();
                } else if (line.startsWith(QStringLiteral("HEIGHT="))) {
                    height = line.mid(7).toInt();
                }
            }
            if (width > 0 && width <= 24 && height > 0 && height <= 24) {
                return window;
            }
        }
        if (deadline.hasExpired()) {
            return {};
        }
        QTest::qWait(50);
    }
}

QString TrayHost::openMenu() const
{
    const QString icon = quillboxIcon();
    if (icon.isEmpty()) {
        qInfo("no icon of Quillbox in the tray\n%s", qPrintable(WindowManager::describe()));
        return {};
    }
    QDeadlineTimer deadline(kMenuPatienceMs);
    QStringList trace;
    const auto fail = [&] {
        qInfo("no menu came: %s\n%s", qPrintable(trace.join(QStringLiteral(", "))),
              qPrintable(WindowManager::describe()));
        return QString();
    };
    // A click while the previous menu still holds the pointer would go to that menu: it goes
    // first.
    const auto openMenus = [&] {
        QStringList menus;
        for (const QString& window : Xdotool::search(kQuillboxWindows)) {
            if (window != icon && isMenu(window)) {
                menus.append(window);
            }
        }
        return menus;
    };
    while (!openMenus().isEmpty()) {
        if (deadline.hasExpired()) {
            trace.append(QStringLiteral("the previous menu stayed"));
            return fail();
        }
        QTest::qWait(20);
    }
    // The menu is a new window of ours; the others (the icon, open windows) were there before.
    const QStringList before = Xdotool::search(kQuillboxWindows);
    QElapsedTimer clock;
    clock.start();
    // Even so, a click can come as the previous menu lets go of the pointer, or meet one made
    // while Quillbox was busy (the two then come as one double click): a click that brings no
    // menu is made again, each time after a longer wait.
    for (int wait = 3000;; wait *= 2) {
        trace.append(QStringLiteral("click at %1 ms").arg(clock.elapsed()));
        if (!Xdotool::run({QStringLiteral("mousemove"), QStringLiteral("--window"), icon,
                           QStringLiteral("5"), QStringLiteral("5"), QStringLiteral("click"),
                           QStringLiteral("1")})) {
            trace.append(QStringLiteral("xdotool failed"));
            return fail();
        }
        QDeadlineTimer attempt(wait);
        while (!attempt.hasExpired()) {
            for (const QString& window : Xdotool::search(kQuillboxWindows)) {
                if (!before.contains(window) && isMenu(window)) {
                    return window;
                }
            }
            if (deadline.hasExpired()) {
                return fail();
            }
            QTest::qWait(20);
        }
    }
}

bool TrayHost::chooseFromMenu(int steps) const
{
    const QString menu = openMenu();
    if (menu.isEmpty()) {
        return false;
    }
    // Sent to the menu itself: they reach it whether or not its keyboard grab has come yet.
    QStringList keys{QStringLiteral("key"), QStringLiteral("--window"), menu};
    for (int i = 0; i < qAbs(steps); ++i) {
        keys.append(steps > 0 ? QStringLiteral("Down") : QStringLiteral("Up"));
    }
    // Return chooses the entry as it goes down; the menu's window goes with it, so no release
    // can follow.
    return Xdotool::run(keys) &&
           Xdotool::run({QStringLiteral("keydown"), QStringLiteral("--window"), menu,
                         QStringLiteral("Return")});
}

QString TrayHost::closeAndClickAgain(const QString& menu) const
{
    const QString icon = quillboxIcon();
    // Escape closes the menu as it goes down, so no release can follow.
    if (icon.isEmpty() || !Xdotool::run({QStringLiteral("keydown"), QStringLiteral("--window"),
                                         menu, QStringLiteral("Escape")})) {
        return {};
    }
    QDeadlineTimer deadline(kPatienceMs);
    while (Xdotool::search(kQuillboxWindows).contains(menu)) {
        if (deadline.hasExpired()) {
            return {};
        }
        QTest::qWait(5);
    }
    const QStringList before = Xdotool::search(kQuillboxWindows);
    if (!Xdotool::run({QStringLiteral("mousemove"), QStringLiteral("--window"), icon,
                       QStringLiteral("5"), QStringLiteral("5"), QStringLiteral("click"),
                       QStringLiteral("1")})) {
        return {};
    }
    while (!deadline.hasExpired()) {
        for (const QString& window : Xdotool::search(kQuillboxWindows)) {
            if (!before.contains(window) && isMenu(window)) {
                return window;
            }
        }
        QTest::qWait(20);
    }
    return {};
}
