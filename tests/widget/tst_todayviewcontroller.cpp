/*
 * Exercises TodayViewController, the panel controller, against a Wormhole that plays the
 * application's side of the channel. Each test gets a new temporary home, and one notifier and a
 * fake workspace are installed in Platform. Tests drive the controller by sending messages through
 * the application side and waiting on ChannelSettle. They read back what the controller asked for
 * from heard_ and what it persisted from WidgetDefaults. Some tests show the controller directly;
 * others wrap it in a WidgetHost to check the window height, the margins and the host's edit and
 * update calls.
 */
#include "channel/Wormhole.h"
#include "platform/Platform.h"
#include "tests/common/ChannelSettle.h"
#include "tests/common/FileMode.h"
#include "tests/common/ImmediateNotifier.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestMain.h"
#include "tests/fakes/FakeWorkspace.h"
#include "widget/ExtSettingsView.h"
#include "widget/ExtSettingsViewController.h"
#include "widget/ListViewController.h"
#include "widget/TodayViewController.h"
#include "widget/WidgetDefaults.h"
#include "widget/WidgetHost.h"
#include "widget/WidgetMetrics.h"

#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QWindow>
#include <QtTest>

namespace {

// Group the application-side Wormhole joins in init, together with the name "wormhole"; the
// controller must reach the same group for messages to arrive.
const QString kGroup = QStringLiteral("QZ8K3T6WPM.wormhole");

// Builds a one-entry SummaryList, marked and carrying the given uuid, used as a response payload;
// oneSummary("A") leaves the recents list with exactly one item.
SummaryList oneSummary(const QString& uuid)
{
    auto s = std::make_shared<PBContent_Extension>();
    s->uuid = uuid;
    s->marked = true;
    return {s};
}

// Every frame a view takes.
struct GeometryLog : QObject {
    // Filters the view's own events, so every intermediate frame of an animation is recorded, not
    // just the end state.
    explicit GeometryLog(QWidget* view) : view_(view) { view->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move) {
            // Resize and Move arrive after the geometry changed, so geometry() here is the new
            // frame.
            seen.append(view_->geometry());
        }
        // Returning false passes the event on unchanged; the log only watches.
        return false;
    }
    QWidget* view_;
    QList<QRect> seen;
};

} // namespace

// The panel's principal controller: tabs, height, launch tip, edit mode and the host's calls.
class TestTodayViewController : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> home_;
    // One notifier is shared by Platform, the application-side Wormhole and ChannelSettle, so all
    // three observe the same channel traffic.
    std::shared_ptr<ImmediateNotifier> notifier_;
    std::shared_ptr<FakeWorkspace> workspace_;
    std::unique_ptr<Wormhole> application_;
    std::unique_ptr<ChannelSettle> channel_;
    // Identifiers the controller sent to the application side, in arrival order; init clears it
    // and registers the three listeners that fill it.
    QStringList heard_;

    // The callback ignores the payload and records only which identifier arrived.
    void listen(const QString& identifier)
    {
        application_->listenForMessageWithIdentifier(
            identifier, [this, identifier](const OptionalPayload&) { heard_.append(identifier); });
    }
    void send(const QString& identifier, const ChannelPayload& payload = QString())
    {
        application_->passMessageObject(payload, identifier);
        // Waits until the channel has delivered the message, so checks after send() see its
        // effect; a failed wait is recorded as a test failure.
        QVERIFY(channel_->wait());
    }
    // An invalid QVariant means the key was never written, which several tests rely on to prove
    // nothing was stored.
    static QVariant stored(const char* key) { return WidgetDefaults::make()->value(key); }
    static void store(const char* key, const QVariant& value)
    {
        auto defaults = WidgetDefaults::make();
        defaults->setValue(key, value);
        // Synced so a controller created afterwards reads the value at construction.
        defaults->sync();
    }

    // Shown with the content, its tab lines in place.
    void showRunning(TodayViewController& controller)
    {
        // A fixed 320x460 size keeps the button geometry, and so the expected line frames, the
        // same across tests.
        controller.resize(320, 460);
        controller.show();
        // Reports the application as running, which swaps the tip for the content.
        send(QStringLiteral("app.launched"));
        QVERIFY(QTest::qWaitForWindowExposed(&controller));
        // The first tab line spanning the left button means its initial placement has finished;
        // measurements before that would catch a frame mid-animation.
        QTRY_COMPARE(controller.segmentAnimationView1()->geometry().width(),
                     controller.leftButton()->width());
    }

    // Each click lowers the height by one step of 10 until the floor of 160, as heightSteps shows.
    static void pressMinus(TodayViewController& controller, int times)
    {
        for (int i = 0; i < times; ++i) {
            controller.settingVC()->subButton()->click();
        }
    }
    static void pressPlus(TodayViewController& controller, int times)
    {
        for (int i = 0; i < times; ++i) {
            controller.settingVC()->addButton()->click();
        }
    }

private slots:
    // Everything is rebuilt per test; Platform hooks are set before the Wormhole and any
    // controller are created, so both pick up the same notifier and workspace.
    void init()
    {
        home_ = std::make_unique<TempHome>();
        notifier_ = std::make_shared<ImmediateNotifier>();
        workspace_ = std::make_shared<FakeWorkspace>();
        Platform::setNotifier(notifier_);
        Platform::setWorkspace(workspace_);
        application_ = std::make_unique<Wormhole>(kGroup, QStringLiteral("wormhole"), notifier_);
        channel_ = std::make_unique<ChannelSettle>(notifier_);
        heard_.clear();
        // The three requests a controller sends to the application; anything else it sends is not
        // recorded.
        for (const char* identifier :
             {"app.isLaunched", "request.update.recent", "request.update.marked"}) {
            listen(QString::fromLatin1(identifier));
        }
    }
    // Channel and application go before the Platform hooks they use are cleared; the temporary
    // home goes last, taking stored settings with it.
    void cleanup()
    {
        channel_.reset();
        application_.reset();
        Platform::setNotifier(nullptr);
        Platform::setWorkspace(nullptr);
        home_.reset();
    }

    // Defaults on a fresh home: first tab, height 460, tip shown and content hidden until the
    // application reports it is running.
    void firstStart()
    {
        TodayViewController controller;
        controller.show();
        QCOMPARE(controller.selectedIndex(), 0);
        QCOMPARE(controller.tabView()->currentIndex(), 0);
        QCOMPARE(controller.height(), 460.0);
        QCOMPARE(controller.heightConstraint().constant(), 460.0);
        QCOMPARE(controller.size().height(), 460);
        QVERIFY(controller.tipView()->isVisible());
        QVERIFY(!controller.contentContainer()->isVisible());
        QCOMPARE(controller.tipLabel()->text(), QStringLiteral("Please launch Quillbox first"));
        QCOMPARE(controller.lanchButton()->text(), QStringLiteral("Launch"));
        QCOMPARE(controller.leftButton()->text(), QStringLiteral("Recents"));
        QCOMPARE(controller.rightButton()->text(), QStringLiteral("Marked"));
        // Showing the controller with defaults writes nothing to storage.
        QVERIFY(!stored(WidgetDefaults::indexKey).isValid());
        QVERIFY(!stored(WidgetDefaults::heightKey).isValid());
    }

    // Heights start at 460 and move 10 per click: 16 minus gives 460 - 160 = 300, 30 minus reach
    // the floor 160 and disable minus, 40 stay at 160, one plus after that gives 170 and enables
    // minus again, 50 plus give 960.
    void heightSteps_data()
    {
        QTest::addColumn<int>("minus");
        QTest::addColumn<int>("plus");
        QTest::addColumn<double>("height");
        QTest::addColumn<bool>("minusEnabled");
        QTest::newRow("sixteen minus") << 16 << 0 << 300.0 << true;
        QTest::newRow("twenty-nine minus") << 29 << 0 << 170.0 << true;
        QTest::newRow("thirty minus reach the floor") << 30 << 0 << 160.0 << false;
        QTest::newRow("below the floor stays") << 40 << 0 << 160.0 << false;
        QTest::newRow("plus after the floor") << 30 << 1 << 170.0 << true;
        // No ceiling applies while clicking; 960 is shown and stored, and only the next start
        // clamps it.
        QTest::newRow("fifty plus") << 0 << 50 << 960.0 << true;
    }

    void heightSteps()
    {
        QFETCH(int, minus);
        QFETCH(int, plus);
        QFETCH(double, height);
        QFETCH(bool, minusEnabled);
        {
            // Scoped so this controller is gone before the second one reads the stored height.
            TodayViewController controller;
            controller.show();
            pressMinus(controller, minus);
            pressPlus(controller, plus);
            QCOMPARE(controller.height(), height);
            QCOMPARE(controller.size().height(), int(height));
            QCOMPARE(controller.settingVC()->subButton()->isEnabled(), minusEnabled);
            // The height is stored as a float, so the comparison converts both sides.
            QCOMPARE(stored(WidgetDefaults::heightKey).toFloat(), float(height));
        }
        // The next start reads it back, as far as the screen has room for it.
        const double room = QGuiApplication::primaryScreen()->availableGeometry().height() -
                            WidgetMetrics::hostBarHeight;
        // A new controller reads the stored height, capped to the screen's available height less
        // the host bar: with 900 pixels available and a 40-pixel bar, a stored 960 comes back as
        // 860.
        TodayViewController again;
        again.show();
        QCOMPARE(again.height(), std::min(height, room));
        QCOMPARE(again.size().height(), int(std::min(height, room)));
    }

    // Bad stored values fall back to index 0 and height 460: index 7 or -1 is out of range, text
    // that is not a number is refused, and a height of 0 or -50 is rejected.
    void storedValues_data()
    {
        QTest::addColumn<QVariant>("index");
        QTest::addColumn<QVariant>("height");
        QTest::addColumn<qint64>("selected");
        QTest::addColumn<double>("shownHeight");
        QTest::newRow("Marked, 300") << QVariant(1) << QVariant(300.0f) << qint64(1) << 300.0;
        QTest::newRow("index out of range") << QVariant(7) << QVariant(0.0f) << qint64(0) << 460.0;
        // An invalid height QVariant means storedValues leaves the height key unwritten.
        QTest::newRow("negative index") << QVariant(-1) << QVariant() << qint64(0) << 460.0;
        QTest::newRow("index of text") << QVariant("abc") << QVariant("high") << qint64(0) << 460.0;
        QTest::newRow("negative height") << QVariant(0) << QVariant(-50.0f) << qint64(0) << 460.0;
        // Numeric text converts: "1" selects Marked and "250" gives height 250.
        QTest::newRow("height of text number")
            << QVariant("1") << QVariant("250") << qint64(1) << 250.0;
        // The panel and its bar fit the screen.
        QTest::newRow("taller than the screen")
            << QVariant(0) << QVariant(40000.0f) << qint64(0)
            << double(QGuiApplication::primaryScreen()->availableGeometry().height() -
                      WidgetMetrics::hostBarHeight);
    }

    void storedValues()
    {
        QFETCH(QVariant, index);
        QFETCH(QVariant, height);
        QFETCH(qint64, selected);
        QFETCH(double, shownHeight);
        store(WidgetDefaults::indexKey, index);
        if (height.isValid()) {
            store(WidgetDefaults::heightKey, height);
        }
        TodayViewController controller;
        controller.show();
        QCOMPARE(controller.selectedIndex(), selected);
        QCOMPARE(controller.tabView()->currentIndex(), int(selected));
        QCOMPARE(controller.height(), shownHeight);
    }

    // A switch to Marked selects and persists index 1, grows the second line under the right
    // button, and shrinks the first to zero width at the left button's centre; the chosen title
    // fades to 1.0 and the other to 0.4.
    void tabSwitchMovesLinesAndWrites()
    {
        TodayViewController controller;
        showRunning(controller);
        const QRect left = controller.leftButton()->geometry();
        const QRect right = controller.rightButton()->geometry();
        // Before the switch only the first line has width; lines are always 1 pixel tall.
        QCOMPARE(controller.segmentAnimationView2()->geometry().width(), 0);
        QCOMPARE(controller.segmentAnimationView1()->geometry().height(), 1);

        QTest::mouseClick(controller.rightButton(), Qt::LeftButton);
        QCOMPARE(controller.selectedIndex(), 1);
        QCOMPARE(controller.tabView()->currentIndex(), 1);
        QCOMPARE(stored(WidgetDefaults::indexKey).toLongLong(), 1);
        // Owner-only, as everything the application keeps.
        QCOMPARE(fileMode(WidgetDefaults::make()->fileName()), 0600);
        QTRY_COMPARE(controller.segmentAnimationView2()->geometry(),
                     QRect(right.x(), right.bottom(), right.width(), 1));
        QTRY_COMPARE(controller.segmentAnimationView1()->geometry().width(), 0);
        // The first line collapses to the left button's centre: a button at x 0 with width 160
        // gives x 80.
        QCOMPARE(controller.segmentAnimationView1()->geometry().x(), left.x() + left.width() / 2);
        QTRY_COMPARE(TodayViewController::opacityOf(controller.rightButton()), 1.0);
        QTRY_COMPARE(TodayViewController::opacityOf(controller.leftButton()), 0.4);
        // The line under the unselected tab is dimmed as well as its title.
        QCOMPARE(TodayViewController::opacityOf(controller.segmentAnimationView1()), 0.4);
    }

    // A click on the tab already chosen plays a pulse on its line and changes neither selection
    // nor storage.
    void clickOnSelectedTabPulsesAndWritesNothing()
    {
        TodayViewController controller;
        showRunning(controller);

        QTest::qWait(50);
        const QRect left = controller.leftButton()->geometry();
        GeometryLog frames(controller.segmentAnimationView1());
        QTest::mouseClick(controller.leftButton(), Qt::LeftButton);
        QCOMPARE(controller.selectedIndex(), 0);
        // Half the width, centred, then back to the full width.
        QTRY_VERIFY(frames.seen.contains(
            QRect(left.x() + left.width() / 4, left.bottom(), left.width() / 2, 1)));
        QTRY_COMPARE(controller.segmentAnimationView1()->geometry(),
                     QRect(left.x(), left.bottom(), left.width(), 1));
        // The index key stays unwritten because the selection never changed.
        QVERIFY(!stored(WidgetDefaults::indexKey).isValid());
    }

    // A click on the tab just chosen, while the switch to it still runs.
    void clickOnTheNewTabDuringTheSwitchLetsItFinish()
    {
        TodayViewController controller;
        showRunning(controller);
        const QRect left = controller.leftButton()->geometry();
        const QRect right = controller.rightButton()->geometry();
        GeometryLog frames(controller.segmentAnimationView2());

        QTest::mouseClick(controller.rightButton(), Qt::LeftButton);
        // A third of the switch duration puts the second click in the middle of the switch
        // animation.
        QTest::qWait(TodayViewController::switchDurationMs / 3);
        QTest::mouseClick(controller.rightButton(), Qt::LeftButton);

        // Lines and titles end where the switch puts them, then the pulse plays.
        QTRY_COMPARE(TodayViewController::opacityOf(controller.rightButton()), 1.0);
        QTRY_COMPARE(TodayViewController::opacityOf(controller.leftButton()), 0.4);
        // The old line still ends collapsed at the left button's centre, so the interrupted switch
        // was not abandoned.
        QTRY_COMPARE(controller.segmentAnimationView1()->geometry(),
                     QRect(left.x() + left.width() / 2, left.bottom(), 0, 1));
        QTRY_VERIFY(frames.seen.contains(
            QRect(right.x() + right.width() / 4, right.bottom(), right.width() / 2, 1)));
        QTRY_COMPARE(controller.segmentAnimationView2()->geometry(),
                     QRect(right.x(), right.bottom(), right.width(), 1));
        QCOMPARE(controller.selectedIndex(), 1);
        // The second click writes nothing new; the stored index stays 1.
        QCOMPARE(stored(WidgetDefaults::indexKey).toLongLong(), 1);
    }

    // The panel window follows the height both ways, with no band around the content.
    void theWindowFollowsTheHeight()
    {
        // Created on the heap because the host keeps it as a child widget; the test does not
        // delete it.
        auto* controller = new TodayViewController;
        WidgetHost host(controller, controller);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Height the host adds to the controller's height.
        const int around = WidgetMetrics::hostBarHeight;
        QCOMPARE(controller->height(), 460);
        QTRY_COMPARE(host.height(), 460 + around);

        // Ten minus steps take 460 to 360, then five plus steps take it to 410.
        pressMinus(*controller, 10);
        QTRY_COMPARE(controller->height(), 360);
        QTRY_COMPARE(host.height(), 360 + around);
        // The native window follows as well, not only the widget.
        QCOMPARE(host.windowHandle()->height(), 360 + around);
        pressPlus(*controller, 5);
        QTRY_COMPARE(host.height(), 410 + around);
        // The controller's bottom edge maps onto the host's bottom edge, so there is no band
        // beneath the content.
        QCOMPARE(controller->mapTo(&host, QPoint(0, controller->height())).y(), host.height());
    }

    void runningStateSwitchesTipAndContent()
    {
        TodayViewController controller;
        controller.show();
        bool completed = false;
        NCUpdateResult result = NCUpdateResult::Failed;
        // The update handler is called before the application can answer; the controller only asks
        // app.isLaunched.
        controller.widgetPerformUpdateWithCompletionHandler([&](NCUpdateResult r) {
            completed = true;
            result = r;
        });
        QVERIFY(channel_->wait());
        // Answered at once, before the application could answer.
        QVERIFY(completed);
        QCOMPARE(int(result), 0);
        QCOMPARE(heard_, QStringList{"app.isLaunched"});
        QVERIFY(controller.tipView()->isVisible());

        send(QStringLiteral("app.launched"));
        QVERIFY(controller.appRunning());
        QVERIFY(!controller.tipView()->isVisible());
        QVERIFY(controller.contentContainer()->isVisible());
        // Once launched, the controller asks for both lists, recent first.
        QTRY_COMPARE(heard_, (QStringList{"app.isLaunched", "request.update.recent",
                                          "request.update.marked"}));
        send(QStringLiteral("response.update.recent"), oneSummary(QStringLiteral("A")));
        // The response payload replaces the recents list's contents.
        QCOMPARE(controller.recentVC()->contents()->size(), 1);

        send(QStringLiteral("app.terminate"));
        QVERIFY(controller.tipView()->isVisible());
        QVERIFY(!controller.contentContainer()->isVisible());
        // The lists keep their contents out of sight until they are asked anew.
        QCOMPARE(controller.recentVC()->contents()->size(), 1);

        heard_.clear();
        send(QStringLiteral("app.launched"));
        // A second launch asks for both lists again, but not app.isLaunched.
        QTRY_COMPARE(heard_, (QStringList{"request.update.recent", "request.update.marked"}));
        send(QStringLiteral("response.update.recent"), SummaryList());
        // An empty response empties the list.
        QCOMPARE(controller.recentVC()->contents()->size(), 0);
    }

    void launchButtonStartsTheApplication()
    {
        TodayViewController controller;
        controller.show();
        QTest::mouseClick(controller.lanchButton(), Qt::LeftButton);
        // The launch button goes through the workspace in Platform; no app.launched follows, so
        // the tip stays.
        QCOMPARE(workspace_->launched, QStringList{"Quillbox.app"});
        QVERIFY(controller.tipView()->isVisible());
    }

    void marginsAreAlwaysZero_data()
    {
        QTest::addColumn<QMargins>("proposed");
        QTest::newRow("none") << QMargins();
        QTest::newRow("host default") << QMargins(8, 8, 8, 8);
        // Even negative proposals are answered with zero insets.
        QTest::newRow("uneven") << QMargins(1, 20, 3, -4);
    }

    void marginsAreAlwaysZero()
    {
        QFETCH(QMargins, proposed);
        TodayViewController controller;
        QCOMPARE(controller.widgetMarginInsetsForProposedMarginInsets(proposed), QMargins());
        // Editing is allowed whatever the margins.
        QVERIFY(controller.widgetAllowsEditing());
    }

    void editModeReusesOnePanel()
    {
        TodayViewController controller;
        controller.resize(320, 460);
        controller.show();
        auto* layout = qobject_cast<QGridLayout*>(controller.layout());
        QVERIFY(layout);
        // The grid's item count before editing, to prove the panel is added and removed as one
        // item.
        const int items = layout->count();
        ExtSettingsView* panel = nullptr;
        for (int round = 0; round < 3; ++round) {
            controller.widgetDidBeginEditing();
            QCOMPARE(layout->count(), items + 1);
            ExtSettingsView* shown = controller.settingVC()->view();
            // Null only in the first round; later rounds must show the same ExtSettingsView.
            QVERIFY(!panel || panel == shown);
            panel = shown;
            QCOMPARE(panel->parentWidget(), &controller);
            // The panel covers the whole controller.
            QTRY_COMPARE(panel->geometry(), controller.rect());
            controller.widgetDidEndEditing();
            QCOMPARE(layout->count(), items);
            // Ending edit detaches the panel instead of deleting it, which lets the next round
            // reuse it.
            QVERIFY(!panel->parentWidget());
        }
    }

    void panelStopsClicksAndRunsActions()
    {
        TodayViewController controller;
        showRunning(controller);
        controller.widgetDidBeginEditing();
        ExtSettingsViewController* panel = controller.settingVC();
        QTRY_COMPARE(panel->view()->geometry(), controller.rect());

        // A click where the "Marked" button lies beneath reaches nothing.
        const QPoint overMarked =
            controller.rightButton()->mapTo(&controller, controller.rightButton()->rect().center());
        QWidget* hit = controller.childAt(overMarked);
        QVERIFY(hit);
        // The hit widget must be the panel or inside it, so the press never reaches the button
        // beneath.
        QVERIFY(hit == panel->view() || panel->view()->isAncestorOf(hit));
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&controller, overMarked));
        // The selection stays 0, so the covered Marked button was not pressed.
        QCOMPARE(controller.selectedIndex(), 0);

        QTest::mouseClick(panel->addButton(), Qt::LeftButton);
        // One plus step from 460; the minus step returns to 460.
        QCOMPARE(controller.height(), 470.0);
        QTest::mouseClick(panel->subButton(), Qt::LeftButton);
        QCOMPARE(controller.height(), 460.0);

        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(panel->effectView()->graphicsEffect());
        QVERIFY(effect);
        // The panel's backdrop is drawn at 0.95 opacity.
        QCOMPARE(effect->opacity(), 0.95);
    }

    void hostAsksForUpdatesAndToggles()
    {
        auto* controller = new TodayViewController;
        WidgetHost host(controller, controller);
        host.show();
        // Showing the host makes one update request, which sends only app.isLaunched.
        QCOMPARE(host.updateRequests(), 1);
        QVERIFY(channel_->wait());
        QCOMPARE(heard_, QStringList{"app.isLaunched"});
        // Zero margins around the controller's view.
        QCOMPARE(controller->parentWidget()->layout()->contentsMargins(), QMargins());
        // The host's height is its bar plus the controller's 460.
        QCOMPARE(host.height(), WidgetMetrics::hostBarHeight + 460);

        QVERIFY(host.editButton()->isVisible());
        QTest::mouseClick(host.editButton(), Qt::LeftButton);
        QVERIFY(host.isEditing());
        QCOMPARE(host.editButton()->text(), QStringLiteral("Done"));
        // The host's edit button drives widgetDidBeginEditing and widgetDidEndEditing, parenting
        // and detaching the panel.
        QCOMPARE(controller->settingVC()->view()->parentWidget(), controller);
        QTest::mouseClick(host.editButton(), Qt::LeftButton);
        QVERIFY(!host.isEditing());
        QVERIFY(!controller->settingVC()->view()->parentWidget());

        // The window follows the height chosen in edit mode.
        host.setEditing(true);
        controller->settingVC()->addButton()->click();
        // A step taken in edit mode resizes the host window: bar plus 470.
        QTRY_COMPARE(host.height(), WidgetMetrics::hostBarHeight + 470);

        host.hide();
        host.show();
        // Each show of the host counts a new update request, so a hide and show make 2.
        QCOMPARE(host.updateRequests(), 2);
    }
};

QUILLBOX_TEST_MAIN(TestTodayViewController)
#include "tst_todayviewcontroller.moc"
