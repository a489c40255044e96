/*
 * Queues work onto the main thread through the application object's event loop, and tells whether
 * the caller is on that thread.
 */
#include "core/MainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace MainQueue {

void async(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        // Without an application object, the work is dropped unrun.
        return;
    }
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

bool isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace MainQueue
