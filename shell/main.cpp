#include "shell/AppDelegate.h"
#include "shell/UnixSignalQuitter.h"
#include "shell/ViewController.h"
#include "store/SettingsManager.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quillbox"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillbox"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLBOX_VERSION));
    // The application lives in the tray: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    UnixSignalQuitter signalQuitter;
    signalQuitter.install();

    // The settings are read at launch rather than at their first use, so that every normal
    // quit writes them back, even one that comes before the first capture.
    SettingsManager::sharedManager();

    // The main content loads first: the gate, the watcher's observer and the first full load,
    // which starts the store. Then launching finishes: watching and the clock start.
    const std::shared_ptr<ViewController> mainViewController = ViewController::create();
    mainViewController->viewDidLoad();

    AppDelegate delegate;
    delegate.attach(application);
    delegate.setMainViewController(mainViewController.get());
    delegate.applicationDidFinishLaunching();

    return QApplication::exec();
}
