/*
 * Tests the store on real database files. It covers creating the file from its template, schema
 * versions, reloading rows into the recent, marked and per-kind lists, inserts, searches, deletes,
 * marks and the clear, and how each change reaches the widget over the notifier. Helpers record
 * the store's log lines, the order and values of the count notifications, and the two lists the
 * widget would build from the messages it heard. Several tests race changes against a reload, a
 * close or a burst of inserts. They then compare the store's lists with the table, read over a
 * second connection.
 */
#include "platform/Paths.h"
#include "tests/common/FileMode.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestMain.h"
#include "tests/store/StoreFixture.h"

#include <QDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <thread>

namespace {

// Lines logged under "quillbox.store" while an instance lives.
class StoreLog {
public:
    // Installs the handler for the instance's lifetime and restores the previous one on
    // destruction. The lines are static and are not cleared here, so each test clears them itself.
    StoreLog() { previous_ = qInstallMessageHandler(&StoreLog::handle); }
    ~StoreLog() { qInstallMessageHandler(previous_); }
    static inline QStringList lines;

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        // Only messages of the quillbox.store category are kept; all others are dropped here and
        // not passed on to the previous handler.
        if (qstrcmp(context.category, "quillbox.store") == 0) {
            lines.append(message);
        }
    }
    QtMessageHandler previous_ = nullptr;
};

// Which counts were notified, in order, with their values.
class CountLog {
public:
    // Subscribes to all six counts. Each notification appends the count's name and records its
    // latest value, so names shows both order and repeats.
    explicit CountLog(DBManager& store)
    {
        const std::pair<const char*, Observable<qint64>*> counts[] = {
            {"recent", &store.recentCount()}, {"marked", &store.markedCount()},
            {"text", &store.textCount()},     {"image", &store.imageCount()},
            {"url", &store.urlCount()},       {"file", &store.fileCount()}};
        for (const auto& [name, count] : counts) {
            subscriptions_.push_back(
                count->subscribe([this, name = QString::fromLatin1(name)](qint64 value) {
                    names.append(name);
                    values.insert(name, value);
                }));
        }
        // Cleared once every subscription stands, so names holds only what is notified after
        // construction.
        names.clear();
    }
    QStringList names;
    QMap<QString, qint64> values;

private:
    // The subscriptions are held for the log's lifetime.
    std::vector<Subscription> subscriptions_;
};

// The order in which a refresh is expected to notify the counts.
const QStringList kCountOrder = {QStringLiteral("image"),  QStringLiteral("text"),
                                 QStringLiteral("file"),   QStringLiteral("url"),
                                 QStringLiteral("marked"), QStringLiteral("recent")};

// Writes the seven bytes "copied\n" and reports success only when all seven were written.
bool writeSmallFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("copied\n") == 7;
}

QString newUuid()
{
    // Upper-case uuid without braces.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// What the widget's two lists make of the messages heard, in the order they were read: a
// response replaces a list, "insert" puts a summary first in Recents, "mark" puts a marked
// summary first in Marked or takes an unmarked one out, "delete" takes out of both.
struct PanelLists {
    // Replays the widget's messages in the order received. A list stays unknown until its first
    // response, and an insert or mark heard before then is ignored. A delete changes whichever
    // lists are already known.
    explicit PanelLists(const WidgetEnd& widget)
    {
        for (const auto& [identifier, payload] : widget.received) {
            // get_if yields null when there is no payload or when the payload holds the other
            // alternative, so each branch below runs only for the shape it expects.
            const SummaryList* list = payload ? std::get_if<SummaryList>(&*payload) : nullptr;
            const SummaryPtr* one = payload ? std::get_if<SummaryPtr>(&*payload) : nullptr;
            if (identifier == u"response.update.recent" && list) {
                recent = uuidsOf(*list);
            } else if (identifier == u"response.update.marked" && list) {
                marked = uuidsOf(*list);
            } else if (identifier == u"insert" && one && recent) {
                recent->prepend((*one)->uuid.value_or(QString()));
            } else if (identifier == u"mark" && list && marked) {
                for (const SummaryPtr& summary : *list) {
                    const QString uuid = summary->uuid.value_or(QString());
                    // A mark message first removes the uuid and then puts it first only when the
                    // summary is marked. Marking again moves the entry to the top, and an unmark
                    // just takes it out.
                    marked->removeOne(uuid);
                    if (summary->marked) {
                        marked->prepend(uuid);
                    }
                }
            } else if (identifier == u"delete" && list) {
                for (const SummaryPtr& summary : *list) {
                    const QString uuid = summary->uuid.value_or(QString());
                    if (recent) {
                        recent->removeOne(uuid);
                    }
                    if (marked) {
                        marked->removeOne(uuid);
                    }
                }
            }
        }
    }
    std::optional<QStringList> recent;
    std::optional<QStringList> marked;
};

} // namespace

class TestDBManager : public QObject {
    Q_OBJECT

private:
    TempHome home_;

private slots:
    void firstStartCopiesTheTemplate()
    {
        StoreFixture fixture;
        StoreLog log;
        // The lines are static, so any left by an earlier test are cleared before the store
        // starts.
        StoreLog::lines.clear();
        auto store = fixture.makeStore();
        WidgetEnd widget(fixture.notifier, {QStringLiteral("response.update.recent")});
        QVERIFY(QFile::exists(fixture.dbPath));
        // The database file made from the template is readable and writable by its owner only.
        QCOMPARE(fileMode(fixture.dbPath), 0600);
        QCOMPARE(store->dbPath(), fixture.dbPath);
        // At start the store logs exactly one line, naming the database path.
        QCOMPARE(StoreLog::lines, QStringList{QStringLiteral("DB Path: ") + fixture.dbPath});

        CountLog counts(*store);
        StoreFixture::reload(*store);
        // A reload notifies all six counts in the expected order, each with zero for the empty
        // template.
        QCOMPARE(counts.names, kCountOrder);
        for (qint64 value : counts.values) {
            QCOMPARE(value, 0);
        }
        QVERIFY(store->recentItems().isEmpty());
        // The widget receives an empty recent list as the reload's answer; it arrives later, so
        // the check is polled.
        QTRY_VERIFY(widget.lastList(QStringLiteral("response.update.recent")).has_value());
        QVERIFY(widget.lastList(QStringLiteral("response.update.recent"))->isEmpty());

        // The write-ahead log and its index are owner-only like the file.
        QVERIFY(fixture.insert(*store, makeText(QStringLiteral("first"), 1)));
        QCOMPARE(fileMode(fixture.dbPath + QStringLiteral("-wal")), 0600);
        QCOMPARE(fileMode(fixture.dbPath + QStringLiteral("-shm")), 0600);

        SQLite::Database db(fixture.dbPath.toStdString(), SQLite::OPEN_READONLY);
        // The file is in write-ahead log mode, at schema version 1, and already has the pb_items
        // table.
        QCOMPARE(db.execAndGet("PRAGMA journal_mode").getString(), std::string("wal"));
        QCOMPARE(db.execAndGet("PRAGMA user_version").getInt(), 1);
        QVERIFY(db.tableExists("pb_items"));
    }

    void anExistingFileIsKept()
    {
        StoreFixture fixture;
        const QString uuid = newUuid();
        // A first store makes the file and is dropped, and a row is added over another connection.
        // The second store must then load that row rather than replace the file.
        fixture.makeStore().reset();
        fixture.addRow(Row(uuid, 100).withKeyword(QStringLiteral("kept")));
        auto store = fixture.makeStore();
        StoreFixture::reload(*store);
        QCOMPARE(uuidsOf(store->recentItems()), QStringList{uuid});
    }

    void schemaVersion_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        // A version of 0 is raised to the current 1, and a higher version is left as it is. In
        // every case the row still loads.
        QTest::newRow("file from before versions") << 0 << 1;
        QTest::newRow("current") << 1 << 1;
        QTest::newRow("newer file left alone") << 2 << 2;
    }

    void schemaVersion()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        StoreFixture fixture;
        const QString uuid = newUuid();
        fixture.makeStore().reset();
        fixture.addRow(Row(uuid, 100));
        {
            SQLite::Database db(fixture.dbPath.toStdString(), SQLite::OPEN_READWRITE);
            // The version is set on a separate connection, closed at the end of this scope before
            // the second store opens the file.
            db.exec("PRAGMA user_version = " + std::to_string(before));
        }
        auto store = fixture.makeStore();
        StoreFixture::reload(*store);
        QCOMPARE(uuidsOf(store->recentItems()), QStringList{uuid});
        SQLite::Database db(fixture.dbPath.toStdString(), SQLite::OPEN_READONLY);
        QCOMPARE(db.execAndGet("PRAGMA user_version").getInt(), after);
    }

    void reloadPutsRecordsInTheirLists()
    {
        StoreFixture fixture;
        auto store = fixture.makeStore();
        const QString text = newUuid(), marked = newUuid(), file = newUuid(), image = newUuid(),
                      url = newUuid(), bad = newUuid();
        fixture.addRow(Row(text, 500).withKeyword(QStringLiteral("plain")));
        // The marked row has two types and two paths joined with '|', no app, a marked value of 5
        // and its own keyword.
        fixture.addRow(
            Row(marked, 300)
                .withPbType(PasteboardTypes::RTF + QLatin1Char('|') + PasteboardTypes::String)
                .withData(QStringLiteral("/d/a.rtf|/d/a 2.data"))
                .withApp(std::nullopt)
                .withMarked(5)
                .withKeyword(QStringLiteral("styled")));
        fixture.addRow(Row(file, 400).withType(PBContent::File).withApp(QString()));
        fixture.addRow(Row(image, 200).withType(PBContent::Image).withPbType(QString()));
        fixture.addRow(Row(url, 100).withType(PBContent::Url).withPbType(std::nullopt));
        // Type 7 is of no known kind, so the reload leaves this row, the newest, out of every
        // list.
        fixture.addRow(Row(bad, 600).withType(7));

        StoreFixture::reload(*store);
        // Recents are newest first by date: text 500, file 400, marked 300, image 200, url 100.
        // The other lists keep the same order.
        QCOMPARE(uuidsOf(store->recentItems()), (QStringList{text, file, marked, image, url}));
        QCOMPARE(uuidsOf(store->textItems()), (QStringList{text, marked}));
        QCOMPARE(uuidsOf(store->fileItems()), QStringList{file});
        QCOMPARE(uuidsOf(store->imageItems()), QStringList{image});
        QCOMPARE(uuidsOf(store->urlItems()), QStringList{url});
        QCOMPARE(uuidsOf(store->markedItems()), QStringList{marked});
        // One object per record, shared by its lists.
        QCOMPARE(store->markedItems()[0].get(), store->recentItems()[2].get());
        QCOMPARE(store->textItems()[1].get(), store->recentItems()[2].get());
        // The unknown row is not counted, so recents count 5.
        QCOMPARE(store->recentCount().get(), 5);
        QCOMPARE(store->markedCount().get(), 1);

        const ContentPtr styled = store->markedItems()[0];
        // Any nonzero marked column loads as marked, here 5.
        QVERIFY(styled->marked());
        QCOMPARE(styled->date(), 300.0);
        // The title reads as an empty string rather than as no title.
        QCOMPARE(styled->title(), std::optional<QString>(QString()));
        QCOMPARE(styled->pasteboardTypes(),
                 (QStringList{PasteboardTypes::RTF, PasteboardTypes::String}));
        // The pb_type and data columns are split at '|', and the order is kept.
        QCOMPARE(styled->dataPathArray(),
                 std::optional<QStringList>(
                     {QStringLiteral("/d/a.rtf"), QStringLiteral("/d/a 2.data")}));
        // A NULL app loads as no app, while the file row's empty app loads as empty text; the two
        // stay apart.
        QCOMPARE(styled->app(), std::nullopt);
        QCOMPARE(styled->keyword(), std::optional<QString>(QStringLiteral("styled")));
        QCOMPARE(store->fileItems()[0]->app(), std::optional<QString>(QString()));
        QCOMPARE(store->fileItems()[0]->dataPathArray(), std::nullopt);
        QCOMPARE(store->fileItems()[0]->keyword(), std::nullopt);
        // An empty pb_type splits into one empty type, while a NULL one gives no types at all.
        QCOMPARE(store->imageItems()[0]->pasteboardTypes(), QStringList{QString()});
        QCOMPARE(store->urlItems()[0]->pasteboardTypes(), QStringList());
    }

    void textColumnsKeepEveryCharacter()
    {
        StoreFixture fixture;
        auto store = fixture.makeStore();
        // Each text column starts with a byte order mark, and the keyword with two. Each must load
        // unchanged, with the marks still in it.
        const QString bom(QChar(0xFEFF));
        const QString uuid = newUuid();
        fixture.addRow(Row(uuid, 100)
                           .withPbType(bom + PasteboardTypes::String)
                           .withData(bom + QStringLiteral("/d/a.txt"))
                           .withApp(bom + QStringLiteral("org.example.Editor"))
                           .withKeyword(bom + bom + QStringLiteral("text")));
        StoreFixture::reload(*store);
        QCOMPARE(store->recentItems().size(), 1);
        const ContentPtr loaded = store->recentItems()[0];
        QCOMPARE(loaded->pasteboardTypes(), QStringList{bom + PasteboardTypes::String});
        QCOMPARE(loaded->dataPathArray(),
                 std::optional<QStringList>(QStringList{bom + QStringLiteral("/d/a.txt")}));
        QCOMPARE(loaded->app(), std::optional<QString>(bom + QStringLiteral("org.example.Editor")));
        QCOMPARE(loaded->keyword(), std::optional<QString>(bom + bom + QStringLiteral("text")));
    }

    void aLargeHistoryLoadsNewestFirst()
    {
        StoreFixture fixture;
        auto store = fixture.makeStore();
        QList<Row> rows;
        QStringList expected;
        // 7919 and 20000 share no factor, so (i * 7919) % 20000 + 1 takes every date from 1 to
        // 20000 once, in scrambled order. For example, i = 1 gives 7920 and i = 3 gives 3758.
        for (int i = 0; i < 20000; ++i) {
            // Written in no particular order of time, with a row of no known kind now and then.
            const double date = (i * 7919) % 20000 + 1;
            // Every 997th row gets type 9, of no known kind; the other rows cycle through the four
            // known kinds, 0 to 3.
            rows.append(Row(newUuid(), date).withType(i % 997 == 0 ? 9 : i % 4));
        }
        std::vector<std::pair<double, QString>> known;
        for (const Row& row : rows) {
            if (row.type <= 3) {
                known.emplace_back(row.date, row.uuid);
            }
        }
        // The known rows sorted by date, newest first, give the expected order; the dates are
        // distinct, so the uuid never decides.
        std::sort(known.begin(), known.end(), std::greater<>());
        for (const auto& [date, uuid] : known) {
            expected.append(uuid);
        }
        fixture.addRows(rows);

        StoreFixture::reload(*store);
        QCOMPARE(uuidsOf(store->recentItems()), expected);
        // The per-kind lists together hold exactly the known rows, and each is sorted newest first
        // by itself.
        QCOMPARE(store->textItems().size() + store->fileItems().size() +
                     store->imageItems().size() + store->urlItems().size(),
                 expected.size());
        for (const ContentList* kind :
             {&store->textItems(), &store->fileItems(), &store->imageItems(), &store->urlItems()}) {
            QVERIFY(std::is_sorted(kind->cbegin(), kind->cend(), [](const auto& a, const auto& b) {
                return a->date() > b->date();
            }));
        }
    }

    void theListObjectsStayTheSame()
    {
        StoreFixture fixture;
        auto store = fixture.makeStore();
        // Addresses of the lists before any reload, compared with the addresses after two reloads.
        const ContentList* recent = &store->recentItems();
        const ContentList* marked = &store->markedItems();
        StoreFixture::reload(*store);
        QVERIFY(fixture.insert(*store, makeText(QStringLiteral("one"), 10)));
        StoreFixture::reload(*store);
        // Reloads refill the same list objects, so a pointer kept from before stays valid and sees
        // the new content.
        QCOMPARE(&store->recentItems(), recent);
        QCOMPARE(&store->markedItems(), marked);
        QCOMPARE(recent->size(), 1);
    }

    void insertPutsTheNewestFirstAndStoresTheRow()
    {
        StoreFixture fixture;
        auto store = fixture.makeStore();
        WidgetEnd widget(fixture.notifier, {QStringLiteral("insert")});
        StoreFixture::reload(*store);
        const ContentPtr first = makeText(QStringLiteral("first"), 10);
        const ContentPtr second = makeText(QStringLiteral("second"), 20);
        second->setApp(std::nullopt);
        // The second record has no app, two types and two paths, which the stored row must keep.
        second->setPasteboardTypes({PasteboardTypes::HTML, PasteboardTypes::String});
        second->setDataPathArray(
            QStringList{QStringLiteral("/d/x.html"), QStringLiteral("/d/x 2.data")});

        bool onMain = false;
        std::optional<bool> result;
        store->insertPbContent(first, [&](bool ok) {
            // Records whether the completion ran on the main thread.
            onMain = QThread::currentThread() == qApp->thread();
            result = ok;
        });
        QVERIFY(!result.has_value()); // the completion follows on the main queue
        QTRY_COMPARE(result, std::optional<bool>(true));
        QVERIFY(onMain);
        // fixture.insert inserts and waits for the result, unlike the direct call above.
        QVERIFY(fixture.insert(*store, second));

        QCOMPARE(uuidsOf(store->recentItems()), (QStringList{second->uuid(), first->uuid()}));
        QCOMPARE(uuidsOf(store->textItems()), (QStringList{second->uuid(), first->uuid()}));
        // The list holds the very object that was inserted, not a copy.
        QCOMPARE(store->recentItems()[0].get(), second.get());
        QVERIFY(store->markedItems().isEmpty());
        QCOMPARE(store->recentCount().get(), 2);
        // The reader may fold two quick signals into one read of the newest file.
        QTRY_COMPARE(fixture.notifier->posted().count(QStringLiteral("insert")), 2);
        // The last insert the widget read is the second one.
        QTRY_COMPARE(widget.lastInsertedUuid(), second->uuid());

        SQLite::Database db(fixture.dbPath.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement row(db, "SELECT * FROM pb_items WHERE uuid = ?");
        row.bind(1, second->uuid().toStdString());
        QVERIFY(row.executeStep());
        // The row keeps the date and an empty title that is not NULL, with type 0 for text. The
        // types and paths are joined with '|', the app is NULL and the record is unmarked.
        QCOMPARE(row.getColumn("date").getDouble(), 20.0);
        QCOMPARE(row.getColumn("title").getString(), std::string());
        QVERIFY(!row.getColumn("title").isNull());
        QCOMPARE(row.getColumn("type").getInt(), 0);
        QCOMPARE(row.getColumn("pb_type").getString(),
                 std::string("public.html|public.utf8-plain-text"));
        QCOMPARE(row.getColumn("data").getString(), std::string("/d/x.html|/d/x 2.data"));
        QVERIFY(row.getColumn("app").isNull());
        QCOMPARE(row.getColumn("marked").getInt(), 0);
        QCOMPARE(row.getColumn("keyword").getString(), std::string("second"));

        // A record captured while no application was active keeps the empty text.
        const ContentPtr third = makeText(QStringLiteral("third"), 30);
        third->setApp(QString());
        QVERIFY(fixture.insert(*store, third));
        // After a reload the third record, with its empty app, is newest; the second keeps its
        // NULL app.
        StoreFixture::reload(*store);
        QCOMPARE(store->recentItems()[0]->app(), std::optional<QString>(QString()));
        QCOMPARE(store->recentItems()[1]->app(), std::nullopt);
    }

    void insertRefusals_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::newRow("no uuid") << QStringLiteral("uuid");
        QTest::newRow("uuid already stored") << QStringLiteral("duplicate");
        QTest::newRow("no date") << QStringLiteral("date");
        QTest::newRow("no data") << QStringLiteral("data");
    }

    void insertRefusals()
    {
        QFETCH(QString, refusal);
        StoreFixture fixture;
        auto store = fixture.makeStore();
        const ContentPtr stored = makeText(QStringLiteral("stored"), 5);
        QVERIFY(fixture.insert(*store, stored));
        const QMap<QString, qint64> before = fixture.tableRows();

        ContentPtr content = makeText(QStringLiteral("refused"), 10);
        if (refusal == u"uuid") {
            // An empty uuid counts as no uuid.
            content->setUuid(QString());
        } else if (refusal == u"duplicate") {
            content->setUuid(stored->uuid());
        } else if (refusal == u"date") {
            // A date of 0 counts as no date.
            content->setDate(0);
        } else {
            content->setDataArray(std::nullopt);
        }
        fixture.notifier->clearPosted();
        CountLog counts(*store);
        std::optional<bool> result;
        store->insertPbContent(content, [&](bool ok) { result = ok; });
        QCOMPARE(result, std::optional<bool>(false)); // at once, on this thread
        // A short wait gives any stray notification or post time to arrive before the checks that
        // none came.
        QTest::qWait(50);
        QVERIFY(counts.names.isEmpty());
        QVERIFY(fixture.notifier->posted().isEmpty());
        QCOMPARE(uuidsOf(store->recentItems()), QStringList{stored->uuid()});
        // The table is unchanged, so a duplicate uuid did not replace the stored row.
        QCOMPARE(fixture.tableRows(), before);
    }

    // The statement fails: the counts are refreshed, but the widget hears of no record, and the
    // files written for it go, since no row will ever name them.
    void insertWithoutTableFailsAndRefreshesButAnnouncesNothing()
    {
        StoreFixture fixture;
        // Without pb_items the file is still made, with owner-only mode, and the insert statement
        // fails.
        auto store = fixture.makeStore(false);
        QVERIFY(QFile::exists(fixture.dbPath));
        QCOMPARE(fileMode(fixture.dbPath), 0600);
        CountLog counts(*store);
        std::optional<bool> result;
        const ContentPtr lost = makeText(QStringLiteral("lost"), 10, true);
        // The data file written for the record exists before the insert and must be gone after it
        // fails.
        const QString file = lost->dataPathArray()->first();
        QVERIFY(QFile::exists(file));
        store->insertPbContent(lost, [&](bool ok) { result = ok; });
        // Even a failing statement answers later, on the main queue, not at once.
        QVERIFY(!result.has_value());
        QTRY_COMPARE(result, std::optional<bool>(false));
        QCOMPARE(counts.names, kCountOrder);
        QVERIFY(store->recentItems().isEmpty());
        QVERIFY(!QFile::exists(file));
        // The wait lets a late insert message show up if one was sent.
        QTest::qWait(50);
        QCOMPARE(fixture.insertsHeard, 0);
        QCOMPARE(fixture.notifier->posted().count(QStringLiteral("insert")), 0);
    }

    // Without the table, or without any database at all, every statement fails.
    void failingStatements_data()
    {
        QTest::addColumn<bool>("openable");
        QTest::newRow("no table") << true;
        QTest::newRow("cannot be opened") << false;
    }

    void failingStatements()
    {
        QFETCH(bool, openable);
        StoreFixture fixture;
        if (!openable) {
            // The database path is a folder, which cannot be opened as a database file.
            fixture.dbPath = fixture.folder.filePath(QStringLiteral("a folder"));
            QVERIFY(QDir().mkpath(fixture.dbPath));
        }
        auto store = fixture.makeStore(false);
        WidgetEnd widget(fixture.notifier, {QStringLiteral("response.update.recent"),
                                            QStringLiteral("delete"), QStringLiteral("mark")});

        CountLog counts(*store);
        StoreFixture::reload(*store);
        // A reload with failing statements still refreshes every count and answers the widget with
        // an empty list.
        QCOMPARE(counts.names, kCountOrder);
        QVERIFY(store->recentItems().isEmpty());
        QTRY_VERIFY(widget.lastList(QStringLiteral("response.update.recent")).has_value());
        QVERIFY(StoreFixture::search(*store, QStringLiteral("a")).isEmpty());
        // The insert reports failure.
        QVERIFY(!fixture.insert(*store, makeText(QStringLiteral("x"), 10)));

        const ContentPtr record = makeText(QStringLiteral("y"), 11);
        (void)record->contentExtension(); // built before the mark, as a shown record's is
        bool deleted = false;
        store->deletePbContents({record}, [&] { deleted = true; });
        QTRY_VERIFY(deleted);
        // The flag is set in memory after the delete, so the mark meets a row that does not exist.
        record->setMarked(true);
        bool marked = false;
        store->updateFavorite({record}, [&] { marked = true; });
        QTRY_VERIFY(marked);
        QVERIFY(store->markedItems().isEmpty());
        // Nothing was deleted or stored, so "delete" and "mark" name nothing, and the record
        // shows the flag its row would have.
        QTRY_VERIFY(widget.lastList(QStringLiteral("delete")).has_value());
        QCOMPARE(uuidsOf(*widget.lastList(QStringLiteral("delete"))), QStringList());
        QTRY_VERIFY(widget.lastList(QStringLiteral("mark")).has_value());
        QCOMPARE(uuidsOf(*widget.lastList(QStringLiteral("mark"))), QStringList());
        // The failed mark sets the flag back to false in both the record and its summary.
        QCOMPARE(record->contentExtension()->marked, false);
        QCOMPARE(record->marked(), false);
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        // A quote in the search text is matched as a plain character.
        QTest::newRow("quote") << QStringLiteral("'s") << QStringList{QStringLiteral("it's here")};
        // "a_b" finds "a_b" and "axb" but not "ab", which has no character between a and b.
        QTest::newRow("underscore matches any one character")
            << QStringLiteral("a_b") << QStringList{QStringLiteral("a_b"), QStringLiteral("axb")};
        // "1%e" finds "100% sure": the 1, then any run ("00% sur"), then e.
        QTest::newRow("percent matches any run")
            << QStringLiteral("1%e") << QStringList{QStringLiteral("100% sure")};
        // Only A to Z ignore case here: "AB" finds "ab", but "äpfel" does not find "Äpfel".
        QTest::newRow("ASCII letters ignore case")
            << QStringLiteral("AB") << QStringList{QStringLiteral("ab")};
        QTest::newRow("no match") << QStringLiteral("zzz") << QStringList{};
        QTest::newRow("other letters keep their case") << QStringLiteral("äpfel") << QStringList{};
        QTest::newRow("other letters in their own case")
            << QStringLiteral("Äpf") << QStringList{QStringLiteral("Äpfel")};
        // Hits come newest first, and the keywords' dates fall one by one in list order.
        QTest::newRow("one character, newest first")
            << QStringLiteral("e")
            << QStringList{QStringLiteral("it's here"), QStringLiteral("100% sure"),
                           QStringLiteral("Äpfel")};
        // The lone '_' matches any one character, so every keyword of one character or more is
        // found.
        QTest::newRow("a lone wildcard matches every keyword")
            << QStringLiteral("_")
            << QStringList{QStringLiteral("it's here"), QStringLiteral("a_b"),
                           QStringLiteral("axb"),       QStringLiteral("ab"),
                           QStringLiteral("100% sure"), QStringLiteral("Äpfel")};
        QTest::newRow("longer than every keyword")
            << QStringLiteral("it's here and more") << QStringList{};
    }

    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        StoreFixture fixture;
        auto store = fixture.makeStore();
        const QStringList keywords = {QStringLiteral("it's here"), QStringLiteral("a_b"),
                                      QStringLiteral("axb"),       QStringLiteral("ab"),
                                      QStringLiteral("100% sure"), QStringLiteral("Äpfel")};
        // Each keyword gets a date one below the one before, so list order is newest first.
        double date = 100;
        for (const QString& keyword : keywords) {
            QVERIFY(fixture.insert(*store, makeText(keyword, date--)));
        }
        // The count log starts after the inserts, so searching must notify no count.
        CountLog counts(*store);
        const ContentList results = StoreFixture::search(*store, text);
        QStringList words;
        for (const ContentPtr& result : results) {
            words.append(*result->keyword());
            QVERIFY(!store->recentItems().contains(result)); // new objects
        }
        QCOMPARE(words, found);
        QVERIFY(counts.names.isEmpty());
    }

    // Newest first whatever order the rows were written in, also in a file whose table has no
    // rowids, as another program may have made it.
    void searchOrdersByDate_data()
    {
        QTest::addColumn<QString>("table");
        // An empty table text stands for the template the store makes.
        QTest::newRow("template") << QString();
        QTest::newRow("without rowids")
            << QStringLiteral("CREATE TABLE pb_items (uuid TEXT PRIMARY KEY NOT NULL, date REAL, "
                              "title TEXT, type INTEGER, pb_type TEXT, data TEXT, app TEXT, "
                              "marked INTEGER, keyword TEXT) WITHOUT ROWID");
    }

    void searchOrdersByDate()
    {
        QFETCH(QString, table);
        StoreFixture fixture;
        if (table.isEmpty()) {
            fixture.makeStore().reset();
        } else {
            // The table without rowids is made on a new file; the store opened afterwards must
            // read and search it.
            SQLite::Database db(fixture.dbPath.toStdString(),
                                SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            db.exec(table.toStdString());
        }
        const QList<double> dates = {300, 100, 500, 200, 400};
        QList<Row> rows;
        // A QMap keeps its keys ascending, so its values are the uuids oldest first, and reversed
        // they are newest first.
        QMap<double, QString> newestLast;
        for (double date : dates) {
            const QString uuid = newUuid();
            rows.append(Row(uuid, date).withKeyword(QStringLiteral("found at %1").arg(date)));
            newestLast.insert(date, uuid);
        }
        // The newer row that does not match shows the order comes from the matching rows' dates
        // only.
        rows.append(Row(newUuid(), 600).withKeyword(QStringLiteral("other")));
        fixture.addRows(rows);
        auto store = fixture.makeStore();
        QStringList newestFirst = newestLast.values();
        std::reverse(newestFirst.begin(), newestFirst.end());
        QCOMPARE(uuidsOf(StoreFixture::search(*store, QStringLiteral("found"))), newestFirst);
    }

    // Hits read like the same rows reloaded, keep their fields after the store and the other
    // searches' results are gone, and go on any thread.
    void searchResultsOutliveTheirSearch()
    {
        StoreFixture fixture;
        auto store = fixture.makeStore();
        const QString folder = QStringLiteral("/d/");
        QList<Row> rows;
        for (int i = 0; i < 300; ++i) {
            const QString uuid = newUuid();
            // Dates fall from 1000, so the rows are newest first in loop order.
            Row row(uuid, 1000 - i);
            // The type cycles through the four known kinds, every third row is marked, and each
            // keyword holds a non-ASCII character and a check mark.
            row.withType(i % 4)
                .withMarked(i % 3 == 0)
                .withKeyword(QStringLiteral("found %1 \u00fc\u2713").arg(i));
            // Every fifth row names two files under /d/, the row after it a file elsewhere, and
            // the rest no data; every seventh row has no app.
            if (i % 5 == 0) {
                row.withData(folder + uuid + QStringLiteral(".txt|") + folder + uuid +
                             QStringLiteral(" 2.data"));
            } else if (i % 5 == 1) {
                row.withData(QStringLiteral("/elsewhere/a.bin"));
            }
            if (i % 7 == 0) {
                row.withApp(std::nullopt);
            }
            if (i == 10) {
                // Row 10's keyword becomes 40 KiB of 'k' followed by "found". It still matches,
                // and the whole long text must come back in the hit.
                row.withKeyword(QString(40 * 1024, QLatin1Char('k')) + QStringLiteral("found"));
            }
            rows.append(row);
        }
        rows.append(Row(newUuid(), 2000).withKeyword(QStringLiteral("other")));
        fixture.addRows(rows);
        // Every field a record reads, so a search hit can be compared with the reloaded record
        // field by field.
        const auto fields = [](const ContentPtr& content) {
            return QVariantList{content->uuid(),
                                content->type(),
                                content->date(),
                                QVariant::fromValue(content->title()),
                                content->pasteboardTypes(),
                                QVariant::fromValue(content->dataPathArray()),
                                QVariant::fromValue(content->app()),
                                content->marked(),
                                QVariant::fromValue(content->keyword())};
        };
        StoreFixture::reload(*store);
        QList<QVariantList> reloaded;
        for (const ContentPtr& content : store->recentItems()) {
            if (content->keyword().value_or(QString()).contains(QLatin1String("found"))) {
                reloaded.append(fields(content));
            }
        }
        // Only the 300 matching rows are kept; the "other" row is left out.
        QCOMPARE(reloaded.size(), 300);

        ContentList earlier = StoreFixture::search(*store, QStringLiteral("f"));
        ContentList results = StoreFixture::search(*store, QStringLiteral("found"));
        ContentList later = StoreFixture::search(*store, QStringLiteral("\u2713"));
        QCOMPARE(earlier.size(), 300);
        // Row 10's long keyword has no check mark, so the third search finds one fewer.
        QCOMPARE(later.size(), 299);
        // The store goes, the first search's hits are dropped here and the third's on another
        // thread, all before the middle search's hits are read.
        store.reset();
        earlier.clear();
        std::thread([&later] { later.clear(); }).join();
        QList<QVariantList> found;
        for (const ContentPtr& content : results) {
            found.append(fields(content));
        }
        // The hits read exactly like the reloaded records, in the same order.
        QCOMPARE(found, reloaded);
    }

    // The quit comes while a search per keystroke is still on its way (and a reload): the
    // close neither waits for them to read the history through nor lets them answer later.
    void aCloseEndsTheReadsOnTheirWay()
    {
        StoreFixture fixture;
        // The store is made once to create the file, so the rows can be added before the store
        // under test opens it.
        fixture.makeStore().reset();
        QList<Row> rows;
        for (int i = 0; i < 20000; ++i) {
            rows.append(Row(newUuid(), i).withKeyword(QStringLiteral("report %1").arg(i)));
        }
        fixture.addRows(rows);
        auto store = fixture.makeStore();
        StoreFixture::reload(*store);
        QCOMPARE(store->recentItems().size(), 20000);
        int answered = 0;
        const QString typed = QStringLiteral("report");
        // One search per keystroke, "r" through "report", six in all, each matching every row.
        for (qsizetype length = 1; length <= typed.size(); ++length) {
            store->searchPbItems(typed.left(length), [&](const ContentList&) { ++answered; });
        }
        // A reload joins the searches, so the close has seven reads on their way.
        store->fetchAllItemsWithBlock([&] { ++answered; });
        store->close();
        // Whatever the reads handed to the main thread before they were joined arrives now.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(answered, 0);
        // The earlier reload's lists stay as they were, since the reload asked for here never
        // answered.
        QCOMPARE(store->recentItems().size(), 20000);
    }

    void deleteRemovesEntriesRowsAndFiles()
    {
        StoreFixture fixture;
        auto store = fixture.makeStore();
        WidgetEnd widget(fixture.notifier, {QStringLiteral("delete")});
        const ContentPtr keep = makeText(QStringLiteral("keep"), 10, true);
        const ContentPtr gone = makeText(QStringLiteral("gone"), 20, true);
        QVERIFY(fixture.insert(*store, keep));
        QVERIFY(fixture.insert(*store, gone));
        // The record is marked first, so the delete must also take it out of Marked.
        gone->setMarked(true);
        bool marked = false;
        store->updateFavorite({gone}, [&] { marked = true; });
        QTRY_VERIFY(marked);
        QCOMPARE(store->markedItems().size(), 1);

        CountLog counts(*store);
        bool done = false;
        store->deletePbContents({gone}, [&] { done = true; });
        // The completion does not run inside the call; it follows on a later turn.
        QVERIFY(!done);
        QTRY_VERIFY(done);
        // A delete refreshes every count in the expected order.
        QCOMPARE(counts.names, kCountOrder);
        QCOMPARE(uuidsOf(store->recentItems()), QStringList{keep->uuid()});
        QVERIFY(store->markedItems().isEmpty());
        QCOMPARE(uuidsOf(store->textItems()), QStringList{keep->uuid()});
        QCOMPARE(fixture.tableRows().keys(), QStringList{keep->uuid()});
        // The files go after the completion, so their removal is polled; the kept record's file
        // stays.
        QTRY_VERIFY(!QFile::exists(gone->dataPathArray()->first()));
        QVERIFY(QFile::exists(keep->dataPathArray()->first()));
        QTRY_VERIFY(widget.lastList(QStringLiteral("delete")).has_value());
        // The widget hears a delete that names the deleted record only.
        QCOMPARE(uuidsOf(*widget.lastList(QStringLiteral("delete"))), QStringList{gone->uuid()});
    }

    // Statements that fail for some records only (a trigger of the file refuses them): the
    // widget hears of the records that were stored, marked or deleted, and of no other.
    void onlyWhatHappenedIsAnnounced()
    {
        StoreFixture fixture;
        auto store = fixture.makeStore();
        WidgetEnd widget(fixture.notifier, {QStringLiteral("insert"), QStringLiteral("delete"),
                                            QStringLiteral("mark")});
        {
            SQLite::Database db(fixture.dbPath.toStdString(), SQLite::OPEN_READWRITE);
            // The triggers abort an insert whose keyword is "refused", and a delete or mark of a
            // row whose keyword is "stuck". Single statements fail while the rest succeed.
            db.exec("CREATE TRIGGER refuse_insert BEFORE INSERT ON pb_items "
                    "WHEN new.keyword = 'refused' BEGIN SELECT RAISE(ABORT, 'refused'); END");
            db.exec("CREATE TRIGGER refuse_delete BEFORE DELETE ON pb_items "
                    "WHEN old.keyword = 'stuck' BEGIN SELECT RAISE(ABORT, 'stuck'); END");
            db.exec("CREATE TRIGGER refuse_mark BEFORE UPDATE OF marked ON pb_items "
                    "WHEN old.keyword = 'stuck' BEGIN SELECT RAISE(ABORT, 'stuck'); END");
        }
        const ContentPtr refused = makeText(QStringLiteral("refused"), 10, true);
        const ContentPtr stuck = makeText(QStringLiteral("stuck"), 20, true);
        const ContentPtr gone = makeText(QStringLiteral("gone"), 30, true);
        QVERIFY(!fixture.insert(*store, refused));
        // The refused record's data file is removed, since no row names it.
        QVERIFY(!QFile::exists(refused->dataPathArray()->first()));
        // One message file per name: each insert is read before the next overwrites it.
        QVERIFY(fixture.insert(*store, stuck));
        QTRY_COMPARE(widget.count(QStringLiteral("insert")), 1);
        QCOMPARE(widget.lastInsertedUuid(), stuck->uuid());
        QVERIFY(fixture.insert(*store, gone));
        QTRY_COMPARE(widget.count(QStringLiteral("insert")), 2);
        QCOMPARE(widget.lastInsertedUuid(), gone->uuid());
        // Two inserts were posted; the refused one was not.
        QCOMPARE(fixture.notifier->posted().count(QStringLiteral("insert")), 2);

        // The mark of `stuck` is not stored: it stays unmarked, in memory too.
        bool marked = false;
        for (const ContentPtr& content : {stuck, gone}) {
            (void)content->contentExtension(); // built before the mark, as a shown record's is
            content->setMarked(true);
        }
        store->updateFavorite({stuck, gone}, [&] { marked = true; });
        QTRY_VERIFY(marked);
        QTRY_VERIFY(widget.lastList(QStringLiteral("mark")).has_value());
        // The mark message names only the record whose row was updated, and it shows that record
        // marked.
        QCOMPARE(uuidsOf(*widget.lastList(QStringLiteral("mark"))), QStringList{gone->uuid()});
        QVERIFY(widget.lastList(QStringLiteral("mark"))->first()->marked);
        QCOMPARE(uuidsOf(store->markedItems()), QStringList{gone->uuid()});
        QCOMPARE(store->markedCount().get(), 1);
        // tableRows maps each uuid to its marked column: 0 for the stuck row and 1 for the other.
        QCOMPARE(fixture.tableRows().value(stuck->uuid()), 0);
        QCOMPARE(fixture.tableRows().value(gone->uuid()), 1);
        QVERIFY(!stuck->marked());
        QVERIFY(!stuck->contentExtension()->marked);

        bool done = false;
        store->deletePbContents({stuck, gone}, [&] { done = true; });
        QTRY_VERIFY(done);
        QTRY_VERIFY(widget.lastList(QStringLiteral("delete")).has_value());
        // Only the deleted record is announced and leaves the lists, and only its file goes; the
        // stuck one keeps its row, its entry and its file.
        QCOMPARE(uuidsOf(*widget.lastList(QStringLiteral("delete"))), QStringList{gone->uuid()});
        QCOMPARE(uuidsOf(store->recentItems()), QStringList{stuck->uuid()});
        QTRY_VERIFY(!QFile::exists(gone->dataPathArray()->first()));
        QVERIFY(QFile::exists(stuck->dataPathArray()->first()));
    }

    // The rows of one delete go under one commit; a trigger that rolls the whole transaction
    // back undoes the rows deleted before it, and those stay listed and on disk.
    void aRolledBackDeleteAnnouncesOnlyTheRowsThatWent()
    {
        StoreFixture fixture;
        auto store = fixture.makeStore();
        WidgetEnd widget(fixture.notifier, {QStringLiteral("delete")});
        {
            SQLite::Database db(fixture.dbPath.toStdString(), SQLite::OPEN_READWRITE);
            // RAISE(ROLLBACK) ends the whole transaction, not just the statement, so deletes made
            // earlier in that transaction are undone.
            db.exec("CREATE TRIGGER roll_back BEFORE DELETE ON pb_items "
                    "WHEN old.keyword = 'stuck' BEGIN SELECT RAISE(ROLLBACK, 'stuck'); END");
        }
        const ContentPtr before = makeText(QStringLiteral("before"), 10, true);
        const ContentPtr stuck = makeText(QStringLiteral("stuck"), 20, true);
        const ContentPtr after = makeText(QStringLiteral("after"), 30, true);
        for (const ContentPtr& content : {before, stuck, after}) {
            QVERIFY(fixture.insert(*store, content));
        }
        bool done = false;
        // The three are deleted in this order: before, stuck, after.
        store->deletePbContents({before, stuck, after}, [&] { done = true; });
        QTRY_VERIFY(done);
        QTRY_VERIFY(widget.lastList(QStringLiteral("delete")).has_value());
        // "after" is the only row gone and the only one announced; "before" is back in the table,
        // in the list and on disk.
        QCOMPARE(uuidsOf(*widget.lastList(QStringLiteral("delete"))), QStringList{after->uuid()});
        QCOMPARE(fixture.tableRows().size(), 2);
        QVERIFY(fixture.tableRows().contains(before->uuid()));
        QVERIFY(fixture.tableRows().contains(stuck->uuid()));
        // Both remaining records stay in the list, newest first.
        QCOMPARE(uuidsOf(store->recentItems()), (QStringList{stuck->uuid(), before->uuid()}));
        QTRY_VERIFY(!QFile::exists(after->dataPathArray()->first()));
        QVERIFY(QFile::exists(before->dataPathArray()->first()));
    }

    // Once its files are written, a stored record holds no copy of its data: it answers
    // from the files.
    void aStoredRecordReadsItsDataBack()
    {
        StoreFixture fixture;
        auto store = fixture.makeStore();
        const ContentPtr record = makeText(QStringLiteral("in memory"), 10, true);
        QVERIFY(fixture.insert(*store, record));
        QFile file(record->dataPathArray()->first());
        // The file is overwritten behind the record's back; the record then answering with the new
        // bytes shows it keeps no copy of its own.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("on disk");
        file.close();
        QCOMPARE(record->dataArray(), std::optional<QList<QByteArray>>({"on disk"}));
        // A record without files of its own keeps what it has.
        const ContentPtr unsaved = makeText(QStringLiteral("unsaved"), 20);
        QVERIFY(fixture.insert(*store, unsaved));
        QCOMPARE(unsaved->dataArray(), std::optional<QList<QByteArray>>({"unsaved"}));
    }

    // Search results are objects of their own: deleting one takes the same record out of the
    // lists, which must never show a record whose row and files are gone.
    void deletingASearchResultTakesTheListEntryOut()
    {
        StoreFixture fixture;
        auto store = fixture.makeStore();
        WidgetEnd widget(fixture.notifier, {QStringLiteral("delete")});
        const ContentPtr record = makeText(QStringLiteral("found"), 10, true);
        const ContentPtr other = makeText(QStringLiteral("other"), 20, true);
        QVERIFY(fixture.insert(*store, record));
        QVERIFY(fixture.insert(*store, other));
        const ContentList results = StoreFixture::search(*store, QStringLiteral("found"));
        QCOMPARE(results.size(), 1);
        // The hit is an object apart from the list's record, though it has the same uuid.
        QVERIFY(results[0].get() != record.get());

        bool done = false;
        store->deletePbContents(results, [&] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(fixture.tableRows().keys(), QStringList{other->uuid()});
        // The record's files go, though the delete was given only the search hit.
        QTRY_VERIFY(!QFile::exists(record->dataPathArray()->first()));
        QCOMPARE(uuidsOf(store->recentItems()), QStringList{other->uuid()});
        QCOMPARE(uuidsOf(store->textItems()), QStringList{other->uuid()});
        // The counts follow the lists: one recent record and one text record are left.
        QCOMPARE(store->recentCount().get(), 1);
        QCOMPARE(store->textCount().get(), 1);
        QTRY_VERIFY(widget.lastList(QStringLiteral("delete")).has_value());
        QCOMPARE(uuidsOf(*widget.lastList(QStringLiteral("delete"))), QStringList{record->uuid()});
    }

    // Clearing a large history: the lists empty at once, the window keeps turning while the
    // data files go, and a copy made meanwhile keeps its own.
    void aLargeClearKeepsTheWindowTurningWhileItsFilesGo()
    {
        constexpr int kRecords = 20000;
        StoreFixture fixture;
        auto store = fixture.makeStore();
        const QString folder = DataManager::sharedManager().savePath();
        // Files of the other tests' records stay.
        const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        QList<Row> rows;
        rows.reserve(kRecords);
        QStringList paths;
        for (int i = 0; i < kRecords; ++i) {
            // Fixed-format uuids with an eight-digit zero-padded index, for example
            // 00000042-4000-8000-CLEARED, so each is distinct and names its own file.
            const QString uuid = QStringLiteral("%1-4000-8000-CLEARED").arg(i, 8, 10, QChar(u'0'));
            paths.append(folder + u'/' + uuid + QStringLiteral(".txt"));
            QVERIFY(writeSmallFile(paths.last()));
            rows.append(Row(uuid, 1000 + i).withData(paths.last()).withKeyword("copied"));
        }
        fixture.addRows(rows);
        bool loaded = false;
        store->fetchAllItemsWithBlock([&] { loaded = true; });
        // Loading 20000 rows may take a while, hence the minute.
        QTRY_VERIFY_WITH_TIMEOUT(loaded, 60000);
        QCOMPARE(store->recentItems().size(), kRecords);
        // Earlier posts are cleared, so the notifier's list holds only what the clear and the copy
        // send.
        fixture.notifier->clearPosted();

        // Turns of the main thread's event loop after the lists let go of the records and
        // before their files are gone (the newest and the oldest record's stand for them all,
        // whatever the order they go in: a look at one file does not hold the removal up).
        const auto filesLeft = [&] {
            return QFile::exists(paths.first()) || QFile::exists(paths.last());
        };
        bool cleared = false;
        int turnsWhileFilesGo = 0;
        QTimer turn;
        // A zero-interval timer fires once per turn of the event loop. Each turn counted after the
        // completion while files remain shows the main thread kept running during the removal.
        turn.setInterval(0);
        connect(&turn, &QTimer::timeout, [&] {
            if (cleared && filesLeft()) {
                ++turnsWhileFilesGo;
            }
        });
        turn.start();
        CountLog counts(*store);
        // A copy of the recent list is passed, because the store empties the list it came from.
        store->deletePbContents(ContentList(store->recentItems()), [&] {
            // By the time the completion runs, the lists are already empty.
            QVERIFY(store->recentItems().isEmpty());
            cleared = true;
        });
        // The insert is made while the files go, and its own file must survive the removal.
        const ContentPtr copied = makeText(QStringLiteral("copied meanwhile"), 5000, true);
        std::optional<bool> inserted;
        store->insertPbContent(copied, [&](bool ok) { inserted = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(cleared, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(inserted, std::optional<bool>(true), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!filesLeft(), 60000);
        turn.stop();
        // At least one turn ran between the completion and the removal of the last file.
        QVERIFY(turnsWhileFilesGo > 0);

        const auto entries = [&] {
            QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
            names.sort();
            return names;
        };
        QStringList expected = before;
        // The folder must end with the files from before, plus the copy's one file.
        expected.append(QFileInfo(copied->dataPathArray()->first()).fileName());
        expected.sort();
        QTRY_COMPARE(entries(), expected);
        QCOMPARE(uuidsOf(store->recentItems()), QStringList{copied->uuid()});
        // The last recent count notified is 1, for the copy.
        QCOMPARE(counts.values.value(QStringLiteral("recent")), 1);
        QCOMPARE(fixture.tableRows().keys(), QStringList{copied->uuid()});
        // The panel is told of the clear, then of the copy (the reload's answer may come too).
        const auto told = [&] {
            QStringList names = fixture.notifier->posted();
            names.removeIf(
                [](const QString& name) { return name != u"delete" && name != u"insert"; });
            return names;
        };
        QTRY_COMPARE_WITH_TIMEOUT(told(), (QStringList{"delete", "insert"}), 60000);
    }

    // A quit right after a delete: the files are gone before the store or the process is.
    void filesOfADeleteGoBeforeTheQuit_data()
    {
        QTest::addColumn<bool>("storeDestroyed"); // else the quit's own wait
        QTest::newRow("the quit waits for them") << false;
        QTest::newRow("the store ends") << true;
    }

    void filesOfADeleteGoBeforeTheQuit()
    {
        QFETCH(bool, storeDestroyed);
        StoreFixture fixture;
        auto store = fixture.makeStore();
        ContentList records;
        for (int i = 0; i < 50; ++i) {
            records.append(makeText(QStringLiteral("record %1").arg(i), 10 + i, true));
            QVERIFY(fixture.insert(*store, records.last()));
        }
        bool done = false;
        store->deletePbContents(records, [&] { done = true; });
        QTRY_VERIFY(done);
        // Either dropping the store or calling finishRemovingFiles must wait for the pending
        // removals, since the files are checked right after without polling.
        if (storeDestroyed) {
            store.reset();
        } else {
            store->finishRemovingFiles();
        }
        for (const ContentPtr& record : records) {
            QVERIFY(!QFile::exists(record->dataPathArray()->first()));
        }
    }

    void emptyDeleteAndMark_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("delete") << QStringLiteral("delete");
        QTest::newRow("mark") << QStringLiteral("mark");
    }

    void emptyDeleteAndMark()
    {
        QFETCH(QString, operation);
        StoreFixture fixture;
        auto store = fixture.makeStore();
        WidgetEnd widget(fixture.notifier, {operation});
        CountLog counts(*store);
        bool done = false;
        if (operation == u"delete") {
            store->deletePbContents({}, [&] { done = true; });
        } else {
            store->updateFavorite({}, [&] { done = true; });
        }
        QTRY_VERIFY(done);
        // An empty delete or mark still refreshes every count and posts an empty list under its
        // message name.
        QCOMPARE(counts.names, kCountOrder);
        QTRY_VERIFY(widget.lastList(operation).has_value());
        QVERIFY(widget.lastList(operation)->isEmpty());
    }

    void marking()
    {
        StoreFixture fixture;
        auto store = fixture.makeStore();
        WidgetEnd widget(fixture.notifier, {QStringLiteral("mark")});
        const ContentPtr older = makeText(QStringLiteral("older"), 10);
        const ContentPtr newer = makeText(QStringLiteral("newer"), 20);
        QVERIFY(fixture.insert(*store, older));
        QVERIFY(fixture.insert(*store, newer));
        // Sets the flag on each record, stores the flags, and waits for the completion.
        const auto mark = [&](const ContentList& contents, bool flag) {
            for (const ContentPtr& content : contents) {
                content->setMarked(flag);
            }
            bool done = false;
            store->updateFavorite(contents, [&] { done = true; });
            QTRY_VERIFY(done);
        };

        mark({newer}, true);
        // Marking puts a record first in Marked, whatever its date.
        mark({older}, true); // marked later: put first
        QCOMPARE(uuidsOf(store->markedItems()), (QStringList{older->uuid(), newer->uuid()}));
        mark({newer}, true); // already held: stays where it is
        QCOMPARE(uuidsOf(store->markedItems()), (QStringList{older->uuid(), newer->uuid()}));
        QCOMPARE(store->markedCount().get(), 2);
        // The table holds the mark, and the record's summary shows it too.
        QCOMPARE(fixture.tableRows().value(older->uuid()), 1);
        QVERIFY(newer->contentExtension()->marked);
        QTRY_VERIFY(widget.lastList(QStringLiteral("mark")).has_value());

        // Unmarking a search result stores the flag but leaves the list entry until a reload.
        const ContentList results = StoreFixture::search(*store, QStringLiteral("older"));
        QCOMPARE(results.size(), 1);
        mark(results, false);
        QCOMPARE(fixture.tableRows().value(older->uuid()), 0);
        QCOMPARE(uuidsOf(store->markedItems()), (QStringList{older->uuid(), newer->uuid()}));
        // The widget hears the unmark under the hit's uuid, with the flag cleared.
        QTRY_VERIFY(!widget.lastList(QStringLiteral("mark"))->first()->marked);
        QCOMPARE(uuidsOf(*widget.lastList(QStringLiteral("mark"))), QStringList{older->uuid()});
        StoreFixture::reload(*store);
        // A reload reads the flags from the table, so the unmarked record leaves Marked.
        QCOMPARE(uuidsOf(store->markedItems()), QStringList{newer->uuid()});

        // Unmarking the list's own object takes it out of Marked at once.
        mark({store->markedItems()[0]}, false);
        QVERIFY(store->markedItems().isEmpty());
        QCOMPARE(store->markedCount().get(), 0);
    }

    // Changes made one right after the other, each call waiting only for its statement: the
    // widget hears them in the order the statements ran, so its lists end as the store's.
    void thePanelHearsChangesInStatementOrder_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("insert, delete") << QStringList{"insert", "delete"};
        QTest::newRow("insert, mark") << QStringList{"insert", "mark"};
        QTest::newRow("insert, mark, delete") << QStringList{"insert", "mark", "delete"};
        QTest::newRow("mark, delete") << QStringList{"mark", "delete"};
        QTest::newRow("mark, unmark") << QStringList{"mark", "unmark"};
        QTest::newRow("insert, reload, delete") << QStringList{"insert", "reload", "delete"};
        QTest::newRow("mark, reload, unmark") << QStringList{"mark", "reload", "unmark"};
    }

    void thePanelHearsChangesInStatementOrder()
    {
        QFETCH(QStringList, steps);
        const QString kRecent = QStringLiteral("response.update.recent");
        const QString kMarked = QStringLiteral("response.update.marked");
        StoreFixture fixture;
        auto store = fixture.makeStore();
        QList<Row> rows;
        for (int i = 0; i < 8; ++i) {
            rows.append(Row(newUuid(), double(i + 1)).withKeyword(QStringLiteral("seeded")));
        }
        fixture.addRows(rows);
        WidgetEnd widget(fixture.notifier, {kRecent, kMarked, QStringLiteral("insert"),
                                            QStringLiteral("delete"), QStringLiteral("mark")});
        StoreFixture::reload(*store);
        // Asking for the marked list makes both lists known to the replay before the changes
        // start.
        widget.send(ChannelPayload(QString()), QStringLiteral("request.update.marked"));
        QTRY_VERIFY(PanelLists(widget).recent && PanelLists(widget).marked);
        const QStringList seeded = uuidsOf(store->recentItems());

        for (int round = 0; round < 5; ++round) {
            // Another seeded record each round, as the lists now show it.
            ContentPtr record =
                store->recentItems()[uuidsOf(store->recentItems()).indexOf(seeded[round])];
            QMap<QString, qsizetype> heard;
            int reloads = 0;
            int completed = 0;
            int expected = 0;
            for (const QString& step : steps) {
                // The message each step causes: a reload answers with the recent list, and an
                // unmark comes as a mark message.
                const QString identifier = step == u"reload"   ? kRecent
                                           : step == u"unmark" ? QStringLiteral("mark")
                                                               : step;
                // The message's count before the step; afterwards the widget must have read at
                // least one more of that name.
                heard.insert(identifier, widget.count(identifier));
                ++expected;
                if (step == u"insert") {
                    // A fresh record with a date above every earlier one, so it lands first; later
                    // steps of the round act on it.
                    record = makeText(QStringLiteral("fresh"), 1000.0 + round);
                    store->insertPbContent(record, [&](bool) { ++completed; });
                } else if (step == u"delete") {
                    store->deletePbContents({record}, [&] { ++completed; });
                } else if (step == u"reload") {
                    ++reloads;
                    store->fetchAllItemsWithBlock([&] { ++completed; });
                } else {
                    // A mark step sets the flag and an unmark step clears it, and both store it
                    // the same way.
                    record->setMarked(step == u"mark");
                    store->updateFavorite({record}, [&] { ++completed; });
                }
            }
            QTRY_COMPARE(completed, expected);
            // Messages of one name may be read as one; each name is read at least once.
            for (auto it = heard.cbegin(); it != heard.cend(); ++it) {
                QTRY_VERIFY2(widget.count(it.key()) > it.value(), qPrintable(it.key()));
            }
            // The widget's lists, rebuilt from its messages in order, end equal to the store's.
            QTRY_COMPARE(PanelLists(widget).recent.value_or(QStringList()),
                         uuidsOf(store->recentItems()));
            QTRY_COMPARE(PanelLists(widget).marked.value_or(QStringList()),
                         uuidsOf(store->markedItems()));
        }
        QVERIFY(store->recentItems().size() <= 20); // the recent response holds them all
    }

    void anInsertAfterAReloadLandsOnTopOfIt()
    {
        StoreFixture fixture;
        auto store = fixture.makeStore();
        for (int i = 0; i < 200; ++i) {
            fixture.addRow(Row(newUuid(), double(i + 1)).withKeyword(QStringLiteral("old")));
        }
        bool reloaded = false;
        // The insert is made while the reload is still on its way; it must end on top of the
        // reloaded list once, neither lost nor doubled.
        store->fetchAllItemsWithBlock([&] { reloaded = true; });
        const ContentPtr fresh = makeText(QStringLiteral("fresh"), 1000);
        std::optional<bool> inserted;
        store->insertPbContent(fresh, [&](bool ok) { inserted = ok; });
        QTRY_VERIFY(reloaded && inserted.has_value());
        QVERIFY(*inserted);
        QCOMPARE(store->recentItems().size(), 201);
        QCOMPARE(store->recentItems()[0]->uuid(), fresh->uuid());
        QCOMPARE(uuidsOf(store->recentItems()).count(fresh->uuid()), 1);
        QCOMPARE(store->recentCount().get(), 201);
    }

    // The start begins the first reload before the store exists; the store takes it over: the
    // lists are the file's, a reload asked for meanwhile is answered by it, and an insert made
    // at once lands on top, also for the panel. A missing file is made from the template.
    void aFirstReloadBegunBeforeTheStore_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("no file yet") << 0;
        QTest::newRow("a history") << 300;
    }

    void aFirstReloadBegunBeforeTheStore()
    {
        QFETCH(int, rows);
        StoreFixture fixture;
        // The file sits in the data folder, and any earlier one is removed, so the "no file yet"
        // case starts without a file.
        fixture.dbPath = Paths::dataFolder() + QStringLiteral("/db.sqlite3");
        QFile::remove(fixture.dbPath);
        if (rows > 0) {
            fixture.makeStore().reset();
            QList<Row> seeded;
            for (int i = 0; i < rows; ++i) {
                seeded.append(Row(newUuid(), double(i + 1)).withKeyword(QStringLiteral("old")));
            }
            fixture.addRows(seeded);
        }
        WidgetEnd widget(fixture.notifier,
                         {QStringLiteral("response.update.recent"), QStringLiteral("insert")});

        // The first reload begins before the store exists and is handed to it as it is made.
        const std::shared_ptr<FirstReload> first = DBManager::beginFirstReload();
        auto store = fixture.makeStore(true, first);
        const ContentPtr fresh = makeText(QStringLiteral("fresh"), 100000);
        std::optional<bool> inserted;
        store->insertPbContent(fresh, [&](bool ok) { inserted = ok; });
        int reloaded = 0;
        // This reload is answered by the first one, not by a read of its own.
        store->fetchAllItemsWithBlock([&] { ++reloaded; });
        QTRY_VERIFY(inserted.has_value() && reloaded == 1 &&
                    widget.count(QStringLiteral("insert")) == 1);
        QVERIFY(*inserted);

        const QStringList recent = uuidsOf(store->recentItems());
        QCOMPARE(recent.size(), rows + 1);
        QCOMPARE(recent.first(), fresh->uuid());
        QCOMPARE(recent.count(fresh->uuid()), 1);
        QCOMPARE(store->recentCount().get(), rows + 1);
        // The table holds the seeded rows plus the insert.
        QCOMPARE(fixture.tableRows().size(), rows + 1);
        // The panel hears the list over the channel, after the reload's completion has run.
        QTRY_VERIFY(PanelLists(widget).recent.has_value());
        const PanelLists panel(widget);
        QCOMPARE(panel.recent->first(), fresh->uuid());

        // Later reloads read the file again.
        fixture.addRow(Row(newUuid(), 200000).withKeyword(QStringLiteral("added")));
        StoreFixture::reload(*store);
        QCOMPARE(store->recentItems().size(), rows + 2);
        // The first reload's completion ran once only, and the later reload read the added row.
        QCOMPARE(reloaded, 1);
    }

    // Inserts, deletes and marks made before, while and after a reload reads the table: each
    // lands in the lists once, on top of the reload's result, as the table says.
    void changesDuringAReload_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("insert") << QStringLiteral("insert");
        QTest::newRow("delete") << QStringLiteral("delete");
        QTest::newRow("mark") << QStringLiteral("mark");
    }

    void changesDuringAReload()
    {
        QFETCH(QString, change);
        StoreFixture fixture;
        auto store = fixture.makeStore();
        QList<Row> rows;
        for (int i = 0; i < 20000; ++i) {
            rows.append(Row(newUuid(), double(i + 1)).withKeyword(QStringLiteral("old")));
        }
        fixture.addRows(rows);
        StoreFixture::reload(*store);

        bool reloaded = false;
        store->fetchAllItemsWithBlock([&] { reloaded = true; });
        int made = 0;
        int completed = 0;
        // Changes go on until the reload has completed and at least five were made, one per
        // millisecond, so some come before, some during and some after the table is read.
        for (; !reloaded || made < 5; ++made) {
            if (change == QLatin1String("insert")) {
                store->insertPbContent(makeText(QStringLiteral("fresh"), 100000.0 + made),
                                       [&](bool ok) { completed += ok ? 1 : 0; });
            } else {
                // The oldest record the lists show now: objects of the reload that runs, or of
                // the one before it.
                const ContentPtr content =
                    store->recentItems()[store->recentItems().size() - 1 - made];
                if (change == QLatin1String("delete")) {
                    store->deletePbContents({content}, [&] { ++completed; });
                } else {
                    content->setMarked(true);
                    store->updateFavorite({content}, [&] { ++completed; });
                }
            }
            QTest::qWait(1);
        }
        QTRY_COMPARE(completed, made);

        const QMap<QString, qint64> table = fixture.tableRows();
        const ContentList& recent = store->recentItems();
        // The lists must match the table: the same size, no duplicates, each record's flag as its
        // row has it, and dates strictly falling.
        QCOMPARE(recent.size(), table.size());
        QCOMPARE(store->recentCount().get(), table.size());
        QSet<QString> seen;
        for (qsizetype i = 0; i < recent.size(); ++i) {
            QVERIFY(table.contains(recent[i]->uuid()));
            QVERIFY(!seen.contains(recent[i]->uuid()));
            seen.insert(recent[i]->uuid());
            QCOMPARE(recent[i]->marked(), table.value(recent[i]->uuid()) != 0);
            if (i > 0) {
                QVERIFY(recent[i - 1]->date() > recent[i]->date());
            }
        }
        const qsizetype markedRows =
            std::count_if(table.cbegin(), table.cend(), [](qint64 marked) { return marked != 0; });
        // Marked holds exactly the rows marked in the table.
        QCOMPARE(store->markedItems().size(), markedRows);
        QCOMPARE(store->markedCount().get(), markedRows);
        for (const ContentPtr& content : store->markedItems()) {
            QVERIFY(recent.contains(content)); // the very object the recent list shows
        }
        if (change == QLatin1String("insert")) {
            // The newest insert is on top, with date 100000 + made - 1, the last value made took
            // inside the loop.
            QCOMPARE(recent.first()->date(), 100000.0 + made - 1);
        }
    }

    // A burst of inserts (a copy of many items) keeps the file's log bounded: it is folded back
    // into the file and starts over.
    void theLogStaysBoundedThroughABurst()
    {
        StoreFixture fixture;
        auto store = fixture.makeStore();
        constexpr int kRecords = 3000; // a few pages each: a log of 40 MB if it were never folded
        int completed = 0;
        for (int i = 0; i < kRecords; ++i) {
            store->insertPbContent(makeText(QStringLiteral("record %1").arg(i), 10.0 + i),
                                   [&](bool ok) { completed += ok ? 1 : 0; });
        }
        QTRY_COMPARE(completed, kRecords);
        // A slow disk can hold a checkpoint while the burst runs; once the checkpoints have
        // caught up, the next commit starts the log over and shrinks its file.
        const QString logPath = fixture.dbPath + QStringLiteral("-wal");
        int extra = 0;
        const auto insertOneMore = [&] {
            ++extra;
            return fixture.insert(*store,
                                  makeText(QStringLiteral("after %1").arg(extra), 1e6 + extra));
        };
        // One more record is inserted per poll until the log file is under 8 MiB, which gives a
        // held checkpoint time to catch up.
        QTRY_VERIFY_WITH_TIMEOUT(insertOneMore() && QFileInfo(logPath).size() < 8 * 1024 * 1024,
                                 30000);
        // Every record of the burst, and every extra one, is in the table.
        QCOMPARE(fixture.tableRows().size(), kRecords + extra);
    }

    void aCompletedInsertIsInTheFile()
    {
        StoreFixture fixture;
        auto store = fixture.makeStore();
        const ContentPtr record = makeText(QStringLiteral("durable"), 10);
        QVERIFY(fixture.insert(*store, record));
        // Another connection sees the committed row while the store still holds the file.
        QVERIFY(fixture.tableRows().contains(record->uuid()));
    }
};

QUILLBOX_TEST_MAIN(TestDBManager)
#include "tst_dbmanager.moc"
