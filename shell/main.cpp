#include "core/Log.h"
#include "platform/CommandLine.h"
#include "platform/FolderLock.h"
#include "platform/Paths.h"
#include "platform/Platform.h"
#include "resources/Resources.h"
#include "shell/AppDelegate.h"
#include "shell/ApplicationStyle.h"
#include "shell/MainInterface.h"
#include "shell/MessageBoxAlertPresenter.h"
#include "shell/MiniStoryboard.h"
#include "shell/MiniViewController.h"
#include "shell/PdfPageRenderer.h"
#include "shell/ProcessEnd.h"
#include "shell/QuitSequence.h"
#include "shell/ReopenService.h"
#include "shell/UnixSignalQuitter.h"
#include "shell/ViewController.h"
#include "shell/WindowController.h"
#include "store/DBManager.h"
#include "store/DataManager.h"
#include "store/DataSweep.h"
#include "store/FirstReload.h"
#include "store/PBWatcher.h"
#include "store/SettingsManager.h"

#include <QApplication>
#include <QDateTime>
#include <QIcon>
#include <QSettings>
#include <QThreadPool>

#include <fontconfig/fontconfig.h>

#include <pthread.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <thread>

namespace {

// How long a second start waits for the folder's recorder to reach the bus.
constexpr int kHandOverTimeoutMs = 5000;

} // namespace

int main(int argc, char* argv[])
{
    if (const auto answered = CommandLine::answerWithoutStarting(
            argc, argv, QStringLiteral("Quillbox keeps a history of what you copy."))) {
        return *answered;
    }
    // The user defaults are owner-only, as the history is.
    Paths::closeSettingsFile(
        QSettings(QStringLiteral("Quillbox"), QStringLiteral("Quillbox")).fileName());
    // The web engine refuses to start its sandbox as root; it runs without one there.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    // The font configuration (every configuration file parsed, the font caches mapped) is read
    // on a second core while the display and the bus are reached; the first widget needs it.
    std::jthread fontConfiguration([] {
        pthread_setname_np(pthread_self(), "qb-fontconfig");
        FcInit();
    });

    // One recorder per data folder, also across sessions: a second process would store every
    // copy twice. The recorder starts reading its history at once, beside the rest of the start.
    const QString documents = Paths::dataFolder();
    std::optional<FolderLock> recorderLock(std::in_place, documents);
    std::shared_ptr<FirstReload> firstReload;
    if (recorderLock->isHeld()) {
        firstReload = DBManager::beginFirstReload();
    }

    QApplication application(argc, argv);
    // The process-wide objects end when this goes, right before the application object and
    // after everything made below.
    const ProcessEnd processEnd;
    QThreadPool::globalInstance()->setObjectName(QStringLiteral("qb-shared-pool"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quillbox"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillbox"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLBOX_VERSION));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quillbox"));
    QGuiApplication::setDesktopFileName(QStringLiteral("quillbox"));
    QApplication::setWindowIcon(QIcon(Resources::imagePath(QStringLiteral("quillbox"))));
    QApplication::setStyle(new ApplicationStyle);
    // The application lives in the tray: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    // A second start hands over to the running Quillbox and never touches the history. One
    // that finds the folder's recorder still on its way waits for it to reach the bus.
    ReopenService reopenService;
    if (recorderLock->heldByAnother()) {
        const auto stillHeld = [&] {
            recorderLock.emplace(documents);
            return recorderLock->heldByAnother();
        };
        switch (reopenService.handOver(stillHeld, kHandOverTimeoutMs)) {
        case ReopenService::Claim::Reopened:
            return 0;
        case ReopenService::Claim::Unreachable:
            return 1;
        case ReopenService::Claim::Released:
            break; // the recorder has ended: this process records
        case ReopenService::Claim::Owner:
        case ReopenService::Claim::NoBus:
        case ReopenService::Claim::NoOwner:
            qCWarning(lcShell, "another Quillbox already records into %s; this one does not start",
                      qUtf8Printable(documents));
            return 1;
        }
    }
    switch (reopenService.claim()) {
    case ReopenService::Claim::Reopened:
        return 0;
    case ReopenService::Claim::Unreachable:
        return 1;
    case ReopenService::Claim::Owner:
    case ReopenService::Claim::NoBus:
    case ReopenService::Claim::NoOwner:
    case ReopenService::Claim::Released:
        break;
    }
    const QDateTime started = QDateTime::currentDateTime();

    // Image records whose first representation is a PDF get their icon from its first page.
    PdfPageRenderer::installIconRenderer();

    UnixSignalQuitter signalQuitter;
    signalQuitter.install();
    Platform::setAlerts(std::make_shared<MessageBoxAlertPresenter>());

    // The settings are read at launch rather than at their first use, so that every normal
    // quit writes them back, even one that comes before the first capture.
    SettingsManager::sharedManager();
    fontConfiguration.join();

    // The main window loads first: its content makes the gate, registers with the watcher and
    // starts the first full load, which starts the store; the window shows its spinner at once.
    // Then launching finishes: watching and the clock start.
    auto mainInterface = std::make_unique<MainInterface>();
    std::shared_ptr<ViewController> mainViewController = mainInterface->contentViewController();
    mainInterface->window()->show();
    // Files of copies whose row never came (a crash in a large write) go, off the main thread,
    // once the tabs are built: the sweep reads every row too, and beside the first reload it
    // would slow the reload down.
    DataSweep sweep;
    QObject::connect(
        mainViewController.get(), &ViewController::tabsBuilt, &application,
        [&sweep, started] {
            sweep.start(DBManager::sharedManager()->dbPath(),
                        DataManager::sharedManager().savePath(), started);
        },
        Qt::SingleShotConnection);

    // The mini window is made on its first request and kept for the rest of the run: closing
    // it only hides it, so its search, list and pin are there when it comes back.
    std::unique_ptr<MiniStoryboard> mini;
    const std::weak_ptr<ViewController> weakController = mainViewController;
    mainViewController->setMiniWindowLoader([&mini, weakController]() -> WindowController* {
        mini = std::make_unique<MiniStoryboard>();
        mini->contentViewController()->setResumeBlock([weakController] {
            if (const auto controller = weakController.lock()) {
                controller->showMainWindow();
            }
        });
        return mini->windowController();
    });

    auto delegate = std::make_unique<AppDelegate>();
    delegate->attach();
    delegate->setMainViewController(mainViewController.get());
    QObject::connect(&reopenService, &ReopenService::reopenRequested, delegate.get(),
                     &AppDelegate::reopen);
    QuitSequence quitSequence(*delegate, sweep);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &application,
                     [&quitSequence] { quitSequence.run(); });
    delegate->applicationDidFinishLaunching();

    const int status = QApplication::exec();
    // The quit has run and every thread is joined. The windows and their controllers end
    // before the process-wide objects (processEnd) that their views follow: the delegate, the
    // mini window, then the main window's content, before its window.
    delegate.reset();
    mini.reset();
    PBWatcher::sharedWatcher().removeObserver(mainViewController);
    mainViewController.reset();
    mainInterface.reset();
    firstReload.reset();
    return status;
}
