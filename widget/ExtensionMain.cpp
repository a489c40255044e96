#include "widget/ExtensionMain.h"

#include "widget/TodayViewController.h"
#include "widget/WidgetHost.h"

#include <QApplication>

#include <memory>

int NSExtensionMain(int argc, char* argv[])
{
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
