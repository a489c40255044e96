#include "shell/ProcessEnd.h"

#include "platform/Platform.h"
#include "shell/PreviewViewController.h"
#include "shell/RowIconLoader.h"
#include "shell/SettingsWindowController.h"
#include "store/DBManager.h"
#include "store/PBWatcher.h"
#include "store/SettingsManager.h"
#include "store/TimeUpdater.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>

ProcessEnd::~ProcessEnd()
{
    // The windows are gone with their web views: the web engine's profile follows them.
    PreviewViewController::endWebEngine();
    // It follows the settings, the hot keys and the store.
    SettingsWindowController::endShared();
    PBWatcher::endSharedWatcher();
    RowIconLoader::endShared();
    DBManager::endSharedManager();
    SettingsManager::endSharedManager();
    TimeUpdater::endSharedUpdater();
    Platform::endAll();
    // Records let go of by the lists above are freed on the shared pool.
    QThreadPool::globalInstance()->waitForDone();
    // Objects whose deletion was deferred (a stopped clock's timer, the last tray menu) go
    // now; results that came back for views already gone are dropped here, on this thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
}
