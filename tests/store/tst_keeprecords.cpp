/*
 * Tests the store's pass that deletes old records by the save settings. Each case seeds rows that
 * have real data files, reloads the store, then runs syncClearContents with the store's log
 * captured. It checks the logged delete count, which files and rows remain, and that the pass
 * itself leaves the lists alone and posts nothing. Last, it checks whether a reload message
 * follows. When not terminating, files go off the main thread, so those checks wait for them.
 */
#include "tests/common/TempHome.h"
#include "tests/common/TestMain.h"
#include "tests/store/StoreFixture.h"

#include <QtTest>

namespace {

// Filled by captureStoreLines and cleared before every test function by init().
QStringList storeLines;

// Keeps only messages in the "quillbox.store" category. While the handler is installed, other
// messages are dropped.
void captureStoreLines(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (qstrcmp(context.category, "quillbox.store") == 0) {
        storeLines.append(message);
    }
}

using Ages = QList<qint64>; // seconds, newest first
using Indexes = QList<int>; // positions in the recent list

// Ages 0, 1, 2, ... seconds: `count` records, newest first.
Ages youngAges(int count)
{
    Ages ages;
    for (int i = 0; i < count; ++i) {
        ages.append(i);
    }
    return ages;
}

// Half-open range: range(100, 140) gives 100 to 139.
Indexes range(int from, int to)
{
    Indexes indexes;
    for (int i = from; i < to; ++i) {
        indexes.append(i);
    }
    return indexes;
}

} // namespace

class TestKeepRecords : public QObject {
    Q_OBJECT

private:
    TempHome home_;

    // Rows with real data files, one per age, marked at `marked`; then a reload.
    static ContentList seed(StoreFixture& fixture, DBManager& store, const Ages& ages,
                            const Indexes& marked)
    {
        ContentList records;
        for (int i = 0; i < ages.size(); ++i) {
            const ContentPtr record =
                makeText(QStringLiteral("record %1").arg(i), fixture.now - ages[i], true);
            fixture.addRow(Row(record->uuid(), record->date())
                               .withData(record->dataPathArray()->join(QLatin1Char('|')))
                               .withMarked(marked.contains(i) ? 1 : 0)
                               .withKeyword(record->keyword()));
            records.append(record);
        }
        StoreFixture::reload(store);
        // The reload's message leaves from the store's message queue, after its completion.
        if (!QTest::qWaitFor([&] {
                // Waiting for this message makes sure it is posted here and not during the pass,
                // which must post nothing.
                return fixture.notifier->posted().contains(
                    QStringLiteral("response.update.recent"));
            })) {
            return {};
        }
        return records;
    }

private slots:
    void init() { storeLines.clear(); }

    // Modes: 3 and unlisted modes keep everything. Mode 2 deletes unmarked records, but only when
    // terminating. Mode 0 deletes unmarked records whose age is at least the chosen duration. Mode
    // 1 keeps the newest unmarked records up to the chosen number.
    void pass_data()
    {
        QTest::addColumn<qint64>("saveMode");
        QTest::addColumn<qint64>("choice"); // saveTime in mode 0, saveCount in mode 1
        QTest::addColumn<bool>("terminating");
        QTest::addColumn<Ages>("ages");
        QTest::addColumn<Indexes>("marked");
        QTest::addColumn<Indexes>("deleted");
        QTest::addColumn<bool>("reloads");

        // Ages in the rows are in seconds.
        const qint64 day = 86400;
        const Ages someAges = {0, 2 * day, 10 * day};
        QTest::newRow("manual: nothing")
            << 3ll << 0ll << false << someAges << Indexes{} << Indexes{} << false;
        QTest::newRow("manual at quit: nothing")
            << 3ll << 0ll << true << someAges << Indexes{} << Indexes{} << false;
        QTest::newRow("unlisted mode: nothing")
            << 7ll << 0ll << true << someAges << Indexes{} << Indexes{} << false;
        QTest::newRow("clear at quit, deactivating: nothing")
            << 2ll << 0ll << false << someAges << Indexes{} << Indexes{} << false;
        QTest::newRow("clear at quit, terminating: every unmarked")
            << 2ll << 0ll << true << someAges << Indexes{1} << (Indexes{0, 2}) << false;

        // With a limit of 86400 s, age 86399 stays while 86400 and 86401 go.
        QTest::newRow("24 hours: exactly 86400 s goes, a second younger stays")
            << 0ll << 0ll << false << (Ages{day - 1, day, day + 1}) << Indexes{} << (Indexes{1, 2})
            << true;
        QTest::newRow("3 days") << 0ll << 1ll << false << (Ages{3 * day - 1, 3 * day}) << Indexes{}
                                << Indexes{1} << true;
        QTest::newRow("5 days") << 0ll << 2ll << false << (Ages{5 * day - 1, 5 * day}) << Indexes{}
                                << Indexes{1} << true;
        QTest::newRow("1 week: six days stays")
            << 0ll << 3ll << false << (Ages{6 * day, 7 * day}) << Indexes{} << Indexes{1} << true;
        QTest::newRow("unlisted duration counts as 24 hours")
            << 0ll << 9ll << false << (Ages{day - 1, day}) << Indexes{} << Indexes{1} << true;
        QTest::newRow("old marked records stay")
            << 0ll << 0ll << false << (Ages{10 * day, 20 * day}) << Indexes{0} << Indexes{1}
            << true;
        QTest::newRow("duration at quit deletes without reload")
            << 0ll << 0ll << true << (Ages{0, 2 * day}) << Indexes{} << Indexes{1} << false;

        // 150 records, the last 10 marked: positions 100 to 139 go.
        QTest::newRow("100 of 150, last 10 marked")
            << 1ll << 0ll << false << youngAges(150) << range(140, 150) << range(100, 140) << true;
        QTest::newRow("no more records than N: nothing, but a reload")
            << 1ll << 0ll << false << youngAges(100) << Indexes{} << Indexes{} << true;
        // Choice 1 keeps 300, so of 301 records only the last one, index 300, goes.
        QTest::newRow("300") << 1ll << 1ll << false << youngAges(301) << Indexes{} << Indexes{300}
                             << true;
        // Of 102 records, index 100 is marked and stays beyond the limit of 100, and only index
        // 101 goes.
        QTest::newRow("unlisted number counts as 100")
            << 1ll << -1ll << false << youngAges(102) << Indexes{100} << Indexes{101} << true;
        QTest::newRow("number at quit deletes without reload")
            << 1ll << 0ll << true << youngAges(101) << Indexes{} << Indexes{100} << false;
    }

    void pass()
    {
        QFETCH(qint64, saveMode);
        QFETCH(qint64, choice);
        QFETCH(bool, terminating);
        QFETCH(Ages, ages);
        QFETCH(Indexes, marked);
        QFETCH(Indexes, deleted);
        QFETCH(bool, reloads);

        StoreFixture fixture;
        fixture.settings.setSaveMode(saveMode);
        // Whichever setting the mode does not use is set to 0.
        fixture.settings.setSaveTime(saveMode == 0 ? choice : 0);
        fixture.settings.setSaveCount(saveMode == 1 ? choice : 0);
        auto store = fixture.makeStore();
        const ContentList records = seed(fixture, *store, ages, marked);
        const QStringList before = uuidsOf(store->recentItems());
        // Cleared so that only messages posted after the pass are seen.
        fixture.notifier->clearPosted();

        // The handler is installed only around the pass, so the captured lines come from it alone.
        const QtMessageHandler previous = qInstallMessageHandler(captureStoreLines);
        store->syncClearContents(terminating);
        qInstallMessageHandler(previous);

        // Exactly one line is logged, giving the number of records deleted.
        QCOMPARE(storeLines,
                 QStringList{QStringLiteral("delete data count: %1").arg(deleted.size())});
        // The pass itself leaves the lists alone and announces nothing.
        QCOMPARE(uuidsOf(store->recentItems()), before);
        QVERIFY(fixture.notifier->posted().isEmpty());
        // At quit the files are gone when the pass returns; otherwise they go off the main
        // thread, all of them in one go.
        for (const int i : deleted) {
            const QString path = records[i]->dataPathArray()->first();
            // When terminating, the files must already be gone. Otherwise QTRY_VERIFY polls until
            // they disappear.
            if (terminating) {
                QVERIFY(!QFile::exists(path));
            } else {
                QTRY_VERIFY(!QFile::exists(path));
            }
        }
        QStringList kept;
        for (int i = 0; i < records.size(); ++i) {
            const bool gone = deleted.contains(i);
            QCOMPARE(QFile::exists(records[i]->dataPathArray()->first()), !gone);
            if (!gone) {
                kept.append(records[i]->uuid());
            }
        }
        QStringList rows = kept;
        rows.sort(); // the table's keys come sorted
        QCOMPARE(QStringList(fixture.tableRows().keys()), rows);

        if (reloads) {
            QTRY_COMPARE(fixture.notifier->posted(),
                         QStringList{QStringLiteral("response.update.recent")});
            QCOMPARE(uuidsOf(store->recentItems()), kept);
        } else {
            // Gives a stray reload 100 ms to appear before checking that none came.
            QTest::qWait(100);
            QCOMPARE(uuidsOf(store->recentItems()), before);
            QVERIFY(fixture.notifier->posted().isEmpty());
        }
    }

    // The first pass runs on the fixture's initial settings and leaves both rows. After switching
    // to mode 0 without recreating the store, the record that is two days old goes.
    void settingsAreReadAtEachPass()
    {
        StoreFixture fixture;
        auto store = fixture.makeStore();
        const ContentList records = seed(fixture, *store, {0, 2 * 86400}, {});
        store->syncClearContents(false);
        QCOMPARE(fixture.tableRows().size(), 2);
        fixture.settings.setSaveMode(0);
        store->syncClearContents(false);
        QCOMPARE(QStringList(fixture.tableRows().keys()), QStringList{records[0]->uuid()});
    }

    // With the table renamed, the row deletion cannot succeed, so the count is 0 and every data
    // file stays on disk.
    void aRowThatCannotBeDeletedKeepsItsFiles()
    {
        StoreFixture fixture;
        fixture.settings.setSaveMode(2);
        auto store = fixture.makeStore();
        const ContentList records = seed(fixture, *store, {0, 1}, {});
        {
            SQLite::Database db(fixture.dbPath.toStdString(), SQLite::OPEN_READWRITE);
            db.exec("ALTER TABLE pb_items RENAME TO pb_items_elsewhere");
        }
        const QtMessageHandler previous = qInstallMessageHandler(captureStoreLines);
        store->syncClearContents(true);
        qInstallMessageHandler(previous);
        QCOMPARE(storeLines, QStringList{QStringLiteral("delete data count: 0")});
        for (const ContentPtr& record : records) {
            QVERIFY(QFile::exists(record->dataPathArray()->first()));
        }
    }

    // The in-memory list still holds both records after one row is removed behind the store's
    // back. Both are counted as deleted, and the table ends up empty.
    void aRecordWithoutItsRowIsDeletedAgainAndCounted()
    {
        StoreFixture fixture;
        fixture.settings.setSaveMode(2);
        auto store = fixture.makeStore();
        const ContentList records = seed(fixture, *store, {0, 1}, {});
        {
            // Another hand takes one row out of the file; the list still holds its record.
            SQLite::Database db(fixture.dbPath.toStdString(), SQLite::OPEN_READWRITE);
            SQLite::Statement remove(db, "DELETE FROM pb_items WHERE uuid = ?");
            remove.bind(1, records[1]->uuid().toStdString());
            QCOMPARE(remove.exec(), 1);
        }
        QCOMPARE(store->recentItems().size(), 2);

        const QtMessageHandler previous = qInstallMessageHandler(captureStoreLines);
        store->syncClearContents(true);
        qInstallMessageHandler(previous);
        QCOMPARE(storeLines, QStringList{QStringLiteral("delete data count: 2")});
        QVERIFY(fixture.tableRows().isEmpty());
    }
};

// Unlike the other two files, this one uses QUILLBOX_TEST_MAIN rather than the GUI-less variant.
QUILLBOX_TEST_MAIN(TestKeepRecords)
#include "tst_keeprecords.moc"
