#include "tests/common/TrayHost.h"

#include "tests/common/Xdotool.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QTest>

namespace {

const QStringList kQuillboxWindows{QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
                                   QStringLiteral("^quillbox$")};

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
    return Xdotool::waitForWindow(kQuillboxWindows);
}

bool TrayHost::openMenu() const
{
    const QString icon = quillboxIcon();
    if (icon.isEmpty() || !Xdotool::run({QStringLiteral("mousemove"), QStringLiteral("--window"),
                                         icon, QStringLiteral("5"), QStringLiteral("5"),
                                         QStringLiteral("click"), QStringLiteral("1")})) {
        return false;
    }
    // The menu is a second window of ours; once mapped it takes the keyboard.
    QDeadlineTimer deadline(5000);
    while (Xdotool::search(kQuillboxWindows).size() < 2) {
        if (deadline.hasExpired()) {
            return false;
        }
        QTest::qWait(50);
    }
    QTest::qWait(200);
    return true;
}

bool TrayHost::chooseFromMenu(int steps) const
{
    if (!openMenu()) {
        return false;
    }
    QStringList keys{QStringLiteral("key")};
    for (int i = 0; i < qAbs(steps); ++i) {
        keys.append(steps > 0 ? QStringLiteral("Down") : QStringLiteral("Up"));
    }
    keys.append(QStringLiteral("Return"));
    return Xdotool::run(keys);
}
