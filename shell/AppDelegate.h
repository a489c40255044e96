#pragma once

#include "shell/ViewController.h"

#include <QObject>
#include <QPointer>

class QGuiApplication;

// The application's delegate: starts recording and the clock when launching has finished, and
// applies the keep-records policy when the application stops being active and when it quits.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject* parent = nullptr);

    // Follows the application's state changes and its quitting.
    void attach(QGuiApplication& application);

    void applicationDidFinishLaunching();
    void applicationWillResignActive();
    void applicationWillTerminate();

    ViewController* mainViewController() const { return mainViewController_; }
    void setMainViewController(ViewController* controller) { mainViewController_ = controller; }

    // Follows QGuiApplication::applicationStateChanged: leaving the active state is resigning.
    void onApplicationStateChanged(Qt::ApplicationState state);

private:
    QPointer<ViewController> mainViewController_;
    Qt::ApplicationState lastState_ = Qt::ApplicationInactive;
};
