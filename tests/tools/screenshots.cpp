// Takes the screenshots in docs/screenshots: Quillbox run as a user meets it, on a virtual
// display with a window manager (openbox) and a tray (trayer). Run by scripts/screenshots.sh.
#include "tests/common/QuillboxProcess.h"
#include "tests/common/TempHome.h"
#include "tests/common/TrayHost.h"
#include "tests/common/Xdotool.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTextStream>

#include <csignal>

namespace {

bool save(const QPixmap& pixmap, const QString& folder, const QString& name)
{
    const QString path = folder + u'/' + name;
    const bool saved = !pixmap.isNull() && pixmap.save(path);
    QTextStream(stdout) << (saved ? "wrote " : "could not write ") << path << Qt::endl;
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: quillbox_screenshots FOLDER" << Qt::endl;
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(folder);
    TempHome home;
    QScreen* screen = QGuiApplication::primaryScreen();

    QProcess windowManager;
    windowManager.start(QStringLiteral("openbox"), {});
    TrayHost tray;
    if (!tray.start()) {
        QTextStream(stderr) << "trayer did not start" << Qt::endl;
        return 1;
    }

    QuillboxProcess quillbox;
    if (!quillbox.start()) {
        QTextStream(stderr) << "quillbox did not start" << Qt::endl;
        return 1;
    }
    bool ok = true;
    // The tray menu opens under the icon, at the screen's top right.
    tray.openMenu();
    const QRect screenRect = screen->geometry();
    ok &= save(screen->grabWindow(0, screenRect.width() - 190, 0, 190, 192), folder,
               QStringLiteral("tray-menu.png"));
    Xdotool::run({QStringLiteral("key"), QStringLiteral("Escape")});
    QTest::qWait(300);

    // "Preferences..." is the fourth entry that can be chosen.
    tray.chooseFromMenu(4);
    const QString preferences =
        Xdotool::waitForWindow({QStringLiteral("--name"), QStringLiteral("^Preferences$")});
    QTest::qWait(600);
    ok &= !preferences.isEmpty() && save(screen->grabWindow(preferences.toULongLong()), folder,
                                         QStringLiteral("preferences.png"));

    quillbox.quitWith(SIGTERM);
    windowManager.terminate();
    windowManager.waitForFinished(2000);
    return ok ? 0 : 1;
}
