#include "shell/QuitSequence.h"

#include "core/Log.h"
#include "core/MainQueue.h"
#include "shell/AppDelegate.h"
#include "shell/PdfRenderProcess.h"
#include "shell/RowIconLoader.h"
#include "shell/ViewController.h"
#include "store/CaptureRoad.h"
#include "store/DBManager.h"
#include "store/DataSweep.h"
#include "store/PBWatcher.h"
#include "store/SettingsManager.h"

#include <QThreadPool>

QuitSequence::QuitSequence(AppDelegate& delegate, DataSweep& sweep)
    : delegate_(delegate), sweep_(sweep)
{
}

void QuitSequence::run()
{
    QB_ASSERT_MAIN_THREAD();
    if (std::exchange(ran_, true)) {
        return;
    }
    // No more copies are taken; those on their way are stored before the pass looks.
    PBWatcher::sharedWatcher().stopWatch();
    // PDF pages being drawn for a preview or an icon are dropped: their processes are killed.
    PdfRenderProcess::stopAll();
    if (ViewController* controller = delegate_.mainViewController()) {
        if (CaptureRoad* road = controller->captureRoad()) {
            road->waitUntilDone();
        }
    }
    // The clock, then the keep-records pass in its quitting form (the files it removes are
    // gone when it returns); the hot keys and the tray icon go too.
    delegate_.applicationWillTerminate();
    SettingsManager::writeSharedSettings();
    DBManager* store = DBManager::sharedManager();
    // Behind every message handed to the endpoint before it.
    store->passTerminalMessage();
    // Reloads and searches end, the statements and messages submitted go out, the data-file
    // remover, the checkpointer, the database queue and the channel's reader and writer are
    // joined.
    store->close();
    sweep_.stop();
    if (RowIconLoader* loader = RowIconLoader::existing()) {
        loader->stop();
    }
    // The shared pool: previews not begun are dropped (nobody will see them), and records it
    // was to free go here instead; a decode under way is bounded (a prefix, a bounded image).
    QThreadPool::globalInstance()->clear();
    QThreadPool::globalInstance()->waitForDone();
    qCDebug(lcShell, "quit: every thread joined");
}
