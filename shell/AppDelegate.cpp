#include "shell/AppDelegate.h"

#include "shell/ViewController.h"
#include "store/DBManager.h"
#include "store/PBWatcher.h"
#include "store/TimeUpdater.h"

#include <QGuiApplication>

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {}

void AppDelegate::attach(QGuiApplication& application)
{
    lastState_ = QGuiApplication::applicationState();
    connect(&application, &QGuiApplication::applicationStateChanged, this,
            &AppDelegate::onApplicationStateChanged);
    connect(&application, &QCoreApplication::aboutToQuit, this,
            &AppDelegate::applicationWillTerminate);
}

void AppDelegate::applicationDidFinishLaunching()
{
    PBWatcher::sharedWatcher().startWatch();
    TimeUpdater::sharedUpdater()->start();
}

void AppDelegate::applicationWillResignActive()
{
    DBManager::sharedManager()->syncClearContents(false);
}

void AppDelegate::applicationWillTerminate()
{
    TimeUpdater::sharedUpdater()->stop();
    DBManager::sharedManager()->syncClearContents(true);
}

void AppDelegate::onApplicationStateChanged(Qt::ApplicationState state)
{
    const Qt::ApplicationState previous = lastState_;
    lastState_ = state;
    if (previous == Qt::ApplicationActive && state != Qt::ApplicationActive) {
        applicationWillResignActive();
    }
}
