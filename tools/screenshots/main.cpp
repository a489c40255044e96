// Takes every picture in docs/screenshots on a virtual display, each part on a throw-away
// seeded history of its own: the companion panel, Quillbox as a user meets it (with a window
// manager and a tray), then the history views shown in this process. Run it through
// scripts/screenshots, which gives it its own display and session bus.
#include "tools/screenshots/Shots.h"

#include "shell/PdfRenderProcess.h"
#include "tests/common/ForeignClipboard.h"
#include "tests/common/TempHome.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QScreen>
#include <QtPlugin>

#include <cstdio>
#include <unistd.h>

// The library the application loads from a file on first use is built in.
Q_IMPORT_PLUGIN(WebViewPlugin)

int main(int argc, char** argv)
{
    // The other application that offers the copies of the application's pictures.
    if (ForeignClipboard::isOwnerMode(argc, argv)) {
        return ForeignClipboard::runOwner(argc, argv);
    }
    // The web engine (here and in the Quillbox started) runs without its sandbox as root, and
    // renders in software.
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    }
    // PDF pages are drawn by the page drawer of the build tree.
    PdfRenderProcess::useProgram(QStringLiteral(QUILLBOX_PDF_RENDER_PATH));
    // The views shown in this process keep the history of this home to the end.
    TempHome viewsHome;
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(folder);
    // Out of the way of every window, so that no row shows its hover tools: the application's
    // part moves it.
    const auto parkPointer = [] {
        QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight());
    };
    parkPointer();
    bool ok = Shots::takePanelShots(folder);
    ok = Shots::takeApplicationShots(folder) && ok;
    parkPointer();
    ok = Shots::takeViewShots(folder) && ok;
    if (!ok) {
        std::fprintf(stderr, "screenshots: not every picture was taken (see above)\n");
    }
    return ok ? 0 : 1;
}
