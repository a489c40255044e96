/*
 * Tests the main window's controller end to end, against the real store in a temporary home, with
 * the platform's pasteboard, workspace and notifier replaced by fakes. Most slots build a
 * controller, often through ShownController, which shows it and waits for its tab bar. Every
 * controller a slot makes is detached from the shared pasteboard watcher once the slot is done
 * with it. The review slots come first in declaration order, because the appearance count and the
 * application version belong to the whole process. The spinner slots swap in a delayed history
 * loader to time the first load against a half-second minimum.
 */
#include "platform/Platform.h"
#include "shell/CategoryViewController.h"
#include "shell/MainInterface.h"
#include "shell/MySearchField.h"
#include "shell/ProgressIndicator.h"
#include "shell/ReviewRequest.h"
#include "shell/TabItemView.h"
#include "shell/ViewController.h"
#include "shell/WindowController.h"
#include "store/DBManager.h"
#include "store/PBWatcher.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestMain.h"
#include "tests/common/WebEngineEnvironment.h"
#include "tests/fakes/FakeNotifier.h"
#include "tests/fakes/FakePasteboard.h"
#include "tests/fakes/FakeWorkspace.h"
#include "tests/shell/HistoryRecords.h"

#include <QAbstractButton>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

#include <optional>

namespace {

using Page = ViewController::CategoryPage;

// Opens the same settings store the controller writes to, so the tests can read and remove the
// review flag and check the saved window frame.
QSettings userDefaults()
{
    return QSettings(QStringLiteral("Quillbox"), QStringLiteral("Quillbox"));
}

// A full load of the store's history that reports back no earlier than `delayMs` after it was
// asked for.
ViewController::HistoryLoader slowLoad(int delayMs, std::function<void()> reported = {})
{
    // The loader does nothing about the minimum spinner time itself. After delayMs on a precise
    // timer, it fetches every item from the shared store. Only when that fetch finishes does it
    // call the controller's completion and then the optional reported callback, so reported always
    // runs just after the controller has been told the load is done.
    return [delayMs, reported](std::function<void()> completion) {
        QTimer::singleShot(delayMs, Qt::PreciseTimer, [completion, reported] {
            DBManager::sharedManager()->fetchAllItemsWithBlock([completion, reported] {
                completion();
                if (reported) {
                    reported();
                }
            });
        });
    };
}

// The main window's controller with its tab bar built, in a window of its own.
struct ShownController {
    // Initialised before the constructor body runs, so the spy below can attach to it before the
    // window is shown.
    std::shared_ptr<ViewController> controller = ViewController::create();

    ShownController()
    {
        // The spy exists before showMainWindow, so a tabsBuilt emitted during that call is still
        // counted. The results of both waits are discarded, so a test whose tabs never came fails
        // on its own checks and not here.
        QSignalSpy built(controller.get(), &ViewController::tabsBuilt);
        controller->view()->resize(960, 620);
        controller->showMainWindow();
        (void)QTest::qWaitForWindowActive(controller->view());
        (void)built.wait(5000);
    }
    // Detaches the controller from the process-wide watcher when the test's scope ends.
    ~ShownController() { PBWatcher::sharedWatcher().removeObserver(controller); }

    ViewController* operator->() const { return controller.get(); }
    // The widget the tab view's stack shows now; tests compare it with a page's view.
    QWidget* shownPage() const { return controller->tabView()->currentWidget(); }
    QList<bool> selection() const
    {
        // One flag per tab item in bar order; the tests compare it with six entries, since the
        // search page has no item.
        QList<bool> selected;
        for (const TabItemView* item : controller->allTabItems()) {
            selected.append(item->selected());
        }
        return selected;
    }
};

} // namespace

// The main window's content: the spinner during the first load, the tab bar with its pages
// and badges, search, the review prompt and window switching, on the real store.
class TestMainWindow : public QObject {
    Q_OBJECT

    TempHome home_;

public:
    // The pages of the main window hold web views.
    static void initMain() { WebEngineEnvironment::prepare(); }

private slots:
    void initTestCase()
    {
        // The fakes go in before any controller is made, so no slot reaches the real clipboard,
        // desktop or notifications.
        Platform::setPasteboard(std::make_shared<FakePasteboard>());
        Platform::setWorkspace(std::make_shared<FakeWorkspace>());
        Platform::setNotifier(std::make_shared<FakeNotifier>());
        // The review flag key carries this version, which is why the first slot checks the key for
        // 1.0.
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));
    }

    // First, since the appearance counter belongs to the whole process.
    void theFifthAppearanceAsksForAReviewOnce()
    {
        // The count is zero only if no earlier slot has shown a main window, which is why this
        // slot runs first.
        QCOMPARE(ViewController::appearanceCount(), 0);
        const auto controller = ViewController::create();
        QWidget* window = controller->view();
        // Four showings with a close between them each raise the count by one, and none may open
        // the prompt.
        for (int appearance = 1; appearance <= 4; ++appearance) {
            controller->showMainWindow();
            QTRY_COMPARE(ViewController::appearanceCount(), appearance);
            window->close();
        }
        // Waiting past the review delay gives a late dialog from any of the four showings time to
        // appear.
        QTest::qWait(ViewController::kReviewDelayMs + 200);
        QVERIFY(!ReviewRequest::currentDialog());

        QElapsedTimer sinceFifth;
        controller->showMainWindow();
        // The timer starts right after the fifth showing, so its elapsed time is a lower bound.
        // The check below then proves that the dialog waited at least kReviewDelayMs rather than
        // opening at once.
        sinceFifth.start();
        QTRY_COMPARE(ViewController::appearanceCount(), 5);
        QTRY_VERIFY(ReviewRequest::currentDialog());
        QVERIFY(sinceFifth.elapsed() >= ViewController::kReviewDelayMs);
        // Asking also stores a true flag for the current version.
        QVERIFY(userDefaults().value(QStringLiteral("com.mossline.rate_1.0")).toBool());
        ReviewRequest::currentDialog()->close();
        QTRY_VERIFY(!ReviewRequest::currentDialog());

        // The sixth appearance asks nothing, even with the flag gone.
        userDefaults().remove(QStringLiteral("com.mossline.rate_1.0"));
        window->close();
        controller->showMainWindow();
        // The count keeps growing past five. With the flag removed, the absence of a dialog shows
        // that the prompt is tied to the fifth appearance and not to the flag alone.
        QTRY_COMPARE(ViewController::appearanceCount(), 6);
        QTest::qWait(ViewController::kReviewDelayMs + 200);
        QVERIFY(!ReviewRequest::currentDialog());
        window->close();
        // The controller here is a local shared pointer, not a ShownController, so it is detached
        // from the watcher by hand.
        PBWatcher::sharedWatcher().removeObserver(controller);
    }

    void theReviewIsAskedOncePerVersion()
    {
        // Clears any flag for 2.0 left in the settings, so the first request below is sure to ask.
        userDefaults().remove(QStringLiteral("com.mossline.rate_2.0"));
        QCoreApplication::setApplicationVersion(QStringLiteral("2.0"));
        // The key is built from the application version, so changing the version changes which
        // flag is read.
        QCOMPARE(ViewController::reviewFlagKey(), QStringLiteral("com.mossline.rate_2.0"));
        ViewController::requestReviewOncePerVersion();
        // Unlike the prompt on appearance, the request here shows the dialog before it returns.
        // The QPointer wait below relies on the dialog being deleted once it is closed.
        QPointer<QDialog> dialog = ReviewRequest::currentDialog();
        QVERIFY(dialog);
        QVERIFY(userDefaults().value(QStringLiteral("com.mossline.rate_2.0")).toBool());
        dialog->close();
        QTRY_VERIFY(dialog.isNull());

        // With the flag of this version set, nothing happens.
        ViewController::requestReviewOncePerVersion();
        QVERIFY(!ReviewRequest::currentDialog());

        // An update to a new version asks again.
        QCoreApplication::setApplicationVersion(QStringLiteral("2.1"));
        ViewController::requestReviewOncePerVersion();
        QVERIFY(ReviewRequest::currentDialog());
        QVERIFY(userDefaults().value(QStringLiteral("com.mossline.rate_2.1")).toBool());
        ReviewRequest::currentDialog()->close();
        QTRY_VERIFY(!ReviewRequest::currentDialog());
        // Restores the version set in initTestCase for the slots that follow.
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));
    }

    void theSpinnerShowsForHalfASecondAtLeast_data()
    {
        QTest::addColumn<int>("loadMs");
        QTest::addColumn<bool>("tabsAtOnce");
        // A 0 ms or 200 ms load finishes before the 500 ms minimum, so the tabs must wait. An 800
        // ms load ends past it, so the tabs are built as soon as it reports.
        QTest::newRow("immediate load") << 0 << false;
        QTest::newRow("0.2 s load") << 200 << false;
        QTest::newRow("0.8 s load") << 800 << true;
    }

    void theSpinnerShowsForHalfASecondAtLeast()
    {
        QFETCH(int, loadMs);
        QFETCH(bool, tabsAtOnce);
        const auto controller = ViewController::create();
        QSignalSpy built(controller.get(), &ViewController::tabsBuilt);
        std::optional<qsizetype> builtOneTurnAfterTheLoad;
        // The reported callback runs after completion. A zero-delay timer then reads the spy one
        // event-loop turn later, which records whether tabsBuilt followed straight from the
        // completion.
        controller->setHistoryLoader(slowLoad(loadMs, [&] {
            QTimer::singleShot(0, [&] { builtOneTurnAfterTheLoad = built.size(); });
        }));
        QElapsedTimer sinceLoad;
        // Started just before the view is shown, so the elapsed time bounds how long the spinner
        // has been up.
        sinceLoad.start();
        QWidget* view = controller->view();
        view->show();

        // Right after show, the tab bar is hidden, the spinner is visible and animating, and there
        // are no pages yet.
        QVERIFY(controller->tabItemsContainer()->isHidden());
        QVERIFY(controller->loadingView()->isVisible());
        QVERIFY(controller->loadingView()->isAnimating());
        QCOMPARE(controller->tabView()->count(), 0);

        QTRY_VERIFY(builtOneTurnAfterTheLoad.has_value());
        // With loadMs 200, the load reports at about 200 ms, and one turn later no tabs exist,
        // giving 0. With 800, they already do, giving 1.
        QCOMPARE(*builtOneTurnAfterTheLoad, qsizetype(tabsAtOnce ? 1 : 0));
        QTRY_COMPARE(built.size(), qsizetype(1));
        // In every row the tabs appear no sooner than 500 ms after the view was shown. On failure
        // the message prints the actual time.
        QVERIFY2(sinceLoad.elapsed() >= 500, qPrintable(QString::number(sinceLoad.elapsed())));
        QVERIFY(controller->tabItemsContainer()->isVisible());
        QVERIFY(controller->loadingView()->isHidden());
        QVERIFY(!controller->loadingView()->isAnimating());
        // Seven pages: the six categories plus the search page.
        QCOMPARE(controller->tabView()->count(), 7);
        view->close();
        PBWatcher::sharedWatcher().removeObserver(controller);
    }

    void aLoadThatNeverReportsKeepsTheSpinner()
    {
        const auto controller = ViewController::create();
        // This loader never calls its completion, so the load never finishes.
        controller->setHistoryLoader([](std::function<void()>) {});
        controller->view()->show();
        // Waiting longer than the 500 ms minimum shows that the tabs wait for the load itself and
        // not only for the timer.
        QTest::qWait(700);
        QVERIFY(controller->loadingView()->isVisible());
        QVERIFY(controller->tabItemsContainer()->isHidden());
        QCOMPARE(controller->tabView()->count(), 0);
        controller->view()->close();
        PBWatcher::sharedWatcher().removeObserver(controller);
    }

    void theTabBarFollowsTheTable_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("title");
        QTest::addColumn<qint64>("category");
        // Each row pairs a bar position with its icon name, title and the category its page
        // fetches. The categories do not follow bar order; for example, File at position 5 fetches
        // category 2.
        QTest::newRow("Recents") << 0 << "tab_recent"
                                 << "Recents" << qint64(0);
        QTest::newRow("Marked") << 1 << "tab_bookmark"
                                << "Marked" << qint64(5);
        QTest::newRow("Text") << 2 << "tab_text"
                              << "Text" << qint64(1);
        QTest::newRow("Image") << 3 << "tab_image"
                               << "Image" << qint64(3);
        QTest::newRow("URL") << 4 << "tab_url"
                             << "URL" << qint64(4);
        QTest::newRow("File") << 5 << "tab_file"
                              << "File" << qint64(2);
    }

    void theTabBarFollowsTheTable()
    {
        QFETCH(int, position);
        QFETCH(QString, image);
        QFETCH(QString, title);
        QFETCH(qint64, category);
        // Each row gets its own controller, so every position is checked on a freshly built tab
        // bar.
        ShownController shown;
        TabItemView* item = shown->allTabItems().at(position);
        QCOMPARE(item->title(), title);
        // The icon must exist, carry the row's name, be a template icon and hold a non-null image.
        QVERIFY(item->icon());
        QCOMPARE(item->icon()->name(), image);
        QVERIFY(item->icon()->isTemplate());
        QVERIFY(!item->icon()->icon().isNull());
        Page* page = shown->pageAt(position);
        QVERIFY(page);
        QCOMPARE(page->fetchCategory(), category);
        // The page's view sits in the stack at the same index as its item in the bar, and the page
        // is registered as a child of the controller.
        QCOMPARE(shown->tabView()->indexOf(page->view()), position);
        QVERIFY(shown->childViewControllers().contains(page));

        // The search page comes last, and Recents is shown first with its item alone selected.
        QCOMPARE(shown->searchVC()->fetchCategory(), qint64(6));
        // The search widget is at stack index 6, after the six category pages. It has no tab item,
        // which is why the selection has only six flags.
        QCOMPARE(shown->tabView()->indexOf(shown->searchItem()), 6);
        QCOMPARE(shown.shownPage(), shown->pageAt(0)->view());
        QCOMPARE(shown.selection(), (QList<bool>{true, false, false, false, false, false}));
        // A freshly shown window does not give the keyboard to the search field.
        QVERIFY(!shown->searchField()->hasFocus());

        // A click selects this item alone and shows its page.
        QTest::mouseClick(item, Qt::LeftButton);
        QCOMPARE(shown.shownPage(), page->view());
        // For position 2, for example, the expected flags are false, false, true, false, false,
        // false.
        QList<bool> expected(6, false);
        expected[position] = true;
        QCOMPARE(shown.selection(), expected);
    }

    void theBadgesFollowTheCounts()
    {
        // Empties the store before the controller loads, so every badge starts at zero.
        HistoryRecords::clear();
        ShownController shown;
        const QList<TabItemView*> items = shown->allTabItems();
        auto badges = [&] {
            QList<qint64> counts;
            for (const TabItemView* item : items) {
                counts.append(item->count());
            }
            return counts;
        };
        QCOMPARE(badges(), (QList<qint64>{0, 0, 0, 0, 0, 0}));

        // Recents, Marked, Text, Image, URL, File.
        double date = 1700000000;
        QVERIFY(HistoryRecords::insert(HistoryRecords::make(PBContent::Text, "one", ++date)));
        // One text raises Recents and Text. The comparison follows the insert with no wait, so the
        // badges are expected to update before the insert returns.
        QCOMPARE(badges(), (QList<qint64>{1, 0, 1, 0, 0, 0}));
        QVERIFY(HistoryRecords::insert(HistoryRecords::make(PBContent::Image, "", ++date)));
        QVERIFY(HistoryRecords::insert(
            HistoryRecords::make(PBContent::Url, "https://example.org", ++date)));
        QVERIFY(HistoryRecords::insert(HistoryRecords::make(PBContent::File, "/tmp/f", ++date)));
        QVERIFY(HistoryRecords::insert(HistoryRecords::make(PBContent::Text, "two", ++date)));
        // After five inserts, Recents counts all five, Text counts two, Image, URL and File count
        // one each, and Marked stays at zero.
        QCOMPARE(badges(), (QList<qint64>{5, 0, 2, 1, 1, 1}));
        // The badge label shows the same count as text.
        QCOMPARE(items[0]->countField()->text(), QStringLiteral("5"));

        DBManager* store = DBManager::sharedManager();
        // Marking is set on the first text item from the store's list and then written through
        // updateFavorite; the test waits for its callback.
        ContentPtr text = store->textItems().first();
        text->setMarked(true);
        bool marked = false;
        store->updateFavorite({text}, [&] { marked = true; });
        QTRY_VERIFY(marked);
        // Marking adds to Marked without taking the item out of Recents or Text.
        QCOMPARE(badges(), (QList<qint64>{5, 1, 2, 1, 1, 1}));

        bool deleted = false;
        store->deletePbContents({store->imageItems().first()}, [&] { deleted = true; });
        QTRY_VERIFY(deleted);
        // Deleting the image lowers Recents from 5 to 4 and Image from 1 to 0.
        QCOMPARE(badges(), (QList<qint64>{4, 1, 2, 0, 1, 1}));
        HistoryRecords::clear();
        // Clearing the table resets every badge without any wait.
        QCOMPARE(badges(), (QList<qint64>{0, 0, 0, 0, 0, 0}));
    }

    void theSearchFieldSelectsAndFeedsTheSearchPage()
    {
        ShownController shown;
        MySearchField* field = shown->searchField();
        Page* search = shown->searchVC();

        // Typing while a category is shown feeds the search page and leaves the category shown.
        QTest::mouseClick(shown->allTabItems()[2], Qt::LeftButton);
        // setText changes the keyword without the field having focus, so the Text page stays
        // shown.
        field->setText(QStringLiteral("needle"));
        QCOMPARE(search->keyword(), QStringLiteral("needle"));
        QCOMPARE(shown.shownPage(), shown->pageAt(2)->view());

        // A click in the field deselects every item and shows the search page; the keyword
        // stays as it is.
        QTest::mouseClick(field, Qt::LeftButton);
        // searchItem is the search page's widget in the stack, so this checks that the search page
        // is the one shown.
        QCOMPARE(shown.shownPage(), shown->searchItem());
        QCOMPARE(shown.selection(), QList<bool>(6, false));
        QCOMPARE(search->keyword(), QStringLiteral("needle"));
        QVERIFY(field->hasFocus());
        // A typed key appends to the kept keyword: needle plus s gives needles.
        QTest::keyClicks(field, "s");
        QCOMPARE(search->keyword(), QStringLiteral("needles"));

        // A tab takes the focus from the field and leaves its text in place.
        QTest::mouseClick(shown->allTabItems()[1], Qt::LeftButton);
        QCOMPARE(shown.shownPage(), shown->pageAt(1)->view());
        QVERIFY(!field->hasFocus());
        QCOMPARE(field->text(), QStringLiteral("needles"));
        QCOMPARE(search->keyword(), QStringLiteral("needles"));

        // Focus that comes by the keyboard does not switch pages.
        field->setFocus(Qt::TabFocusReason);
        QVERIFY(field->hasFocus());
        QCOMPARE(shown.shownPage(), shown->pageAt(1)->view());
        // Clearing the field empties the keyword, to a null QString.
        field->clear();
        QCOMPARE(search->keyword(), QString());
    }

    void windowSwitching()
    {
        ShownController shown;
        QWidget* window = shown->view()->window();
        QWidget miniWindow;
        int loads = 0;
        // The loader counts its calls and wraps a local widget, so the test can check that the
        // mini window is made once and then reused.
        shown->setMiniWindowLoader([&] {
            ++loads;
            return new MiniWindowController(&miniWindow);
        });
        // Spies on the requests the controller emits for each switch of mode.
        QSignalSpy mini(shown.controller.get(), &ViewController::miniWindowRequested);
        QSignalSpy main(shown.controller.get(), &ViewController::mainWindowRequested);
        QVERIFY(!shown->miniWindowShowing());

        // The window's own control shows the mini window in its place, loaded on first use.
        auto* control =
            shown->view()->findChild<QAbstractButton*>(QStringLiteral("miniWindowButton"));
        QVERIFY(control);
        QTest::mouseClick(control, Qt::LeftButton);
        QCOMPARE(mini.size(), 1);
        QCOMPARE(loads, 1);
        QVERIFY(shown->miniWindowShowing());
        // The main window hides as the mini one shows, and the mini window becomes the active one.
        QVERIFY(!window->isVisible());
        QVERIFY(miniWindow.isVisible());
        QTRY_VERIFY(miniWindow.isActiveWindow());
        QCOMPARE(shown->miniWindowController()->window(), &miniWindow);

        // Closing it by other means keeps the mode: reopen brings it back, the same one.
        miniWindow.close();
        // Reopen follows the last mode: it emits miniWindowRequested again and shows the same
        // widget without loading it anew.
        shown->handleReopenWindow();
        QCOMPARE(mini.size(), 2);
        QCOMPARE(loads, 1);
        QVERIFY(miniWindow.isVisible());

        // The main window comes back in its place, in front with the keyboard.
        shown->showMainWindow();
        QCOMPARE(main.size(), 1);
        QVERIFY(!shown->miniWindowShowing());
        QVERIFY(!miniWindow.isVisible());
        QVERIFY(window->isVisible());
        QTRY_VERIFY(window->isActiveWindow());
        window->close();
        // With the main mode current, reopen brings back the main window and emits a second main
        // request.
        shown->handleReopenWindow();
        QCOMPARE(main.size(), 2);
        QVERIFY(window->isVisible());
        // showMainWindow restores a minimized window; it does more than raise it.
        window->showMinimized();
        shown->showMainWindow();
        QVERIFY(!window->isMinimized());
        QVERIFY(window->isVisible());
        // Switching back to the mini window reuses the first load.
        shown->showMiniWindow();
        QCOMPARE(loads, 1);
    }

    // Without a mini window ever shown, the main window only comes to the front.
    void theMainWindowBeforeAnyMiniWindow()
    {
        ShownController shown;
        QWidget* window = shown->view()->window();
        // The window is closed and shown again, and no mini window controller is made along the
        // way.
        window->close();
        shown->showMainWindow();
        QVERIFY(!shown->miniWindowController());
        QVERIFY(window->isVisible());
        QTRY_VERIFY(window->isActiveWindow());
    }

    // The window comes back where the user left it.
    void theMainWindowKeepsItsFrame()
    {
        // The frame to move to, which the second interface must come back with.
        const QRect moved(130, 90, 800, 500);
        {
            // The first interface lives in its own scope, so it is destroyed before the second one
            // reads the saved frame.
            MainInterface first;
            QCOMPARE(first.windowController()->window(), first.window());
            first.window()->show();
            QVERIFY(QTest::qWaitForWindowExposed(first.window()));
            first.window()->setGeometry(moved);
            // Waits for the move to take effect, since the platform may apply setGeometry later.
            QTRY_COMPARE(first.window()->geometry(), moved);
            first.window()->close();
            PBWatcher::sharedWatcher().removeObserver(first.contentViewController());
        }
        // Closing the window saved its frame under the window controller's key.
        QVERIFY(userDefaults().contains(QStringLiteral("WindowFrames/MainWindowController")));
        MainInterface second;
        // The new interface takes the saved frame at construction, before it is ever shown.
        QCOMPARE(second.window()->geometry(), moved);
        PBWatcher::sharedWatcher().removeObserver(second.contentViewController());
    }
};

QUILLBOX_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
