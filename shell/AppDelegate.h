#pragma once

#include "core/Subscription.h"
#include "shell/ViewController.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;
class ShortcutBinder;

// The application's delegate: starts recording and the clock when launching has finished, puts
// the application's icon into the tray with a menu built afresh on every click, binds the two
// global shortcuts, answers reopen, and applies the keep-records policy when the application
// stops being active and when it quits.
class AppDelegate final : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // Follows the application's activation (one of its windows in front; the tray menu is not
    // one). Its quitting reaction is the first step of the application's quit (QuitSequence).
    void attach();

    void applicationDidFinishLaunching();
    void applicationWillResignActive();
    void applicationWillTerminate();
    // Reopen, as asked by a second start: with visible windows, minimized ones are restored
    // and the answer is false; otherwise the last shown window comes back and it is true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // Reopen with the application's own answer to whether it has visible windows.
    void reopen();

    ViewController* mainViewController() const { return mainViewController_; }
    void setMainViewController(ViewController* controller) { mainViewController_ = controller; }

    // Follows the workspace's answer to whether the application is active: ceasing to be is
    // resigning.
    void onOwnApplicationActiveChanged(bool active);

    QSystemTrayIcon* statusItem() const { return statusItem_.get(); }
    // Builds a new status menu, keeps it as the last one built and returns it.
    QMenu* statusBarMenu();
    void setStatusBarMenu(QMenu* menu);

    // The status item's and the menu's actions.
    void onStatusItem();
    void onToggleRecording(QAction* item);
    void updateRecordingItemUI(QAction* item);
    void onOpenMainWindowItem();
    void onOpenMiniWindowItem();
    void onPreferencesItem();
    void onRateUs();
    void onContactUs();
    void onEmailItem();
    void onExitItem();

private:
    void configStatusItem();
    void bindShortcuts();

    QPointer<ViewController> mainViewController_;
    bool lastActive_ = false;
    Subscription activation_;
    std::unique_ptr<QSystemTrayIcon> statusItem_;
    std::unique_ptr<QMenu> statusBarMenu_;
    std::unique_ptr<ShortcutBinder> shortcutBinder_;
};
