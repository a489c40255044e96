/*
 * Drives the main window through the X server under a real window manager, so focus and activation
 * follow real clicks and keys instead of Qt's synthetic events. initTestCase starts the window
 * manager, serves a tall HTML page over a loopback HTTP server, inserts three texts and one web
 * address, and shows a single controller whose tabs must be built. Every slot then shares that
 * controller and its window, so each slot starts from the page and focus the one before it left.
 * cleanupTestCase detaches the controller from the shared watcher.
 */
#include "platform/Platform.h"
#include "shell/CategoryListViewController.h"
#include "shell/CategoryViewController.h"
#include "shell/MySearchField.h"
#include "shell/PreviewViewController.h"
#include "shell/TabItemView.h"
#include "shell/ViewController.h"
#include "store/PBWatcher.h"
#include "tests/common/LoopbackHttpServer.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestMain.h"
#include "tests/common/WebEngineEnvironment.h"
#include "tests/common/WindowManager.h"
#include "tests/common/Xdotool.h"
#include "tests/fakes/FakeNotifier.h"
#include "tests/fakes/FakePasteboard.h"
#include "tests/fakes/FakeWorkspace.h"
#include "tests/shell/HistoryRecords.h"

#include <QApplication>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

// A generous timeout for every wait that depends on the X server, the window manager or the web
// engine.
constexpr int kPatienceMs = 15000;

// The user's mouse: a click at the centre of a widget, through the X server.
bool click(const QWidget* widget)
{
    // The tool moves the real pointer in screen space, so the centre is mapped to global
    // coordinates. The result is false when the tool fails, which is why callers wrap it in
    // QVERIFY.
    const QPoint centre = widget->mapToGlobal(widget->rect().center());
    return Xdotool::run({QStringLiteral("mousemove"), QString::number(centre.x()),
                         QString::number(centre.y()), QStringLiteral("click"),
                         QStringLiteral("1")});
}

// Makes a window the active one, as the user does by clicking on it.
bool activate(const QWidget* window)
{
    // The tool needs the native window id. The result is true only if Qt also sees this widget as
    // the active window within the timeout.
    const QString id = QString::number(window->winId());
    return Xdotool::run({QStringLiteral("windowactivate"), id}) &&
           QTest::qWaitFor([window] { return QApplication::activeWindow() == window; },
                           kPatienceMs);
}

} // namespace

// The main window's keyboard on a desktop with a window manager (openbox), driven through the
// X server with the real mouse and keyboard (xdotool): where the focus goes after a tab, after
// the window comes back, and after a click on a row.
class TestMainWindowKeys : public QObject {
    Q_OBJECT

    TempHome home_;
    WindowManager windowManager_;
    LoopbackHttpServer http_;
    std::shared_ptr<ViewController> controller_;
    ContentList made_; // oldest first: three texts, then a web address

    // The top-level window that holds the controller's view.
    QWidget* window() const { return controller_->view()->window(); }
    CategoryListViewController* recents() const
    {
        // The list of the Recents page, the first tab.
        return controller_->pageAt(0)->listViewController();
    }

public:
    static void initMain() { WebEngineEnvironment::prepare(); }

private slots:
    void initTestCase()
    {
        // Without the window manager, the whole class is skipped rather than failed.
        if (!WindowManager::isInstalled()) {
            QSKIP("openbox is not installed (scripts/setup.sh installs it)");
        }
        QVERIFY(windowManager_.start());
        Platform::setPasteboard(std::make_shared<FakePasteboard>());
        Platform::setWorkspace(std::make_shared<FakeWorkspace>());
        Platform::setNotifier(std::make_shared<FakeNotifier>());
        QVERIFY(http_.listen());
        // Three hundred paragraphs make a page far taller than the preview, which the row test
        // waits for before it presses arrows.
        QByteArray tall = "<html><body>";
        for (int i = 0; i < 300; ++i) {
            tall += "<p>line " + QByteArray::number(i) + "</p>";
        }
        http_.setPage(QStringLiteral("/tall"), tall + "</body></html>");
        for (int i = 0; i < 3; ++i) {
            made_.append(
                HistoryRecords::make(PBContent::Text, QStringLiteral("text %1").arg(i), 100 + i));
        }
        made_.append(HistoryRecords::make(PBContent::Url,
                                          http_.url(QStringLiteral("/tall")).toString(), 200));
        for (const ContentPtr& content : made_) {
            QVERIFY(HistoryRecords::insert(content));
        }

        controller_ = ViewController::create();
        QSignalSpy built(controller_.get(), &ViewController::tabsBuilt);
        controller_->view()->resize(960, 620);
        controller_->showMainWindow();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        // tabsBuilt may already have fired during showMainWindow, so the count is checked before
        // waiting.
        QVERIFY(built.count() || built.wait(kPatienceMs));
    }

    void cleanupTestCase()
    {
        if (controller_) {
            PBWatcher::sharedWatcher().removeObserver(controller_);
        }
    }

    void theSearchFieldStaysUnfocusedWhenTheWindowComesBack()
    {
        MySearchField* field = controller_->searchField();
        QVERIFY(!field->hasFocus()); // nor when the window first comes up
        QVERIFY(click(field));
        QTRY_VERIFY_WITH_TIMEOUT(field->hasFocus(), kPatienceMs);
        // A click on a tab must take the focus from the field.
        QVERIFY(click(controller_->allTabItems()[2]));
        QTRY_COMPARE_WITH_TIMEOUT(controller_->tabView()->currentWidget(),
                                  controller_->pageAt(2)->view(), kPatienceMs);
        QVERIFY(!field->hasFocus());

        // Another window, then ours again; what the user types then is no search.
        QWidget other;
        other.setWindowTitle(QStringLiteral("Another window"));
        other.resize(300, 200);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        // Activating another window and then ours does what a user does when switching away and
        // back.
        QVERIFY(activate(&other));
        QVERIFY(activate(window()));
        // The keys are typed through the real keyboard. The half-second wait lets any of them
        // reach the window before the field, the keyword and the page are checked unchanged.
        QVERIFY(Xdotool::run({QStringLiteral("type"), QStringLiteral("abc")}));
        QTest::qWait(500);
        QVERIFY(!field->hasFocus());
        QCOMPARE(field->text(), QString());
        QCOMPARE(controller_->searchVC()->keyword(), QString());
        QCOMPARE(controller_->tabView()->currentWidget(), controller_->pageAt(2)->view());
    }

    void theArrowKeysMoveTheSelectionAfterAClickOnARow_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("clickInPage");
        // Each row gives the Recents row to click and whether to click into the web page
        // afterwards; row 0 is the address and row 1 a text.
        QTest::newRow("a text row") << 1 << false;
        QTest::newRow("the web address, once its page shows") << 0 << false;
        QTest::newRow("the web address after a click in its page") << 0 << true;
    }

    void theArrowKeysMoveTheSelectionAfterAClickOnARow()
    {
        QFETCH(int, row);
        QFETCH(bool, clickInPage);
        // Emptying the search and clicking the first tab start every row from the Recents page.
        controller_->searchField()->clear();
        QVERIFY(click(controller_->allTabItems()[0]));
        QTRY_COMPARE_WITH_TIMEOUT(controller_->tabView()->currentWidget(),
                                  controller_->pageAt(0)->view(), kPatienceMs);
        CategoryListViewController* list = recents();
        // Also waits for the row below the target, since the Down key must land on it.
        QTRY_VERIFY_WITH_TIMEOUT(list->tableView()->rowViewAtRow(row + 1, false), kPatienceMs);
        QVERIFY(click(list->tableView()->rowViewAtRow(row, false)));
        QTRY_COMPARE_WITH_TIMEOUT(list->currentContent().get(), list->contentWithRow(row),
                                  kPatienceMs);
        // Only the address row shows a web preview; a text row goes straight to the key checks.
        if (list->currentContent().get()->type() == PBContent::Url) {
            auto* web =
                qobject_cast<QWebEngineView*>(controller_->pageAt(0)->previewVC()->webView());
            QVERIFY(web);
            // The tall page has been laid out, so it could scroll.
            QTRY_VERIFY_WITH_TIMEOUT(
                web->isVisible() && web->page()->contentsSize().height() > 2000, kPatienceMs);
            // A short pause after layout lets the view settle before the click or the keys.
            QTest::qWait(300);
            if (clickInPage) {
                // The page lies in a window of its own, which a click gives no keyboard: the
                // arrow keys stay with the list.
                QVERIFY(click(web));
                QTest::qWait(300);
                QVERIFY(!web->hasFocus() && !web->focusProxy()->hasFocus());
            }
        }
        // The table itself must hold the focus for the arrow keys to move its selection.
        QVERIFY(list->tableView()->hasFocus());
        QVERIFY(Xdotool::run({QStringLiteral("key"), QStringLiteral("Down")}));
        // Down selects the next row and moves the current content with it; Up returns to the
        // clicked row.
        QTRY_COMPARE_WITH_TIMEOUT(list->tableView()->selectedRow(), qint64(row + 1), kPatienceMs);
        QCOMPARE(list->currentContent().get(), list->contentWithRow(row + 1));
        QVERIFY(Xdotool::run({QStringLiteral("key"), QStringLiteral("Up")}));
        QTRY_COMPARE_WITH_TIMEOUT(list->tableView()->selectedRow(), qint64(row), kPatienceMs);
    }
};

QUILLBOX_TEST_MAIN(TestMainWindowKeys)
#include "tst_mainwindowkeys_x11.moc"
