#include "widget/ExtensionMain.h"

#include "platform/CommandLine.h"
#include "widget/TodayViewController.h"
#include "widget/WidgetHost.h"

#include <QApplication>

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

    // The widget's principal class.
    auto* controller = new TodayViewController;
    WidgetHost host(controller, controller);
    host.show();
    return QApplication::exec();
}
