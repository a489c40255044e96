/*
 * Runs the application's lifecycle around the tray icon. attach() watches whether our own
 * application is active, and only a change from active to inactive leads to
 * applicationWillResignActive(). applicationDidFinishLaunching() starts the clipboard watcher and
 * the time updater, then creates the tray icon and the global shortcuts once each. Every tray
 * click builds a new menu that statusBarMenu_ owns until the next click replaces it. Menu items
 * and shortcuts reach the windows only through mainViewController_, and do nothing while it is
 * unset.
 */
#include "shell/AppDelegate.h"

#include "platform/Platform.h"
#include "resources/Resources.h"
#include "shell/ReviewRequest.h"
#include "shell/SettingsViewController.h"
#include "shell/SettingsWindowController.h"
#include "shell/ShortcutBinder.h"
#include "shell/ViewController.h"
#include "store/DBManager.h"
#include "store/PBWatcher.h"
#include "store/TimeUpdater.h"
#include "store/Utils.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {

// An image of ours drawn at exactly `size` points.
QIcon resizedImage(const QString& name, int size)
{
    const QIcon image(Resources::imagePath(name));
    QIcon resized;
    // Only this one pixmap is added, so the icon has no other size to choose from when drawn.
    resized.addPixmap(image.pixmap(QSize(size, size)));
    return resized;
}

// A template image: only its shape counts, drawn in the desktop's text colour, as the panel's
// own icons are.
QIcon templateImage(const QString& name)
{
    const QIcon image(Resources::imagePath(name));
    const QColor colour = QApplication::palette().color(QPalette::WindowText);
    QIcon tinted;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap = image.pixmap(QSize(size, size));
        QPainter painter(&pixmap);
        // SourceIn keeps each pixel's alpha from the image and takes its colour from the fill, so
        // only the shape survives, tinted in the palette's text colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), colour);
        painter.end();
        tinted.addPixmap(pixmap);
    }
    // Marked as a mask so the platform may recolour it, for instance when the panel is
    // highlighted.
    tinted.setIsMask(true);
    return tinted;
}

} // namespace

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::attach()
{
    const std::shared_ptr<Workspace> workspace = Platform::workspace();
    // Seeded with the current state so that the first reported change is compared with the real
    // state, not with a default.
    lastActive_ = workspace->isOwnApplicationActive();
    activation_ =
        workspace->observeOwnApplicationActive([self = QPointer<AppDelegate>(this)](bool active) {
            if (self) {
                self->onOwnApplicationActiveChanged(active);
            }
        });
}

void AppDelegate::applicationDidFinishLaunching()
{
    PBWatcher::sharedWatcher().startWatch();
    TimeUpdater::sharedUpdater()->start();
    configStatusItem();
    bindShortcuts();
}

void AppDelegate::configStatusItem()
{
    // Calling this again creates no second tray icon.
    if (statusItem_) {
        return;
    }
    statusItem_ = std::make_unique<QSystemTrayIcon>();
    statusItem_->setIcon(templateImage(QStringLiteral("state_bar_icon")));
    statusItem_->setToolTip(QStringLiteral("Quillbox"));
    // No menu is attached: every click builds a new one. A click that follows the previous one
    // quickly (the menu chosen from with the keyboard in between) comes as a double click.
    connect(statusItem_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Left click, right click and double click all open the same menu; a middle click
                // does nothing.
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context ||
                    reason == QSystemTrayIcon::DoubleClick) {
                    onStatusItem();
                }
            });
    statusItem_->show();
}

void AppDelegate::bindShortcuts()
{
    if (shortcutBinder_) {
        return;
    }
    shortcutBinder_ = std::make_unique<ShortcutBinder>();
    shortcutBinder_->bindShortcut(SettingsViewController::mainWindowShortcutKey(), [this] {
        if (mainViewController_) {
            mainViewController_->showMainWindow();
        }
    });
    shortcutBinder_->bindShortcut(SettingsViewController::miniWindowShortcutKey(), [this] {
        if (mainViewController_) {
            mainViewController_->showMiniWindow();
        }
    });
}

void AppDelegate::onStatusItem()
{
    QMenu* menu = statusBarMenu();
    // The cursor position is used when the tray reports no valid geometry for its icon.
    QPoint at = QCursor::pos();
    if (statusItem_) {
        const QRect item = statusItem_->geometry();
        if (item.isValid()) {
            at = item.bottomLeft();
        }
    }
    menu->popup(at);
}

QMenu* AppDelegate::statusBarMenu()
{
    // The menu has no parent: setStatusBarMenu takes ownership of it, and the previous menu is
    // deleted later.
    auto* menu = new QMenu();
    menu->setObjectName(QStringLiteral("StatusBarMenu"));
    setStatusBarMenu(menu);

    auto* recording = new QAction(tr("Recording..."), menu);
    connect(recording, &QAction::triggered, this,
            [this, recording] { onToggleRecording(recording); });
    updateRecordingItemUI(recording);
    menu->addAction(recording);
    menu->addSeparator();
    menu->addAction(tr("Open Quillbox"), this, &AppDelegate::onOpenMainWindowItem);
    menu->addAction(tr("Open Quillbox Mini"), this, &AppDelegate::onOpenMiniWindowItem);
    menu->addSeparator();
    menu->addAction(tr("Preferences..."), this, &AppDelegate::onPreferencesItem);
    menu->addSeparator();
    menu->addAction(tr("Rate Us"), this, &AppDelegate::onRateUs);
    menu->addAction(tr("Contact Us"), this, &AppDelegate::onContactUs);
    menu->addSeparator();
    menu->addAction(tr("Quit"), this, &AppDelegate::onExitItem);
    return menu;
}

void AppDelegate::setStatusBarMenu(QMenu* menu)
{
    // Skipped when the same menu is passed in, because resetting a unique_ptr to the pointer it
    // already holds would delete that menu.
    if (statusBarMenu_ && statusBarMenu_.get() != menu) {
        // The previous menu may still be closing: it goes once control is back in the loop.
        statusBarMenu_.release()->deleteLater();
    }
    statusBarMenu_.reset(menu);
}

void AppDelegate::onToggleRecording(QAction* item)
{
    PBWatcher& watcher = PBWatcher::sharedWatcher();
    if (watcher.watching()) {
        watcher.stopWatch();
    } else {
        watcher.startWatch();
    }
    // The label is read back from the watcher after the toggle, so it shows the state the watcher
    // actually reached.
    updateRecordingItemUI(item);
}

void AppDelegate::updateRecordingItemUI(QAction* item)
{
    if (PBWatcher::sharedWatcher().watching()) {
        // The two states draw their icons at different sizes: 10 points while recording, 14 when
        // paused.
        item->setIcon(resizedImage(QStringLiteral("recording_1"), 10));
        item->setText(tr("Recording..."));
    } else {
        item->setIcon(resizedImage(QStringLiteral("recording_2"), 14));
        item->setText(tr("Paused"));
    }
}

void AppDelegate::onOpenMainWindowItem()
{
    if (mainViewController_) {
        mainViewController_->showMainWindow();
    }
}

void AppDelegate::onOpenMiniWindowItem()
{
    if (mainViewController_) {
        mainViewController_->showMiniWindow();
    }
}

void AppDelegate::onPreferencesItem()
{
    SettingsWindowController::showSettingsWindow();
}

void AppDelegate::onRateUs()
{
    ReviewRequest::requestReview();
}

void AppDelegate::onContactUs()
{
    Utils::email();
}

// Does the same as Contact Us.
void AppDelegate::onEmailItem()
{
    onContactUs();
}

void AppDelegate::onExitItem()
{
    QCoreApplication::quit();
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    // With windows already showing, any minimized ones are restored and false is returned;
    // otherwise the main controller reopens its window and true is returned.
    if (hasVisibleWindows) {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isMinimized()) {
                window->showNormal();
            }
        }
        return false;
    }
    if (mainViewController_) {
        mainViewController_->handleReopenWindow();
    }
    return true;
}

void AppDelegate::reopen()
{
    // Only ordinary windows and dialogs count as visible, and only when the window manager handles
    // them, they are shown and they are not minimized.
    bool visible = false;
    for (const QWidget* window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        // The tray's icon is a window too, but none the user sees as one of ours.
        const bool managed = !window->windowFlags().testFlag(Qt::BypassWindowManagerHint);
        if ((type == Qt::Window || type == Qt::Dialog) && managed && window->isVisible() &&
            !window->isMinimized()) {
            visible = true;
            break;
        }
    }
    // The returned value is not used here.
    applicationShouldHandleReopen(visible);
}

void AppDelegate::applicationWillResignActive()
{
    // Resigning passes false; termination passes true.
    DBManager::sharedManager()->syncClearContents(false);
}

void AppDelegate::applicationWillTerminate()
{
    TimeUpdater::sharedUpdater()->stop();
    DBManager::sharedManager()->syncClearContents(true);
    // The hot keys and the tray icon go with the application, not after it.
    if (shortcutBinder_) {
        // Without this the global hot keys could outlive the application.
        shortcutBinder_->unbindAll();
    }
    if (statusItem_) {
        statusItem_->hide();
    }
}

void AppDelegate::onOwnApplicationActiveChanged(bool active)
{
    // Only a change from active to inactive triggers the call. For example, a report of false
    // after true calls it once, while a second report of false, or any change to true, does
    // nothing.
    const bool previous = lastActive_;
    lastActive_ = active;
    if (previous && !active) {
        applicationWillResignActive();
    }
}
