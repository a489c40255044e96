// Takes the screenshots in docs/screenshots: Quillbox run as a user meets it, on a virtual
// display with a window manager (openbox) and a tray (trayer). Run by scripts/screenshots.sh.
#include "tests/common/QuillboxProcess.h"
#include "tests/common/TempHome.h"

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

QString output(const QString& program, const QStringList& arguments)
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

// The first window that `xdotool search` finds with these arguments, within five seconds.
QString findWindow(const QStringList& search)
{
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        const QString found =
            output(QStringLiteral("xdotool"), QStringList{QStringLiteral("search")} + search)
                .section(u'\n', 0, 0);
        if (!found.isEmpty()) {
            return found;
        }
        QTest::qWait(50);
    }
    return {};
}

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
    QProcess tray;
    tray.start(QStringLiteral("trayer"),
               {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                QStringLiteral("--height"), QStringLiteral("24")});
    if (findWindow({QStringLiteral("--classname"), QStringLiteral("trayer")}).isEmpty()) {
        QTextStream(stderr) << "trayer did not start" << Qt::endl;
        return 1;
    }

    QuillboxProcess quillbox;
    if (!quillbox.start()) {
        QTextStream(stderr) << "quillbox did not start" << Qt::endl;
        return 1;
    }
    const QString icon = findWindow({QStringLiteral("--classname"), QStringLiteral("^quillbox$")});
    const auto clickIcon = [&icon] {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), icon, QStringLiteral("5"),
                 QStringLiteral("5"), QStringLiteral("click"), QStringLiteral("1")});
        QTest::qWait(600);
    };

    bool ok = true;
    // The tray menu opens under the icon, at the screen's top right: a second window of ours.
    clickIcon();
    QDeadlineTimer menuShown(5000);
    while (output(QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                   QStringLiteral("--classname"), QStringLiteral("^quillbox$")})
                   .count(u'\n') < 1 &&
           !menuShown.hasExpired()) {
        QTest::qWait(50);
    }
    QTest::qWait(500);
    const QRect screenRect = screen->geometry();
    ok &= save(screen->grabWindow(0, screenRect.width() - 190, 0, 190, 192), folder,
               QStringLiteral("tray-menu.png"));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});

    // "Preferences..." is the fourth entry that can be chosen.
    clickIcon();
    xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"),
             QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    const QString preferences =
        findWindow({QStringLiteral("--name"), QStringLiteral("^Preferences$")});
    QTest::qWait(600);
    ok &= !preferences.isEmpty() && save(screen->grabWindow(preferences.toULongLong()), folder,
                                         QStringLiteral("preferences.png"));

    quillbox.quitWith(SIGTERM);
    tray.terminate();
    windowManager.terminate();
    tray.waitForFinished(2000);
    windowManager.waitForFinished(2000);
    return ok ? 0 : 1;
}
