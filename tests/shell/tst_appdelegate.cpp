#include "platform/Platform.h"
#include "shell/AppDelegate.h"
#include "store/DBManager.h"
#include "store/PBWatcher.h"
#include "store/TimeUpdater.h"
#include "tests/common/TempHome.h"
#include "tests/fakes/FakeNotifier.h"
#include "tests/fakes/FakePasteboard.h"
#include "tests/fakes/FakeWorkspace.h"

#include <QGuiApplication>
#include <QtTest>

namespace {

QStringList storeLines;
QtMessageHandler previousHandler = nullptr;

void captureHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QByteArray(context.category) == "quillbox.store") {
        storeLines.append(message);
    }
    previousHandler(type, context, message);
}

int policyPasses()
{
    return int(storeLines.filter(QStringLiteral("delete data count:")).size());
}

} // namespace

// The delegate starts recording and the clock, and runs the keep-records pass when the
// application stops being active and, after stopping the clock, when it quits.
class TestAppDelegate : public QObject {
    Q_OBJECT

    TempHome home_;
    AppDelegate delegate_;

private slots:
    void initTestCase()
    {
        Platform::setPasteboard(std::make_shared<FakePasteboard>());
        Platform::setWorkspace(std::make_shared<FakeWorkspace>());
        Platform::setNotifier(std::make_shared<FakeNotifier>());
        previousHandler = qInstallMessageHandler(captureHandler);
        delegate_.attach(*qGuiApp);
    }

    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }

    void finishLaunchingStartsWatchingAndTheClock()
    {
        delegate_.applicationDidFinishLaunching();
        QVERIFY(PBWatcher::sharedWatcher().watching());
        QVERIFY(TimeUpdater::sharedUpdater()->timer());
    }

    void leavingTheActiveStateRunsOnePass_data()
    {
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<int>("passes");
        QTest::newRow("active to inactive")
            << QList<int>{Qt::ApplicationActive, Qt::ApplicationInactive} << 1;
        QTest::newRow("active to hidden")
            << QList<int>{Qt::ApplicationActive, Qt::ApplicationHidden} << 1;
        QTest::newRow("inactive to hidden")
            << QList<int>{Qt::ApplicationInactive, Qt::ApplicationHidden} << 0;
        QTest::newRow("becoming active")
            << QList<int>{Qt::ApplicationInactive, Qt::ApplicationActive} << 0;
        QTest::newRow("twice") << QList<int>{Qt::ApplicationActive, Qt::ApplicationInactive,
                                             Qt::ApplicationActive, Qt::ApplicationInactive}
                               << 2;
    }

    void leavingTheActiveStateRunsOnePass()
    {
        QFETCH(QList<int>, states);
        QFETCH(int, passes);
        delegate_.onApplicationStateChanged(Qt::ApplicationState(states.first()));
        storeLines.clear();
        for (qsizetype i = 1; i < states.size(); ++i) {
            delegate_.onApplicationStateChanged(Qt::ApplicationState(states[i]));
        }
        QCOMPARE(policyPasses(), passes);
    }

    void followsTheApplicationState()
    {
        delegate_.onApplicationStateChanged(Qt::ApplicationActive);
        storeLines.clear();
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        QCOMPARE(policyPasses(), 1);
    }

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
    }
};

QTEST_MAIN(TestAppDelegate)
#include "tst_appdelegate.moc"
