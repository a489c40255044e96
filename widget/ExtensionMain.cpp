#include "widget/ExtensionMain.h"

#include "platform/CommandLine.h"
#include "widget/TodayViewController.h"
#include "widget/WidgetHost.h"

#include "platform/Platform.h"

#include <QApplication>
#include <QThreadPool>

#include <memory>

int NSExtensionMain(int argc, char* argv[])
{
    if (const auto answered = CommandLine::answerWithoutStarting(
            argc, argv, QStringLiteral("The Quillbox panel: your recent and marked copies."))) {
        return *answered;
    }
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quillbox"));
    QCoreApplication::setApplicationName(QStringLiteral("QuillboxExtension"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLBOX_VERSION));

    int status = 0;
    {
        // The widget's principal class; the host owns it.
        auto* controller = new TodayViewController;
        WidgetHost host(controller, controller);
        host.show();
        status = QApplication::exec();
    }
    // The panel and its channel endpoints have gone (their threads joined); the platform's
    // implementations and the shared pool's work go before the application object does.
    Platform::endAll();
    QThreadPool::globalInstance()->waitForDone();
    return status;
}
