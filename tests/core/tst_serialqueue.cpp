/*
 * Tests of SerialQueue, and of MainQueue when it posts from one. Async work runs in submission
 * order on one thread other than the caller's, and sync blocks until its work is done. Nested sync
 * runs inline, and sync on an idle queue runs on the calling thread. The destructor drains pending
 * work. An exception from async work is logged, while one from sync is rethrown to its caller.
 */
#include "core/MainQueue.h"
#include "core/SerialQueue.h"
#include "tests/common/TestMain.h"

#include <QTest>
#include <QThread>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

class TestSerialQueue : public QObject {
    Q_OBJECT

private slots:
    void runsWorkInSubmissionOrderOnOneThread()
    {
        SerialQueue queue("qb-test");
        std::mutex mutex;
        std::vector<int> order;
        std::vector<std::thread::id> threads;
        for (int i = 0; i < 100; ++i) {
            queue.async([&, i] {
                std::lock_guard lock(mutex);
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            });
        }
        // The empty sync is queued behind all 100 async items, so by the time it returns every one
        // of them has run.
        queue.sync([] {});
        QCOMPARE(order.size(), std::size_t(100));
        for (int i = 0; i < 100; ++i) {
            QCOMPARE(order[i], i);
            QCOMPARE(threads[i], threads[0]);
        }
        QVERIFY(threads[0] != std::this_thread::get_id());
    }

    void syncWaitsForItsWork()
    {
        SerialQueue queue("qb-test");
        int value = 0;
        queue.sync([&] {
            QThread::msleep(20);
            value = 42;
        });
        QCOMPARE(value, 42);
    }

    void nestedSyncFromTheQueueRunsAtOnce()
    {
        SerialQueue queue("qb-test");
        bool inner = false;
        // The inner sync is issued from the queue itself and must run inline: if it waited for the
        // queue it is occupying, this test would never return.
        queue.sync([&] { queue.sync([&] { inner = queue.isCurrent(); }); });
        QVERIFY(inner);
    }

    // On an idle queue, sync runs on the caller; work queued meanwhile waits for it, and sync
    // never overtakes work submitted before it.
    void syncOnAnIdleQueueRunsHereAndAlone()
    {
        SerialQueue queue("qb-test");
        std::thread::id ranOn;
        bool current = false;
        std::atomic<bool> during = false;
        std::atomic<bool> overlapped = false;
        queue.sync([&] {
            ranOn = std::this_thread::get_id();
            current = queue.isCurrent();
            during = true;
            // This async is queued while the sync body holds the queue. overlapped stays false
            // only if the async waits until during is reset.
            queue.async([&] { overlapped = during.load(); });
            QThread::msleep(20);
            during = false;
        });
        QCOMPARE(ranOn, std::this_thread::get_id());
        QVERIFY(current);
        QVERIFY(!queue.isCurrent());
        // Flushes the async queued inside the previous sync before overlapped is read.
        queue.sync([] {});
        QVERIFY(!overlapped);

        std::atomic<bool> earlier = false;
        queue.async([&] {
            QThread::msleep(20);
            earlier = true;
        });
        bool sawEarlier = false;
        // Submitted after the 20 ms async, this sync must wait for that work instead of running at
        // once on the caller.
        queue.sync([&] { sawEarlier = earlier; });
        QVERIFY(sawEarlier);
    }

    void destructorFinishesSubmittedWork()
    {
        std::atomic<int> done = 0;
        {
            SerialQueue queue("qb-test");
            for (int i = 0; i < 10; ++i) {
                queue.async([&] { ++done; });
            }
        }
        QCOMPARE(done.load(), 10);
    }

    void workThatThrowsEndsAlone()
    {
        SerialQueue queue("qb-test");
        // The async exception surfaces only as this warning, and the sync exception is rethrown
        // below. The final sync shows that the queue still runs work after both.
        QTest::ignoreMessage(QtWarningMsg, "work on a serial queue failed: dropped");
        queue.async([] { throw std::runtime_error("dropped"); });
        bool rethrown = false;
        try {
            queue.sync([] { throw std::runtime_error("for the caller"); });
        } catch (const std::runtime_error& error) {
            rethrown = QByteArray(error.what()) == "for the caller";
        }
        QVERIFY(rethrown);
        int value = 0;
        queue.sync([&] { value = 1; });
        QCOMPARE(value, 1);
    }

    void mainQueueKeepsTheOrderOfOneSender()
    {
        SerialQueue queue("qb-test");
        QList<int> order;
        for (int i = 0; i < 20; ++i) {
            queue.async([&order, i] { MainQueue::async([&order, i] { order.append(i); }); });
        }
        queue.sync([] {});
        // QTRY_COMPARE spins the event loop, and that is what lets the work posted through
        // MainQueue run on this main thread.
        QTRY_COMPARE(order.size(), 20);
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(order[i], i);
        }
        QVERIFY(MainQueue::isMainThread());
    }
};

QUILLBOX_TEST_GUILESS_MAIN(TestSerialQueue)
#include "tst_serialqueue.moc"
