// Quillbox run as a user meets it, on the display with a window manager (openbox) and a tray
// (trayer): the main window, the mini window, the preferences and the tray menu.
#include "tools/screenshots/Shots.h"

#include "tests/common/ForeignClipboard.h"
#include "tests/common/HistoryFile.h"
#include "tests/common/QuillboxProcess.h"
#include "tests/common/TempHome.h"
#include "tests/common/TrayHost.h"
#include "tests/common/WindowManager.h"
#include "tests/common/Xdotool.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTextStream>
#include <QUuid>

#include <csignal>

namespace {

// What xwininfo says of a window.
QString windowInfo(const QString& window, const QStringList& options = {})
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"),
                   options + QStringList{QStringLiteral("-id"), window});
    xwininfo.waitForFinished(5000);
    return QString::fromUtf8(xwininfo.readAllStandardOutput());
}

// A window's frame on screen, with what the window manager draws around it (the window's
// ancestor just below the root); empty when it cannot be read.
QRect windowFrame(QString window)
{
    for (int depth = 0; depth < 8; ++depth) {
        const QString tree = windowInfo(window, {QStringLiteral("-tree")});
        const QString parentLine =
            tree.section(QStringLiteral("Parent window id: "), 1).section(u'\n', 0, 0);
        if (parentLine.isEmpty() || parentLine.contains(QStringLiteral("(the root window)"))) {
            break;
        }
        window = parentLine.section(u' ', 0, 0);
    }
    QRect frame;
    for (QString line : windowInfo(window).split(u'\n')) {
        line = line.trimmed();
        const int value = line.section(u':', 1).trimmed().toInt();
        if (line.startsWith(QStringLiteral("Absolute upper-left X:"))) {
            frame.moveLeft(value);
        } else if (line.startsWith(QStringLiteral("Absolute upper-left Y:"))) {
            frame.moveTop(value);
        } else if (line.startsWith(QStringLiteral("Width:"))) {
            frame.setWidth(value);
        } else if (line.startsWith(QStringLiteral("Height:"))) {
            frame.setHeight(value);
        }
    }
    return frame;
}

bool saveRect(QScreen* screen, const QRect& rect, const QString& folder, const QString& name)
{
    return rect.isValid() &&
           Shots::save(screen->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height()),
                       folder, name);
}

// A history as a user's week leaves it: texts, a link and a snippet, the last one newest.
bool seedHistory()
{
    const QList<QPair<QString, QString>> texts{
        {QStringLiteral("public.utf8-plain-text"),
         QStringLiteral("Meeting moved to Thursday, 10:30")},
        {QStringLiteral("public.url"), QStringLiteral("https://www.debian.org/releases/bookworm/")},
        {QStringLiteral("public.utf8-plain-text"), QStringLiteral("ssh deploy@build-02 -p 2222")},
        {QStringLiteral("public.utf8-plain-text"),
         QStringLiteral(
             "Dear Ms Laurent,\n\nthank you for the quick reply. The revised drawings are "
             "attached; the only change is the height of the north window, now 1.40 m "
             "instead of 1.20 m, as agreed on site.\n\nThe delivery can be on the 14th "
             "if that still suits you.\n\nKind regards,\nJonas")},
    };
    QList<HistoryFile::Seed> seeds;
    double date = double(QDateTime::currentSecsSinceEpoch()) - 3600;
    for (const auto& [type, text] : texts) {
        HistoryFile::Seed seed;
        seed.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        seed.date = date;
        date += 600;
        seed.type = type == QStringLiteral("public.url") ? 3 : 0;
        seed.pbTypes = {type};
        seed.data = {text.toUtf8()};
        seed.keyword = text;
        // The link and the snippet are marked, so the Marked tab has something to show.
        seed.marked = seeds.size() == 1 || seeds.size() == 2;
        seeds.append(seed);
    }
    return HistoryFile::seed(seeds);
}

const QStringList kMainWindow{QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                              QStringLiteral("^Quillbox$")};

// The copies "other applications" make, oldest first, while no window of Quillbox is active.
bool copyFromOtherApplications(QuillboxProcess& quillbox, ForeignClipboard& clipboard,
                               const QString& notesFile)
{
    const QByteArray fileUrl = QUrl::fromLocalFile(notesFile).toEncoded();
    // Browsers offer a link as UTF-16: the address, a line break and the page's title.
    const QString link = QStringLiteral("https://www.debian.org/releases/bookworm/\nDebian 12");
    const QByteArray mozUrl(reinterpret_cast<const char*>(link.utf16()), link.size() * 2);
    const QList<ForeignClipboard::Targets> copies = {
        {{QStringLiteral("text/uri-list"), fileUrl + "\r\n"}},
        {{QStringLiteral("text/html"), "<p>Quarterly <b>report</b>: revenue up 12%</p>"},
         {QStringLiteral("text/plain"), "Quarterly report: revenue up 12%"}},
        {{QStringLiteral("image/png"), Shots::photo()}},
        {{QStringLiteral("text/x-moz-url"), mozUrl},
         {QStringLiteral("text/plain"), "https://www.debian.org/releases/bookworm/"}},
        {{QStringLiteral("text/plain"),
          "git rebase main && cmake --build build -j4 && ctest --test-dir build"}},
        {{QStringLiteral("text/plain"),
          "Meet at the station at 9:15, platform 4. Bring the tickets and the long umbrella."}},
    };
    for (const ForeignClipboard::Targets& copy : copies) {
        const int inserts = quillbox.count(QStringLiteral("insert.archive"));
        if (!clipboard.offer(copy) ||
            !quillbox.waitForCount(QStringLiteral("insert.archive"), inserts + 1)) {
            QTextStream(stderr) << "a copy was not recorded: " << copy.first().first << Qt::endl;
            return false;
        }
    }
    return true;
}

// The main window once its picture has stopped changing (a confirmation played, a page
// shown) for `stableMs`, at least `minimumMs` after the call; looked up every time, since the
// window is made anew once a web page shows in it.
QPixmap settledMainWindow(QScreen* screen, int minimumMs, int stableMs = 1500)
{
    QTest::qWait(minimumMs);
    QPixmap picture;
    QImage last;
    QElapsedTimer unchanged;
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        picture = screen->grabWindow(Xdotool::waitForWindow(kMainWindow).toULongLong());
        const QImage image = picture.toImage();
        if (image != last) {
            last = image;
            unchanged.start();
        } else if (unchanged.elapsed() >= stableMs) {
            break;
        }
        QTest::qWait(250);
    }
    return picture;
}

// Centre of the tab item at `position` in the main window's tab bar.
QPoint tabCentre(int position)
{
    return {110, 52 + position * 38 + 18};
}

bool click(const QString& window, const QPoint& at)
{
    return Xdotool::run({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                         QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                         QStringLiteral("1")});
}

} // namespace

bool Shots::takeApplicationShots(const QString& folder)
{
    // What an early end leaves untaken.
    const QString all = QStringLiteral("main-*, mini, mini-preview, preferences, tray-menu");
    TempHome home;
    QScreen* screen = QGuiApplication::primaryScreen();

    WindowManager windowManager;
    if (!step(windowManager.start(), all, QStringLiteral("openbox did not start"))) {
        return false;
    }
    TrayHost tray;
    if (!step(tray.start(), all, QStringLiteral("trayer did not start"))) {
        return false;
    }
    if (!step(seedHistory(), all, QStringLiteral("could not seed the history"))) {
        return false;
    }
    QuillboxProcess quillbox;
    bool ok = true;
    // The main window shows at once, with its spinner while the history loads.
    if (!step(quillbox.launch(), all, QStringLiteral("quillbox did not start"))) {
        return false;
    }
    QString mainWindow = Xdotool::waitForWindow(kMainWindow, 15000);
    ok &= step(quillbox.waitForCount(QStringLiteral("first frame with the spinner"), 1, 15000),
               QStringLiteral("main-loading"), QStringLiteral("no first frame with the spinner"));
    ok &=
        step(!mainWindow.isEmpty(), QStringLiteral("main-loading"),
             QStringLiteral("no main window within 15 s")) &&
        save(screen->grabWindow(mainWindow.toULongLong()), folder, QStringLiteral("main-loading"));
    if (!step(quillbox.waitForCount(QStringLiteral("Start Watching"), 1, 20000), all,
              QStringLiteral("quillbox does not watch the clipboard within 20 s"))) {
        return false;
    }
    // The tray menu opens under the icon, at the screen's top right.
    ok &= step(!tray.openMenu().isEmpty(), QStringLiteral("tray-menu"),
               QStringLiteral("the tray menu did not open"));
    const QRect screenRect = screen->geometry();
    ok &= save(screen->grabWindow(0, screenRect.width() - 190, 0, 190, 192), folder,
               QStringLiteral("tray-menu"));
    Xdotool::run({QStringLiteral("key"), QStringLiteral("Escape")});
    QTest::qWait(300);

    // The mini window from the tray ("Open Quillbox Mini"), the newest record picked with the
    // arrow key and previewed with Space.
    ok &= step(tray.chooseFromMenu(3), QStringLiteral("mini"),
               QStringLiteral("could not choose \"Open Quillbox Mini\" in the tray menu"));
    const QString mini =
        Xdotool::waitForWindow({QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                QStringLiteral("^Quillbox Mini")},
                               15000);
    QDeadlineTimer active(15000);
    while (!mini.isEmpty() && Xdotool::output({QStringLiteral("getactivewindow")}) != mini &&
           !active.hasExpired()) {
        QTest::qWait(50);
    }
    QTest::qWait(800);
    const QRect miniFrame = windowFrame(mini);
    ok &= step(!mini.isEmpty(), QStringLiteral("mini, mini-preview"),
               QStringLiteral("no mini window within 15 s")) &&
          step(miniFrame.isValid(), QStringLiteral("mini"),
               QStringLiteral("the mini window's frame cannot be read")) &&
          saveRect(screen, miniFrame, folder, QStringLiteral("mini"));
    Xdotool::run({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("space")});
    const QString preview = Xdotool::waitForWindow(
        {QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("^Preview$")},
        15000);
    // The row's copy confirmation, played by the Down that picked it, is over by then.
    QTest::qWait(3000);
    ok &= step(!preview.isEmpty(), QStringLiteral("mini-preview"),
               QStringLiteral("no preview window within 15 s of Down and Space")) &&
          saveRect(
              screen,
              miniFrame.united(windowFrame(preview)).adjusted(-8, -8, 8, 8).intersected(screenRect),
              folder, QStringLiteral("mini-preview"));
    Xdotool::run(
        {QStringLiteral("keydown"), QStringLiteral("--window"), preview, QStringLiteral("Escape")});
    Xdotool::run({QStringLiteral("key"), QStringLiteral("alt+F4")});
    QTest::qWait(300);

    // "Preferences..." is the fourth entry that can be chosen.
    ok &= step(tray.chooseFromMenu(4), QStringLiteral("preferences"),
               QStringLiteral("could not choose \"Preferences...\" in the tray menu"));
    const QString preferences =
        Xdotool::waitForWindow({QStringLiteral("--name"), QStringLiteral("^Preferences$")});
    QTest::qWait(600);
    ok &=
        step(!preferences.isEmpty(), QStringLiteral("preferences"),
             QStringLiteral("no preferences window")) &&
        save(screen->grabWindow(preferences.toULongLong()), folder, QStringLiteral("preferences"));

    // Other applications copy while the main window is out of the way; then "Open Quillbox",
    // the second entry that can be chosen, brings it back, and each tab is shown in turn.
    // Every window of Quillbox goes down; once it is no longer the active application it
    // runs its keep-records pass, and copies are recorded again.
    const QString tabShots = QStringLiteral("main-recents ... main-file, main-search");
    const int passes = quillbox.count(QStringLiteral("delete data count:"));
    for (const QString& window :
         Xdotool::search({QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                          QStringLiteral("^(Quillbox|Preferences)")})) {
        Xdotool::run({QStringLiteral("windowminimize"), window});
    }
    if (!step(quillbox.waitForCount(QStringLiteral("delete data count:"), passes + 1), tabShots,
              QStringLiteral("Quillbox stayed the active application with its windows down"))) {
        return false;
    }
    ForeignClipboard clipboard;
    const QString notes = home.path() + QStringLiteral("/Meeting notes.txt");
    QFile notesFile(notes);
    ok &= step(notesFile.open(QIODevice::WriteOnly) && notesFile.write("Agenda\n") > 0,
               QStringLiteral("main-file"), QStringLiteral("could not write ") + notes);
    notesFile.close();
    ok &= step(copyFromOtherApplications(quillbox, clipboard, notes), tabShots,
               QStringLiteral("the copies of other applications were not all recorded"));
    ok &= step(tray.chooseFromMenu(2), tabShots,
               QStringLiteral("could not choose \"Open Quillbox\" in the tray menu"));
    mainWindow = Xdotool::waitForWindow(kMainWindow);
    QTest::qWait(600);
    const QStringList tabs = {QStringLiteral("recents"), QStringLiteral("marked"),
                              QStringLiteral("text"),    QStringLiteral("image"),
                              QStringLiteral("url"),     QStringLiteral("file")};
    for (int position = 0; position < tabs.size(); ++position) {
        const QString name = QStringLiteral("main-%1").arg(tabs[position]);
        // The window is made anew once a web page shows in it: it is looked up every time.
        mainWindow = Xdotool::waitForWindow(kMainWindow);
        ok &= step(click(mainWindow, tabCentre(position)), name,
                   QStringLiteral("the click on its tab failed"));
        QTest::qWait(300);
        // The first row chosen: its record is previewed beside the list, once the copy's
        // confirmation has played.
        ok &= step(click(mainWindow, QPoint(400, 40)), name,
                   QStringLiteral("the click on the first row failed"));
        if (tabs[position] == u"url") {
            // The web views need the web engine's library, loaded once the tabs are shown.
            ok &= step(quillbox.waitForCount(QStringLiteral("libquillbox_webview"), 1, 15000), name,
                       QStringLiteral("the web views' library did not load within 15 s"));
        }
        ok &= save(settledMainWindow(screen, 2500), folder, name);
    }
    // A click in the search field shows the search page; typing searches.
    mainWindow = Xdotool::waitForWindow(kMainWindow);
    ok &= step(click(mainWindow, QPoint(110, 28)) &&
                   Xdotool::run({QStringLiteral("type"), QStringLiteral("--delay"),
                                 QStringLiteral("60"), QStringLiteral("report")}),
               QStringLiteral("main-search"), QStringLiteral("could not type in the search field"));
    QTest::qWait(600);
    ok &= save(screen->grabWindow(mainWindow.toULongLong()), folder, QStringLiteral("main-search"));

    // Every picture is taken by then: a quit that fails is said, and the run still succeeds.
    step(quillbox.quitWith(SIGTERM), QStringLiteral("after main-search"),
         QStringLiteral("quillbox did not end with exit status 0 within 5 s of SIGTERM"));
    return ok;
}
