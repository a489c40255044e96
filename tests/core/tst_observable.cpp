/*
 * Tests of Observable, Subscription and NotificationCenter. Subscribing delivers the current value
 * at once, and every set notifies. Disposing a subscription, or letting it leave scope, stops
 * delivery. Disposing another observer during a notification is allowed, and so is disposing after
 * the observable is gone.
 */
#include "core/NotificationCenter.h"
#include "core/Observable.h"
#include "tests/common/TestMain.h"

#include <QTest>

class TestObservable : public QObject {
    Q_OBJECT

private slots:
    void subscribeDeliversCurrentValueAtOnce()
    {
        Observable<qint64> count(7);
        QList<qint64> seen;
        auto subscription = count.subscribe([&](qint64 value) { seen.append(value); });
        QCOMPARE(seen, QList<qint64>{7});
    }

    void everySetNotifiesEvenWhenUnchanged()
    {
        Observable<qint64> count(3);
        QList<qint64> seen;
        auto subscription = count.subscribe([&](qint64 value) { seen.append(value); });
        count.set(3);
        count.set(3);
        count.set(4);
        // The first 3 comes from subscribing and the two set(3) calls add two more, so repeated
        // values are not filtered out.
        QCOMPARE(seen, (QList<qint64>{3, 3, 3, 4}));
    }

    void disposedSubscriptionHearsNothing()
    {
        Observable<bool> flag(false);
        int calls = 0;
        {
            auto subscription = flag.subscribe([&](bool) { ++calls; });
            flag.set(true);
        }
        flag.set(false);
        // There is one call at subscription and one for set(true). set(false) comes after the
        // subscription's scope has ended.
        QCOMPARE(calls, 2);
        QCOMPARE(flag.observerCount(), std::size_t(0));
    }

    void observerMayEndAnotherDuringNotification()
    {
        Observable<int> value(0);
        Subscription second;
        int firstCalls = 0;
        int secondCalls = 0;
        auto first = value.subscribe([&](int v) {
            ++firstCalls;
            if (v == 1) {
                second.dispose();
            }
        });
        second = value.subscribe([&](int) { ++secondCalls; });
        value.set(1);
        // Two calls: the initial 0 and the 1 from set. During the 1, the first observer disposes
        // second before second's turn comes.
        QCOMPARE(firstCalls, 2);
        QCOMPARE(secondCalls, 1); // only the value delivered at subscription
    }

    void subscriptionOutlivingObservableIsHarmless()
    {
        Subscription subscription;
        {
            Observable<int> value(1);
            subscription = value.subscribe([](int) {});
        }
        subscription.dispose();
        QVERIFY(!subscription.isActive());
    }

    void notificationCenterCallsObserversOfThatName()
    {
        NotificationCenter center;
        int ticks = 0;
        int others = 0;
        auto tick =
            center.observe(QStringLiteral("com.notification.update.time"), [&] { ++ticks; });
        auto other = center.observe(QStringLiteral("other"), [&] { ++others; });
        center.post(QStringLiteral("com.notification.update.time"));
        tick.dispose();
        center.post(QStringLiteral("com.notification.update.time"));
        // Only the first post counts, because the second came after tick was disposed.
        QCOMPARE(ticks, 1);
        QCOMPARE(others, 0);
    }
};

QUILLBOX_TEST_GUILESS_MAIN(TestObservable)
#include "tst_observable.moc"
