/*
 * Tests AppDelegate against fake platform services. A pasteboard, workspace, notifier and hot keys
 * are installed through Platform before attach(). A message handler collects the lines of the
 * "quillbox.store" category, so keep-records passes can be counted by their "delete data count:"
 * lines. All slots share one delegate, view controller and set of fakes, and QtTest runs them in
 * declaration order. Later tests therefore depend on state earlier ones leave behind: launching in
 * the first test, recording switched back on, and the controller restored.
 */
#include "platform/Platform.h"
#include "shell/AppDelegate.h"
#include "shell/ReviewRequest.h"
#include "shell/SettingsViewController.h"
#include "shell/SettingsWindowController.h"
#include "shell/ShortcutDefaults.h"
#include "shell/WindowController.h"
#include "store/DBManager.h"
#include "store/PBWatcher.h"
#include "store/TimeUpdater.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestMain.h"
#include "tests/common/WebEngineEnvironment.h"
#include "tests/fakes/FakeAlertPresenter.h"
#include "tests/fakes/FakeHotKeys.h"
#include "tests/fakes/FakeNotifier.h"
#include "tests/fakes/FakePasteboard.h"
#include "tests/fakes/FakeWorkspace.h"

#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QtTest>

namespace {

// The messages of the store's log category, cleared by each test just before the steps it
// measures.
QStringList storeLines;
QtMessageHandler previousHandler = nullptr;

// Keeps only store-category messages but forwards every message to the handler it replaced, so
// normal output still appears.
void captureHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QByteArray(context.category) == "quillbox.store") {
        storeLines.append(message);
    }
    previousHandler(type, context, message);
}

int policyPasses()
{
    // Counts lines containing the phrase (a substring match); each keep-records pass is taken to
    // log one such line.
    return int(storeLines.filter(QStringLiteral("delete data count:")).size());
}

} // namespace

// The delegate starts recording and the clock, and runs the keep-records pass when the
// application stops being active and, after stopping the clock, when it quits.
class TestAppDelegate : public QObject {
    Q_OBJECT

    TempHome home_;
    AppDelegate delegate_;
    // Kept so tests can read openedUrls, switch hasApplications and drive setOwnActive.
    std::shared_ptr<FakeWorkspace> workspace_ = std::make_shared<FakeWorkspace>();
    // Kept so tests can press combinations and inspect which are bound.
    std::shared_ptr<FakeHotKeys> hotKeys_ = std::make_shared<FakeHotKeys>();
    std::shared_ptr<ViewController> viewController_ = ViewController::create();
    // Parent widget for the mini window controller the loader creates; closing it stands for
    // closing the mini window.
    QWidget miniWindow_;

    // Separators show as "-", so the expected list shows the menu's layout.
    QStringList menuTitles(QMenu* menu)
    {
        QStringList titles;
        for (const QAction* action : menu->actions()) {
            titles.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        return titles;
    }

    // Asks for the status bar menu again, which builds a new one, so the action returned belongs
    // to a fresh menu reflecting the current state. Returns null when no title matches.
    QAction* menuItem(const QString& title)
    {
        for (QAction* action : delegate_.statusBarMenu()->actions()) {
            if (action->text() == title) {
                return action;
            }
        }
        return nullptr;
    }

public:
    // The pages of the main window hold web views.
    static void initMain() { WebEngineEnvironment::prepare(); }

private slots:
    // The fakes and the message handler are installed before attach(), so the delegate and the
    // store use them from the start.
    void initTestCase()
    {
        Platform::setPasteboard(std::make_shared<FakePasteboard>());
        Platform::setWorkspace(workspace_);
        Platform::setNotifier(std::make_shared<FakeNotifier>());
        Platform::setHotKeys(hotKeys_);
        previousHandler = qInstallMessageHandler(captureHandler);
        delegate_.attach();
        delegate_.setMainViewController(viewController_.get());
        // The loader is only stored here; it is called when the mini window is first needed.
        viewController_->setMiniWindowLoader(
            [this] { return new MiniWindowController(&miniWindow_); });
    }

    // Restores the previous handler so messages after the tests are not filtered through
    // captureHandler.
    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }

    void finishLaunchingStartsWatchingAndTheClock()
    {
        // Leaves watching and the clock running for the tests that follow.
        delegate_.applicationDidFinishLaunching();
        QVERIFY(PBWatcher::sharedWatcher().watching());
        QVERIFY(TimeUpdater::sharedUpdater()->timer());
        QVERIFY(delegate_.statusItem());
        QVERIFY(delegate_.statusItem()->isVisible());
        // No shortcut is preset.
        QVERIFY(hotKeys_->bound.isEmpty());
    }

    // Every call builds a new menu and schedules the old one for deletion.
    void theMenuIsBuiltAfreshWithItsElevenEntries()
    {
        QPointer<QMenu> first = delegate_.statusBarMenu();
        QCOMPARE(menuTitles(first),
                 (QStringList{"Recording...", "-", "Open Quillbox", "Open Quillbox Mini", "-",
                              "Preferences...", "-", "Rate Us", "Contact Us", "-", "Quit"}));
        for (const QAction* action : first->actions()) {
            QVERIFY(action->shortcut().isEmpty());
        }
        QMenu* second = delegate_.statusBarMenu();
        QVERIFY(second != first.data());
        // Runs the pending deleteLater so the QPointer to the first menu becomes null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());
    }

    // Relies on watching having been started by the launch test.
    void theFirstItemTogglesRecording()
    {
        PBWatcher& watcher = PBWatcher::sharedWatcher();
        QVERIFY(watcher.watching());
        QAction* item = menuItem(QStringLiteral("Recording..."));
        QVERIFY(item);
        // The recording state shows a 10-pixel icon, the paused state a 14-pixel one.
        QCOMPARE(item->icon().availableSizes(), QList<QSize>{QSize(10, 10)});
        item->trigger();
        QVERIFY(!watcher.watching());
        QCOMPARE(item->text(), QStringLiteral("Paused"));

        // A menu built after the toggle must already show the paused state.
        item = delegate_.statusBarMenu()->actions().first();
        QCOMPARE(item->text(), QStringLiteral("Paused"));
        QCOMPARE(item->icon().availableSizes(), QList<QSize>{QSize(14, 14)});
        item->trigger();
        QVERIFY(watcher.watching());
        QCOMPARE(delegate_.statusBarMenu()->actions().first()->text(),
                 QStringLiteral("Recording..."));
    }

    void windowItemsGoToTheMainController()
    {
        QSignalSpy mainShown(viewController_.get(), &ViewController::mainWindowRequested);
        QSignalSpy miniShown(viewController_.get(), &ViewController::miniWindowRequested);
        // Opening the main window afterwards must also take the mini window off the screen.
        menuItem(QStringLiteral("Open Quillbox Mini"))->trigger();
        QCOMPARE(miniShown.size(), 1);
        QVERIFY(viewController_->miniWindowShowing());
        menuItem(QStringLiteral("Open Quillbox"))->trigger();
        QCOMPARE(mainShown.size(), 1);
        QVERIFY(!viewController_->miniWindowShowing());
    }

    // With no controller the item does nothing, and reopen still reports that it was handled. The
    // controller is restored for later tests.
    void withoutAMainControllerTheWindowItemsDoNothing()
    {
        delegate_.setMainViewController(nullptr);
        menuItem(QStringLiteral("Open Quillbox"))->trigger();
        QVERIFY(delegate_.applicationShouldHandleReopen(false));
        delegate_.setMainViewController(viewController_.get());
    }

    void preferencesItemShowsThePreferences()
    {
        menuItem(QStringLiteral("Preferences..."))->trigger();
        QWidget* window = SettingsWindowController::sharedController().window();
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowTitle(), QStringLiteral("Preferences"));
        window->close();
    }

    void rateUsOffersTheStorePage()
    {
        // The store page URL comes from the application's settings, which the menu action reads.
        QSettings(QStringLiteral("Quillbox"), QStringLiteral("Quillbox"))
            .setValue(QStringLiteral("storePage"), QStringLiteral("https://example.org/rate"));
        menuItem(QStringLiteral("Rate Us"))->trigger();
        QPointer<QDialog> dialog = ReviewRequest::currentDialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        // Asking again while it shows brings the same dialog forward.
        menuItem(QStringLiteral("Rate Us"))->trigger();
        QCOMPARE(ReviewRequest::currentDialog(), dialog.data());

        workspace_->openedUrls.clear();
        // The rate button opens the stored URL through the workspace and closes the dialog;
        // QTRY_VERIFY waits until it is deleted.
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("rateButton")),
                          Qt::LeftButton);
        QCOMPARE(workspace_->openedUrls,
                 QList<QUrl>{QUrl(QStringLiteral("https://example.org/rate"))});
        QTRY_VERIFY(dialog.isNull());

        // "Not Now" opens nothing; the next "Rate Us" asks again.
        menuItem(QStringLiteral("Rate Us"))->trigger();
        dialog = ReviewRequest::currentDialog();
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("notNowButton")),
                          Qt::LeftButton);
        QTRY_VERIFY(dialog.isNull());
        // Still only the one URL from the rate button.
        QCOMPARE(workspace_->openedUrls.size(), 1);
    }

    void contactUsWritesToTheMaker()
    {
        workspace_->openedUrls.clear();
        menuItem(QStringLiteral("Contact Us"))->trigger();
        QCOMPARE(workspace_->openedUrls.size(), 1);
        QCOMPARE(workspace_->openedUrls.first().scheme(), QStringLiteral("mailto"));
    }

    // A desktop without an application for the store page or for mail: the alert says so.
    void theMenuTellsWhenNothingOpens_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("alert");
        QTest::newRow("Rate Us") << QStringLiteral("Rate Us")
                                 << QStringLiteral(
                                        "No application to open https://example.org/rate");
        QTest::newRow("Contact Us")
            << QStringLiteral("Contact Us")
            << QStringLiteral("No application to open mailto:maker@example.org");
    }

    // With hasApplications off, opening fails and an alert reports it. "Rate Us" first shows its
    // dialog, which must be accepted; "Contact Us" opens the mail address directly.
    void theMenuTellsWhenNothingOpens()
    {
        QFETCH(QString, item);
        QFETCH(QString, alert);
        QSettings defaults(QStringLiteral("Quillbox"), QStringLiteral("Quillbox"));
        defaults.setValue(QStringLiteral("storePage"), QStringLiteral("https://example.org/rate"));
        defaults.setValue(QStringLiteral("contactAddress"), QStringLiteral("maker@example.org"));
        const auto alerts = std::make_shared<FakeAlertPresenter>();
        // The fake alert presenter stays installed for the rest of the tests.
        Platform::setAlerts(alerts);
        workspace_->hasApplications = false;
        menuItem(item)->trigger();
        if (QPointer<QDialog> dialog = ReviewRequest::currentDialog()) {
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("rateButton")),
                              Qt::LeftButton);
            QTRY_VERIFY(dialog.isNull());
        }
        // Reset before the comparison, because a failing QCOMPARE returns and would leave the
        // workspace without applications.
        workspace_->hasApplications = true;
        QCOMPARE(alerts->shown, QStringList{alert});
    }

    void shortcutsFollowTheUserDefaults()
    {
        QSignalSpy mainShown(viewController_.get(), &ViewController::mainWindowRequested);
        QSignalSpy miniShown(viewController_.get(), &ViewController::miniWindowRequested);
        const QKeySequence mainKeys(QStringLiteral("Ctrl+Alt+M"));
        const QKeySequence miniKeys(QStringLiteral("Ctrl+Alt+N"));
        // Setting a shortcut in the defaults binds it as a hot key. press() reports whether the
        // combination is bound and, if it is, fires it.
        ShortcutDefaults::shared().setShortcut(SettingsViewController::mainWindowShortcutKey(),
                                               mainKeys);
        ShortcutDefaults::shared().setShortcut(SettingsViewController::miniWindowShortcutKey(),
                                               miniKeys);
        QVERIFY(hotKeys_->press(mainKeys[0]));
        QCOMPARE(mainShown.size(), 1);
        QVERIFY(hotKeys_->press(miniKeys[0]));
        QCOMPARE(miniShown.size(), 1);

        // A new combination replaces the old one at once; clearing leaves no hot key.
        const QKeySequence changed(QStringLiteral("Meta+F9"));
        ShortcutDefaults::shared().setShortcut(SettingsViewController::mainWindowShortcutKey(),
                                               changed);
        QVERIFY(!hotKeys_->press(mainKeys[0]));
        QVERIFY(hotKeys_->press(changed[0]));
        QCOMPARE(mainShown.size(), 2);
        // An empty sequence removes the binding, leaving only the changed main shortcut: one bound
        // combination.
        ShortcutDefaults::shared().setShortcut(SettingsViewController::miniWindowShortcutKey(), {});
        QVERIFY(!hotKeys_->press(miniKeys[0]));
        QCOMPARE(hotKeys_->bound.size(), 1);
    }

    // Counts carry the spies' own signals: showing the mini window makes 1 and reopening 2.
    // Showing main and reopening after closing it also makes 2. Then showing mini (3) and
    // reopening (4).
    void reopenBringsBackTheLastWindow()
    {
        QSignalSpy mainShown(viewController_.get(), &ViewController::mainWindowRequested);
        QSignalSpy miniShown(viewController_.get(), &ViewController::miniWindowRequested);
        viewController_->showMiniWindow();
        QVERIFY(delegate_.applicationShouldHandleReopen(false));
        QCOMPARE(miniShown.size(), 2);
        viewController_->showMainWindow();
        viewController_->view()->window()->close();
        delegate_.reopen();
        QCOMPARE(mainShown.size(), 2);
        // A window the window manager does not manage (the tray's icon) is none of the user's.
        QWidget trayIcon(nullptr,
                         Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
        trayIcon.show();
        viewController_->showMiniWindow();
        miniWindow_.close();
        delegate_.reopen();
        QCOMPARE(miniShown.size(), 4);
    }

    // When a window is visible, reopen returns false, restores minimized windows and requests no
    // main window.
    void reopenWithAVisibleWindowRestoresMinimizedOnes()
    {
        QSignalSpy mainShown(viewController_.get(), &ViewController::mainWindowRequested);
        QWidget visible;
        visible.show();
        QWidget minimized;
        minimized.showMinimized();
        QVERIFY(!delegate_.applicationShouldHandleReopen(true));
        QVERIFY(!minimized.isMinimized());
        QCOMPARE(mainShown.size(), 0);
    }

    // Each list is a sequence of active states; only a change from true to false runs a pass.
    void leavingTheActiveStateRunsOnePass_data()
    {
        QTest::addColumn<QList<bool>>("states");
        QTest::addColumn<int>("passes");
        QTest::newRow("active to inactive") << QList<bool>{true, false} << 1;
        QTest::newRow("inactive stays so") << QList<bool>{false, false} << 0;
        QTest::newRow("becoming active") << QList<bool>{false, true} << 0;
        QTest::newRow("twice") << QList<bool>{true, false, true, false} << 2;
    }

    void leavingTheActiveStateRunsOnePass()
    {
        QFETCH(QList<bool>, states);
        QFETCH(int, passes);
        // The first state only sets the starting point; the log is cleared after it so only later
        // changes count.
        delegate_.onOwnApplicationActiveChanged(states.first());
        storeLines.clear();
        for (qsizetype i = 1; i < states.size(); ++i) {
            delegate_.onOwnApplicationActiveChanged(states[i]);
        }
        QCOMPARE(policyPasses(), passes);
    }

    // The workspace's answer counts, not Qt's application state (which a tray menu leaves
    // active).
    void followsTheWorkspace()
    {
        // While the workspace says the application is active, Qt's inactive signal triggers
        // nothing; the fake switching to inactive triggers the pass.
        workspace_->setOwnActive(true);
        storeLines.clear();
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        QCOMPARE(policyPasses(), 0);
        workspace_->setOwnActive(false);
        QCOMPARE(policyPasses(), 1);
    }

    // The clock is started again so that stopping it is observable. The order of "Stop Clock"
    // before the pass line in the log proves the sequence.
    void terminatingStopsTheClockThenRunsThePass()
    {
        TimeUpdater::sharedUpdater()->start();
        storeLines.clear();
        delegate_.applicationWillTerminate();
        QVERIFY(!TimeUpdater::sharedUpdater()->timer());
        const qsizetype clock = storeLines.indexOf(QStringLiteral("Stop Clock"));
        QVERIFY(clock >= 0);
        QCOMPARE(policyPasses(), 1);
        QVERIFY(storeLines.indexOf(QRegularExpression(QStringLiteral("delete data count: .*"))) >
                clock);
        // The hot keys are released at quit.
        QVERIFY(hotKeys_->bound.isEmpty());
    }
};

QUILLBOX_TEST_MAIN(TestAppDelegate)
#include "tst_appdelegate.moc"
