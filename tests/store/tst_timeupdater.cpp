/*
 * Tests the process-wide TimeUpdater. Each test goes through sharedUpdater(), which must always
 * return the same object. start must leave exactly one active, repeating 10-second QTimer that is
 * a child of the updater on the calling thread, and stop must drop it. Each tick is seen as the
 * "com.notification.update.time" notification on NotificationCenter's default center. Tests
 * shorten the live timer's interval so ticks arrive within the test's polling time.
 */
#include "core/NotificationCenter.h"
#include "store/TimeUpdater.h"
#include "tests/common/TestMain.h"

#include <QtTest>

class TestTimeUpdater : public QObject {
    Q_OBJECT

private:
    // Lists every QTimer owned by the updater, so a test can check that restarts or stops leave no
    // extra or leftover timer behind.
    static QList<QTimer*> timers() { return TimeUpdater::sharedUpdater()->findChildren<QTimer*>(); }

private slots:
    // Runs after each test function; the updater is shared by the whole process, so without this a
    // timer started in one test would still be running in the next.
    void cleanup() { TimeUpdater::sharedUpdater()->stop(); }

    void isOneInstance() { QCOMPARE(TimeUpdater::sharedUpdater(), TimeUpdater::sharedUpdater()); }

    void stopBeforeStartDoesNothing()
    {
        TimeUpdater::sharedUpdater()->stop();
        QVERIFY(!TimeUpdater::sharedUpdater()->timer());
        QVERIFY(timers().isEmpty());
    }

    void startMakesOneRepeatingTenSecondTimer()
    {
        TimeUpdater::sharedUpdater()->start();
        QTimer* timer = TimeUpdater::sharedUpdater()->timer();
        QVERIFY(timer);
        QVERIFY(timer->isActive());
        QVERIFY(!timer->isSingleShot());
        QCOMPARE(timer->interval(), 10000);
        QCOMPARE(timer->thread(), QThread::currentThread());
        QCOMPARE(timers(), QList<QTimer*>{timer});
    }

    void restartReplacesTheTimer()
    {
        TimeUpdater::sharedUpdater()->start();
        QPointer<QTimer> first = TimeUpdater::sharedUpdater()->timer();
        // Five further starts must still leave one timer in the updater's children, not six.
        for (int i = 0; i < 5; ++i) {
            TimeUpdater::sharedUpdater()->start();
        }
        QTimer* current = TimeUpdater::sharedUpdater()->timer();
        QVERIFY(current && current->isActive());
        QCOMPARE(timers(), QList<QTimer*>{current});
        QTRY_VERIFY(first.isNull()); // the replaced timer is gone, not just stopped
    }

    void stopEndsTheTimer()
    {
        TimeUpdater::sharedUpdater()->start();
        QPointer<QTimer> timer = TimeUpdater::sharedUpdater()->timer();
        TimeUpdater::sharedUpdater()->stop();
        QVERIFY(!TimeUpdater::sharedUpdater()->timer());
        QVERIFY(timers().isEmpty());
        // Passes whether stop destroyed the timer (null pointer) or only stopped it.
        QVERIFY(!timer || !timer->isActive());
        TimeUpdater::sharedUpdater()->stop(); // a second stop does nothing
        QVERIFY(!TimeUpdater::sharedUpdater()->timer());
    }

    void tickPostsTheTimeNotification()
    {
        int ticks = 0;
        Subscription subscription = NotificationCenter::defaultCenter().observe(
            QStringLiteral("com.notification.update.time"), [&ticks] { ++ticks; });

        TimeUpdater::sharedUpdater()->start();
        // Delivers any events already queued, so a tick posted by start itself would be counted
        // before the check.
        QCoreApplication::processEvents();
        QCOMPARE(ticks, 0); // no tick at start itself

        // Shorten the real timer's period so its ticks arrive within the test.
        TimeUpdater::sharedUpdater()->timer()->setInterval(5);
        QTRY_VERIFY(ticks >= 2);

        TimeUpdater::sharedUpdater()->stop();
        // After stop, delivering the events still pending must not add a tick.
        const int atStop = ticks;
        QCoreApplication::processEvents();
        QCOMPARE(ticks, atStop);
    }

    void stoppingFromATickObserverIsSafe()
    {
        int ticks = 0;
        Subscription subscription = NotificationCenter::defaultCenter().observe(
            QStringLiteral("com.notification.update.time"), [&ticks] {
                ++ticks;
                // The observer stops the updater from inside the tick it is handling; the test
                // then expects exactly one tick and no timer left.
                TimeUpdater::sharedUpdater()->stop();
            });
        TimeUpdater::sharedUpdater()->start();
        TimeUpdater::sharedUpdater()->timer()->setInterval(1);
        QTRY_COMPARE(ticks, 1);
        QVERIFY(!TimeUpdater::sharedUpdater()->timer());
    }
};

QUILLBOX_TEST_GUILESS_MAIN(TestTimeUpdater)
#include "tst_timeupdater.moc"
