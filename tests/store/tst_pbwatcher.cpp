/*
 * Tests PBWatcher against a FakePasteboard and a FakeWorkspace, with a fresh watcher and
 * RecordingObserver made for every test. Each test copies text through the fake as another
 * application would, then drives the watcher by calling poll(), by letting its timer run or
 * through the event loop. It then counts the reports the observers receive. The tests fix when a
 * change is reported: only after startWatch, never for content that was already there or was
 * copied during a pause, never while the workspace says the own application is active, and never
 * for the one change after setIgnoreNextCopy. Several copies between two looks give a single
 * report. Further tests cover observer order and deduplication, log lines in the quillbox.capture
 * category, the announcement path that needs no timer, and the shared watcher built on Platform's
 * pasteboard.
 */
#include "platform/PasteboardTypes.h"
#include "platform/Platform.h"
#include "store/PBWatcher.h"
#include "tests/common/TestMain.h"
#include "tests/fakes/FakePasteboard.h"
#include "tests/fakes/FakeWorkspace.h"

#include <QLoggingCategory>
#include <QTest>

namespace {

PasteboardItem textItem(const QByteArray& text)
{
    PasteboardItem item;
    item.append(PasteboardTypes::String, text);
    return item;
}

// Stores every item list it is handed and, when given a calls list, also appends its own name so
// several observers can show the order they were called in.
class RecordingObserver final : public PBPasteboardItemObserver {
public:
    explicit RecordingObserver(QStringList* calls = nullptr, QString name = {})
        : calls_(calls), name_(std::move(name))
    {
    }
    void pasteboardItemChanged(const QList<PasteboardItem>& items) override
    {
        reports.append(items);
        if (calls_) {
            calls_->append(name_);
        }
    }
    QList<QList<PasteboardItem>> reports;

private:
    // Not owned and may be null, in which case only reports is filled.
    QStringList* calls_;
    QString name_;
};

QStringList g_messages;

// Only quillbox.capture lines are kept; the category is a C string, so it is compared as bytes.
void recordMessage(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (QByteArray(context.category) == "quillbox.capture") {
        g_messages.append(message);
    }
}

} // namespace

class TestPBWatcher : public QObject {
    Q_OBJECT

    std::shared_ptr<FakePasteboard> pasteboard_;
    std::shared_ptr<FakeWorkspace> workspace_;
    std::unique_ptr<PBWatcher> watcher_;
    std::shared_ptr<RecordingObserver> observer_;

    // Copies as a foreign application would, which is the only kind of change the watcher reports.
    void copy(const QByteArray& text) { pasteboard_->copyFromOtherApplication({textItem(text)}); }
    qsizetype reports() const { return observer_->reports.size(); }

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("quillbox.*=true")); }

    // Every test gets new fakes and a new watcher, so change counters, read counters and flags do
    // not carry over between tests.
    void init()
    {
        pasteboard_ = std::make_shared<FakePasteboard>();
        workspace_ = std::make_shared<FakeWorkspace>();
        watcher_ = std::make_unique<PBWatcher>(pasteboard_, workspace_);
        observer_ = std::make_shared<RecordingObserver>();
        watcher_->addObserver(observer_);
    }

    void cleanup() { watcher_.reset(); }

    // Only the watcher's own timer drives it here; QTRY_COMPARE spins the event loop until the
    // report arrives or the wait times out.
    void timerReportsForeignCopies()
    {
        QVERIFY(!watcher_->watching());
        watcher_->startWatch();
        QVERIFY(watcher_->watching());
        copy("one");
        QTRY_COMPARE(reports(), 1);
        QCOMPARE(observer_->reports.at(0), QList<PasteboardItem>{textItem("one")});
        copy("two");
        QTRY_COMPARE(reports(), 2);
        QCOMPARE(observer_->reports.at(1), QList<PasteboardItem>{textItem("two")});
        watcher_->stopWatch();
        QVERIFY(!watcher_->watching());
    }

    void unchangedTickReadsNoItems()
    {
        watcher_->startWatch();
        watcher_->poll();
        watcher_->poll();
        // With no change, a poll must not read the pasteboard's items at all.
        QCOMPARE(pasteboard_->readCount(), 0);
        QCOMPARE(reports(), 0);
    }

    void whatWasThereBeforeStartIsNeverReported()
    {
        copy("before");
        // Whatever the pasteboard holds at startWatch becomes the baseline.
        watcher_->startWatch();
        watcher_->poll();
        QCOMPARE(reports(), 0);
    }

    void copiesDuringPauseAreNeverReported()
    {
        watcher_->startWatch();
        watcher_->stopWatch();
        copy("paused");
        // Leaves time for a timer to fire if one were still running; after the restart, the paused
        // copy is the baseline.
        QTest::qWait(250);
        watcher_->startWatch();
        watcher_->poll();
        QCOMPARE(reports(), 0);
        copy("after");
        watcher_->poll();
        QCOMPARE(reports(), 1);
    }

    void ownApplicationActiveSkipsAndClearsIgnore()
    {
        watcher_->startWatch();
        watcher_->setIgnoreNextCopy(true);
        workspace_->ownActive = true;
        copy("ours");
        watcher_->poll();
        QCOMPARE(reports(), 0);
        // A change skipped because the own application is active also clears a pending ignore
        // flag, so that flag cannot later swallow a foreign copy.
        QVERIFY(!watcher_->ignoreNextCopy());
        copy("still ours");
        watcher_->poll();
        QCOMPARE(reports(), 0);
        workspace_->ownActive = false;
        copy("theirs");
        watcher_->poll();
        QCOMPARE(reports(), 1);
    }

    void ignoreNextCopyCoversExactlyOneChange()
    {
        watcher_->startWatch();
        watcher_->setIgnoreNextCopy(true);
        watcher_->poll();
        // A poll that sees no change does not use up the flag; only the next real change does.
        QVERIFY(watcher_->ignoreNextCopy()); // no change yet: still pending
        copy("copy-back");
        watcher_->poll();
        QCOMPARE(reports(), 0);
        QVERIFY(!watcher_->ignoreNextCopy());
        copy("next");
        watcher_->poll();
        QCOMPARE(reports(), 1);
        QCOMPARE(observer_->reports.at(0), QList<PasteboardItem>{textItem("next")});
    }

    void twoCopiesInOneTickGiveOneReport()
    {
        watcher_->startWatch();
        copy("first");
        copy("second");
        watcher_->poll();
        // Both copies fall before one poll, so the latest items give one report; the second poll
        // sees no further change.
        watcher_->poll();
        QCOMPARE(reports(), 1);
        QCOMPARE(observer_->reports.at(0), QList<PasteboardItem>{textItem("second")});
    }

    void observersOnceInOrder()
    {
        QStringList calls;
        auto first = std::make_shared<RecordingObserver>(&calls, QStringLiteral("first"));
        auto second = std::make_shared<RecordingObserver>(&calls, QStringLiteral("second"));
        watcher_->removeObserver(observer_);
        watcher_->addObserver(first);
        watcher_->addObserver(second);
        // The second add of first and the null add are both ignored, so each copy reaches first,
        // then second, once each.
        watcher_->addObserver(first);
        watcher_->addObserver(nullptr);
        std::weak_ptr<RecordingObserver> held = second;
        second.reset();
        QVERIFY(!held.expired()); // the watcher keeps its observers alive

        watcher_->startWatch();
        copy("x");
        watcher_->poll();
        QCOMPARE(calls, QStringList({"first", "second"}));
        // observer_ was removed at the start, so it gets nothing.
        QCOMPARE(reports(), 0);

        watcher_->removeObserver(first);
        copy("y");
        watcher_->poll();
        QCOMPARE(calls, QStringList({"first", "second", "second"}));
    }

    void logLines()
    {
        g_messages.clear();
        const auto previous = qInstallMessageHandler(recordMessage);
        watcher_->startWatch();
        copy("a");
        copy("b");
        watcher_->poll();
        watcher_->stopWatch();
        qInstallMessageHandler(previous);
        // The first Stop Watching comes from startWatch itself; the single poll logs the fake's
        // change count, which is 2 after the two copies.
        QCOMPARE(g_messages, QStringList({"Stop Watching", "Start Watching",
                                          "pasteboard.changeCount: 2", "Stop Watching"}));
    }

    // A pasteboard that announces its changes is looked at at once, by the same rules as a tick.
    void announcedChangesAreReportedAtOnce()
    {
        pasteboard_->announcesChanges = true;
        copy("before");
        watcher_->startWatch();
        // The look queued by startWatch takes "before" as the baseline, so nothing is reported.
        QCoreApplication::processEvents();
        QCOMPARE(reports(), 0);

        copy("one");
        QCOMPARE(reports(), 0); // not from inside the pasteboard's own call
        QCoreApplication::processEvents();
        QCOMPARE(observer_->reports, (QList<QList<PasteboardItem>>{{textItem("one")}}));

        // Several changes in one turn of the event loop: one report, with the last items.
        copy("two");
        copy("three");
        QCoreApplication::processEvents();
        // Two reports in all: "one" earlier and now "three".
        QCOMPARE(reports(), 2);
        QCOMPARE(observer_->reports.last(), QList<PasteboardItem>{textItem("three")});

        // A copy made inside the application, and the flag for exactly one change.
        workspace_->ownActive = true;
        copy("ours");
        QCoreApplication::processEvents();
        workspace_->ownActive = false;
        watcher_->setIgnoreNextCopy(true);
        // Clearing is a change; with the flag set it is swallowed and the flag cleared, so reports
        // stay at 2 despite the own-application copy above.
        pasteboard_->clearContents(); // a record copied back
        QCoreApplication::processEvents();
        QVERIFY(!watcher_->ignoreNextCopy());
        QCOMPARE(reports(), 2);

        // Paused, nothing is reported, not even after resuming.
        watcher_->stopWatch();
        copy("paused");
        QCoreApplication::processEvents();
        watcher_->startWatch();
        QCoreApplication::processEvents();
        QCOMPARE(reports(), 2);
        copy("after");
        QCoreApplication::processEvents();
        QCOMPARE(observer_->reports.last(), QList<PasteboardItem>{textItem("after")});
        QCOMPARE(reports(), 3);
    }

    // No polling while the pasteboard announces: an unchanged pasteboard is not even asked.
    void announcedChangesNeedNoTimer()
    {
        pasteboard_->announcesChanges = true;
        watcher_->startWatch();
        // Reads made so far, including any made by startWatch.
        const int asked = pasteboard_->countReads();
        QTest::qWait(350);
        QCOMPARE(pasteboard_->countReads(), asked);
        // Without notice, the poll asks.
        pasteboard_->announcesChanges = false;
        // Calling startWatch again after the fake stops announcing falls back to the timer, which
        // must read more than once within QTRY's wait.
        watcher_->startWatch();
        QTRY_VERIFY(pasteboard_->countReads() > asked + 1);
    }

    void sharedWatcherUsesThePlatformPasteboard()
    {
        Platform::setPasteboard(pasteboard_);
        Platform::setWorkspace(workspace_);
        // The copy made on pasteboard_ reaching the observer shows that the shared watcher reads
        // the pasteboard handed to Platform.
        PBWatcher& shared = PBWatcher::sharedWatcher();
        QCOMPARE(&shared, &PBWatcher::sharedWatcher());
        QVERIFY(!shared.watching());
        auto observer = std::make_shared<RecordingObserver>();
        shared.addObserver(observer);
        shared.startWatch();
        copy("shared");
        shared.poll();
        shared.stopWatch();
        QCOMPARE(observer->reports.size(), 1);
        // The shared watcher outlives this test, so it is stopped and the observer removed.
        shared.removeObserver(observer);
    }
};

QUILLBOX_TEST_GUILESS_MAIN(TestPBWatcher)
#include "tst_pbwatcher.moc"
