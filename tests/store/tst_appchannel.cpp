/*
 * Tests the store's side of the wormhole channel. Each slot builds a Running: a fresh fixture, a
 * PBWatcher on its fake pasteboard, a store and a WidgetEnd that records launch, recent, marked
 * and terminate messages. Tests send requests from the widget end and poll for the replies, which
 * arrive asynchronously. They also check that a copy request puts a record back on the fake
 * pasteboard and makes the watcher skip that change, that the ending is announced last, and that a
 * closed or destroyed store answers nothing.
 */
#include "store/PBWatcher.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestMain.h"
#include "tests/fakes/FakeWorkspace.h"
#include "tests/store/StoreFixture.h"

#include <QCoreApplication>
#include <QtTest>

namespace {

// Identifiers of the messages the store sends back.
const QString kLaunched = QStringLiteral("app.launched");
const QString kRecent = QStringLiteral("response.update.recent");
const QString kMarked = QStringLiteral("response.update.marked");

// An empty-text payload is how the widget asks a plain question.
OptionalPayload emptyText()
{
    return ChannelPayload(QString());
}

// A summary carrying only a uuid, which is all a copy request uses.
OptionalPayload summaryWithUuid(const QString& uuid)
{
    auto summary = std::make_shared<PBContent_Extension>();
    summary->uuid = uuid;
    return ChannelPayload(summary);
}

// Counts the changes the watcher hands on.
class CountingObserver final : public PBPasteboardItemObserver {
public:
    void pasteboardItemChanged(const QList<PasteboardItem>&) override { ++changes; }
    int changes = 0;
};

} // namespace

class TestAppChannel : public QObject {
    Q_OBJECT

private:
    TempHome home_;

    // Member order matters: fixture comes first because the watcher uses its pasteboard. Members
    // are destroyed in reverse, so the widget and store go before the fixture.
    struct Running {
        StoreFixture fixture;
        std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
        PBWatcher watcher{fixture.pasteboard, workspace};
        std::unique_ptr<DBManager> store;
        std::unique_ptr<WidgetEnd> widget;

        Running()
        {
            // Set before makeStore so the store's environment carries this watcher.
            fixture.watcher = &watcher;
            store = fixture.makeStore();
            // The widget end is created after the store, and the launch test still waits for it to
            // hear the launch.
            widget = std::make_unique<WidgetEnd>(
                fixture.notifier,
                QStringList{kLaunched, kRecent, kMarked, QStringLiteral("app.terminate")});
        }

        // `count` records, newest first, inserted through the store.
        ContentList insert(int count)
        {
            ContentList records;
            for (int i = 0; i < count; ++i) {
                // Dates rise with i, so prepending keeps the list newest first.
                records.prepend(makeText(QStringLiteral("record %1").arg(i), 1000 + i));
                // Any failed insert returns an empty list, so a size check in the caller fails.
                if (!fixture.insert(*store, records.first())) {
                    return {};
                }
            }
            return records;
        }
    };

private slots:
    void announcesTheLaunchAndAnswersEveryQuestion()
    {
        Running running;
        // Building the store posts the launch and nothing else.
        QCOMPARE(running.fixture.notifier->posted(), QStringList{kLaunched});
        QTRY_COMPARE(running.widget->count(kLaunched), 1);
        // The launch payload is an empty string.
        const OptionalPayload& payload = running.widget->received.first().second;
        QVERIFY(payload && std::get_if<QString>(&*payload) &&
                std::get<QString>(*payload).isEmpty());

        // Both an empty-text question and a question with no payload get a fresh launch message.
        running.widget->send(emptyText(), QStringLiteral("app.isLaunched"));
        QTRY_COMPARE(running.widget->count(kLaunched), 2);
        running.widget->send(std::nullopt, QStringLiteral("app.isLaunched"));
        QTRY_COMPARE(running.widget->count(kLaunched), 3);
    }

    void answersTheRecentRequest_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("summaries");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("5") << 5 << 5;
        // The reply is capped at the 20 newest: with 35 records, the first 20 of the newest-first
        // list.
        QTest::newRow("35: the 20 newest") << 35 << 20;
    }

    void answersTheRecentRequest()
    {
        QFETCH(int, records);
        QFETCH(int, summaries);
        Running running;
        const ContentList inserted = running.insert(records);
        QCOMPARE(inserted.size(), records);
        running.widget->send(emptyText(), QStringLiteral("request.update.recent"));
        QTRY_VERIFY(running.widget->lastList(kRecent).has_value());
        // inserted is newest first, so its first `summaries` entries are the expected reply.
        QCOMPARE(uuidsOf(*running.widget->lastList(kRecent)), uuidsOf(inserted.mid(0, summaries)));
    }

    void answersTheMarkedRequest()
    {
        Running running;
        const ContentList inserted = running.insert(3);
        running.widget->send(emptyText(), QStringLiteral("request.update.marked"));
        QTRY_VERIFY(running.widget->lastList(kMarked).has_value());
        // With nothing marked, the store still replies, with an empty list.
        QVERIFY(running.widget->lastList(kMarked)->isEmpty()); // an empty list, not silence

        // Marks the oldest and the newest of the three records.
        for (const ContentPtr& record : {inserted[2], inserted[0]}) {
            record->setMarked(true);
            bool done = false;
            running.store->updateFavorite({record}, [&] { done = true; });
            QTRY_VERIFY(done);
        }
        running.widget->received.clear();
        running.widget->send(emptyText(), QStringLiteral("request.update.marked"));
        QTRY_VERIFY(running.widget->lastList(kMarked).has_value());
        const SummaryList marked = *running.widget->lastList(kMarked);
        // Newest first: inserted[0] is dated 1002 and inserted[2] is dated 1000.
        QCOMPARE(uuidsOf(marked), (QStringList{inserted[0]->uuid(), inserted[2]->uuid()}));
        QVERIFY(marked[0]->marked && marked[1]->marked);
    }

    // The largest messages the application sends name every record of the history, as
    // clearing the Recents page of a large history does: the panel hears it whole.
    void clearingALargeHistoryReachesThePanelWhole()
    {
        constexpr int kRecords = 100000;
        // Each step takes seconds, and over a minute with the sanitizers on a loaded machine.
        constexpr int kPatienceMs = 240000;
        Running running;
        WidgetEnd panel(running.fixture.notifier, {QStringLiteral("delete")});
        QList<Row> rows;
        rows.reserve(kRecords);
        for (int i = 0; i < kRecords; ++i) {
            // Uuids are zero-padded to 8 digits and dates rise with i, so the reload order is
            // predictable.
            rows.append(
                Row(QStringLiteral("%1-4000-8000-RECORD").arg(i, 8, 10, QLatin1Char('0')), 1000 + i)
                    .withKeyword(QStringLiteral("a line of copied text, number %1").arg(i)));
        }
        running.fixture.addRows(rows);
        bool loaded = false;
        running.store->fetchAllItemsWithBlock([&] { loaded = true; });
        QTRY_VERIFY_WITH_TIMEOUT(loaded, kPatienceMs);
        QCOMPARE(running.store->recentItems().size(), kRecords);
        const QStringList expected = uuidsOf(running.store->recentItems());

        bool deleted = false;
        // A copy of the list is passed because deleting changes recentItems itself.
        running.store->deletePbContents(ContentList(running.store->recentItems()),
                                        [&] { deleted = true; });
        QTRY_VERIFY_WITH_TIMEOUT(deleted, kPatienceMs);
        QVERIFY(running.store->recentItems().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(panel.lastList(QStringLiteral("delete")).has_value(), kPatienceMs);
        const SummaryList heard = *panel.lastList(QStringLiteral("delete"));
        QCOMPARE(uuidsOf(heard), expected);
        // The last summary is record 0, the oldest, so the delete message keeps the newest-first
        // order right to its end.
        QCOMPARE(heard.last()->desc, std::optional<QString>("a line of copied text, number 0"));
    }

    // The panel asks as soon as it hears of the launch, which may be before the history is
    // read: the first reload then answers again with what is marked.
    void aMarkedRequestBeforeTheFirstReloadIsAnsweredAgain()
    {
        Running running;
        // The rows go straight into the table, so the store has not read them yet. A1 and C3 are
        // marked.
        running.fixture.addRows({Row(QStringLiteral("A1"), 10).withMarked(1),
                                 Row(QStringLiteral("B2"), 20),
                                 Row(QStringLiteral("C3"), 30).withMarked(1)});
        running.widget->send(emptyText(), QStringLiteral("request.update.marked"));
        QTRY_VERIFY(running.widget->lastList(kMarked).has_value());
        // Before a reload the store knows of nothing marked and answers with an empty list.
        QVERIFY(running.widget->lastList(kMarked)->isEmpty());

        StoreFixture::reload(*running.store);
        // The reload answers the earlier request again, newest first: C3 (date 30) before A1 (date
        // 10).
        QTRY_COMPARE(uuidsOf(running.widget->lastList(kMarked).value_or(SummaryList())),
                     (QStringList{QStringLiteral("C3"), QStringLiteral("A1")}));

        // Once read, a request is answered once.
        running.widget->received.clear();
        StoreFixture::reload(*running.store);
        QTRY_VERIFY(running.widget->lastList(kRecent).has_value());
        // A second reload sends recent again but no marked reply, because no request is waiting.
        QVERIFY(!running.widget->lastList(kMarked).has_value());
    }

    void copyPutsTheRecordBackPairedByPosition()
    {
        Running running;
        const ContentList inserted = running.insert(25);
        const ContentPtr styled = makeText(QStringLiteral("styled"), 5000);
        // Three types but only two data entries: they are paired by position, so String has no
        // data and is left out.
        styled->setPasteboardTypes(
            {PasteboardTypes::RTF, PasteboardTypes::HTML, PasteboardTypes::String});
        styled->setDataArray(QList<QByteArray>{"{\\rtf1 styled}", "<b>styled</b>"});
        QVERIFY(running.fixture.insert(*running.store, styled));
        const qint64 changeCount = running.fixture.pasteboard->changeCount();

        running.widget->send(summaryWithUuid(styled->uuid()), QStringLiteral("copy"));
        QTRY_COMPARE(running.fixture.pasteboard->changeCount(), changeCount + 1);
        // The store's own write flags the watcher to ignore the next change.
        QVERIFY(running.watcher.ignoreNextCopy());
        const QList<PasteboardItem> items = running.fixture.pasteboard->ownItems();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].types(), (QStringList{PasteboardTypes::RTF, PasteboardTypes::HTML}));
        QCOMPARE(items[0].dataForType(PasteboardTypes::HTML), QByteArray("<b>styled</b>"));

        // The next poll skips our own change and clears the flag, though another application
        // is the active one.
        auto observer = std::make_shared<CountingObserver>();
        running.watcher.addObserver(observer);
        // Another application is active, yet the flagged change is still skipped.
        running.workspace->ownActive = false;
        running.watcher.poll();
        QVERIFY(!running.watcher.ignoreNextCopy());
        QCOMPARE(observer->changes, 0);

        // A record beyond the 20 newest is found too.
        const ContentPtr old = inserted.last();
        running.widget->send(summaryWithUuid(old->uuid()), QStringLiteral("copy"));
        QTRY_COMPARE(running.fixture.pasteboard->changeCount(), changeCount + 2);
        QCOMPARE(running.fixture.pasteboard->ownItems()[0].dataForType(PasteboardTypes::String),
                 old->keyword()->toUtf8());
    }

    void copyOfARecordReadFromTheTable()
    {
        Running running;
        // saveFiles puts the data on disk, too.
        const ContentPtr record = makeText(QStringLiteral("from files"), 100, true);
        QVERIFY(running.fixture.insert(*running.store, record));
        StoreFixture::reload(*running.store);
        // After the reload, recentItems holds objects read from the table rather than the inserted
        // one, so the copy depends on what was stored.
        QVERIFY(running.store->recentItems()[0].get() != record.get());

        running.widget->send(summaryWithUuid(record->uuid()), QStringLiteral("copy"));
        QTRY_COMPARE(running.fixture.pasteboard->ownItems().size(), 1);
        QCOMPARE(running.fixture.pasteboard->ownItems()[0].dataForType(PasteboardTypes::String),
                 QByteArray("from files"));
    }

    void copyOfNothingKnownChangesNothing_data()
    {
        QTest::addColumn<OptionalPayload>("payload");
        QTest::newRow("unknown uuid") << summaryWithUuid(QStringLiteral("NOT-A-RECORD"));
        QTest::newRow("summary without uuid") << summaryWithUuid(QString());
        QTest::newRow("no payload") << OptionalPayload();
        QTest::newRow("empty text") << emptyText();
    }

    void copyOfNothingKnownChangesNothing()
    {
        QFETCH(OptionalPayload, payload);
        Running running;
        running.insert(2);
        // A change from another application first, so the baseline count is not the store's own
        // and no ignore flag is set.
        running.fixture.pasteboard->copyFromOtherApplication({PasteboardItem()});
        const qint64 changeCount = running.fixture.pasteboard->changeCount();
        running.widget->send(payload, QStringLiteral("copy"));
        // The widget's "copy" appearing among posts shows the request went out. The short wait
        // then gives any answer time to arrive.
        QTRY_VERIFY(running.fixture.notifier->posted().contains(QStringLiteral("copy")));
        QTest::qWait(50);
        QCOMPARE(running.fixture.pasteboard->changeCount(), changeCount);
        QVERIFY(!running.watcher.ignoreNextCopy());
    }

    // The application's quit announces the end, then closes the store: what was sent before
    // is out first, and nothing is heard or answered afterwards.
    void quittingAnnouncesTheEndOnceAndLast()
    {
        Running running;
        running.insert(2);
        // Announce first, then close.
        running.store->passTerminalMessage();
        running.store->close();
        const QStringList posted = running.fixture.notifier->posted();
        QCOMPARE(posted.count(QStringLiteral("app.terminate")), 1);
        // The terminate message is posted once and is the last thing posted.
        QCOMPARE(posted.last(), QStringLiteral("app.terminate"));
        QTRY_COMPARE(running.widget->count(QStringLiteral("app.terminate")), 1);
        running.fixture.notifier->clearPosted();
        running.widget->send(emptyText(), QStringLiteral("app.isLaunched"));
        QTest::qWait(50);
        // After close, only the widget's own question is posted: no launch answer comes back.
        QCOMPARE(running.fixture.notifier->posted(), QStringList{QStringLiteral("app.isLaunched")});
    }

    void aStoreThatIsGoneAnswersNothing()
    {
        Running running;
        // The store is destroyed while the watcher and widget end live on.
        running.store.reset();
        running.fixture.notifier->clearPosted();
        running.widget->send(emptyText(), QStringLiteral("app.isLaunched"));
        // The application's aboutToQuit signal is emitted by name, to check that a destroyed store
        // reacts to quitting as little as to questions.
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
        QTest::qWait(50);
        QCOMPARE(running.fixture.notifier->posted(), QStringList{QStringLiteral("app.isLaunched")});
    }
};

QUILLBOX_TEST_MAIN(TestAppChannel)
#include "tst_appchannel.moc"
