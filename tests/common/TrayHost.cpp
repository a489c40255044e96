#include "tests/common/TrayHost.h"

#include "tests/common/Xdotool.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

const QStringList kQuillboxWindows{QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
                                   QStringLiteral("^quillbox$")};

// Whether the window is a menu (not, say, the icon's tool tip, which may come and go meanwhile).
bool isMenu(const QString& window)
{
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
        return {};
    }
    // The menu is a new window of ours; the others (the icon, open windows) were there before.
    const QStringList before = Xdotool::search(kQuillboxWindows);
    QDeadlineTimer deadline(kPatienceMs);
    // A click that comes before the previous menu has taken the key that chose from it goes to
    // that menu, which still holds the pointer; a click that brings no menu is made again, each
    // time after a longer wait.
    for (int wait = 1000;; wait *= 2) {
        if (!Xdotool::run({QStringLiteral("mousemove"), QStringLiteral("--window"), icon,
                           QStringLiteral("5"), QStringLiteral("5"), QStringLiteral("click"),
                           QStringLiteral("1")})) {
            return {};
        }
        QDeadlineTimer attempt(wait);
        while (!attempt.hasExpired()) {
            for (const QString& window : Xdotool::search(kQuillboxWindows)) {
                if (!before.contains(window) && isMenu(window)) {
                    return window;
                }
            }
            if (deadline.hasExpired()) {
                return {};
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
