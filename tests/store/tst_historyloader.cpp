// The reload read in parts (ranges of rowids on connections of their own, merged by date) gives
// exactly what the one query by date over its index gives: the same records in the same order,
// ties in date included, every field, also for tables the parts cannot read in order.
#include "resources/Resources.h"
#include "store/HistoryDatabase.h"
#include "store/HistoryLists.h"
#include "store/HistoryLoader.h"
#include "store/HistoryStatements.h"
#include "store/PBContent.h"
#include "tests/common/TestMain.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <sqlite3.h>

#include <algorithm>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

// A row as the test writes it; the date is bound as its variant holds it (a number or a text).
struct TableRow {
    // Bound as NULL when empty, in which case SQLite assigns the next rowid itself.
    std::optional<qint64> rowid; // none: SQLite picks it
    // The constructor binds a QString as text, a qint64 as an integer and anything else as a
    // double, so one table can mix integer, real and text dates.
    QVariant date;
    qint64 type = PBContent::Text;
    std::optional<QString> title;
    // The defaults fill pb_type and app with values; a case calls reset() on either one to write
    // NULL instead.
    std::optional<QString> pbType = QStringLiteral("public.utf8-plain-text");
    std::optional<QString> data;
    std::optional<QString> app = QStringLiteral("org.example.Editor");
    qint64 marked = 0;
    std::optional<QString> keyword;
};
using Table = QList<TableRow>;

// Builds a row with every other field at its default and the keyword "row N" taken from the rowid,
// or "row -1" when SQLite picks the rowid. For example, row(12, 3.0) gets the keyword "row 12", so
// searches for "row" or for digits hit rows by their rowids.
TableRow row(std::optional<qint64> rowid, QVariant date)
{
    TableRow made;
    made.rowid = rowid;
    made.date = std::move(date);
    made.keyword = QStringLiteral("row %1").arg(rowid ? *rowid : -1);
    return made;
}

// Everything a record holds that a row gave it, as text, so a mismatch shows where it is.
QString fieldsOf(const ContentPtr& content)
{
    // Quotes a present value, so an empty string prints as "" and stays distinct from an absent
    // one, which prints as none.
    const auto text = [](const std::optional<QString>& value) {
        return value ? QLatin1Char('"') + *value + QLatin1Char('"') : QStringLiteral("none");
    };
    const std::optional<QStringList> paths = content->dataPathArray();
    // The date is printed with 17 significant digits, which is enough to tell apart any two
    // doubles, so a date that differs only in its last bit still shows as a mismatch.
    return QStringLiteral("%1 type=%2 date=%3 title=%4 types=%5 paths=%6 app=%7 marked=%8 "
                          "keyword=%9")
        .arg(content->uuid())
        .arg(content->type())
        .arg(content->date(), 0, 'g', 17)
        .arg(text(content->title()))
        .arg(content->pasteboardTypes().join(QLatin1Char(',')))
        .arg(paths ? paths->join(QLatin1Char(',')) : QStringLiteral("none"))
        .arg(text(content->app()))
        .arg(content->marked())
        .arg(text(content->keyword()));
}

// Keeps the list's order, so comparing two of these results compares the order as well as the
// records.
QStringList fieldsOf(const ContentList& contents)
{
    QStringList fields;
    for (const ContentPtr& content : contents) {
        fields.append(fieldsOf(content));
    }
    return fields;
}

// Every list, each entry by its fields.
QStringList fieldsOf(const HistoryLists& lists)
{
    QStringList fields;
    // The lists are walked in a fixed order, and each entry is prefixed with its list's name. A
    // record that lands in the wrong list, or is missing from one, therefore shows up in the
    // comparison.
    const std::pair<const char*, const ContentList*> named[] = {
        {"recent", &lists.recent}, {"marked", &lists.marked}, {"text", &lists.text},
        {"file", &lists.file},     {"image", &lists.image},   {"url", &lists.url}};
    for (const auto& [name, list] : named) {
        for (const QString& entry : fieldsOf(*list)) {
            fields.append(QLatin1String(name) + QLatin1Char(' ') + entry);
        }
    }
    return fields;
}

// Makes a copy of the template database inside a temporary folder, fills its pb_items table with
// the given rows, and can read it back either serially or in parts. QTemporaryDir removes the
// folder, and the file with it, when the object is destroyed.
class HistoryFileWithRows {
public:
    // A failing QVERIFY here returns from the constructor early, but the test has already been
    // marked as failed by then.
    explicit HistoryFileWithRows(const Table& rows)
    {
        path = folder.filePath(QStringLiteral("db.sqlite3"));
        QVERIFY(QFile::copy(Resources::templateDatabasePath(), path));
        // QFile::copy carries the source's permissions over to the copy, so the owner is given
        // write permission before the file is opened for writing.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
        // All the inserts run in one transaction. If commit() is never reached, the Transaction's
        // destructor rolls the transaction back.
        SQLite::Transaction transaction(db);
        SQLite::Statement insert(db, "INSERT INTO pb_items (rowid, uuid, date, title, type, "
                                     "pb_type, data, app, marked, keyword) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        const auto bind = [&](int index, const std::optional<QString>& value) {
            if (value) {
                insert.bind(index, value->toStdString());
            } else {
                insert.bind(index);
            }
        };
        for (const TableRow& row : rows) {
            // An explicit rowid lets a case control the gaps, the signs and the extremes of the
            // rowids.
            if (row.rowid) {
                insert.bind(1, static_cast<int64_t>(*row.rowid));
            } else {
                insert.bind(1);
            }
            // Each row gets a fresh uuid, so no two rows collide on that column.
            insert.bind(2, QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString());
            // The date's storage class follows the variant's type: a QString is bound as text, a
            // qint64 as an integer, and any other type as a double.
            switch (row.date.typeId()) {
            case QMetaType::QString:
                insert.bind(3, row.date.toString().toStdString());
                break;
            case QMetaType::LongLong:
                insert.bind(3, static_cast<int64_t>(row.date.toLongLong()));
                break;
            default:
                insert.bind(3, row.date.toDouble());
                break;
            }
            bind(4, row.title);
            insert.bind(5, static_cast<int64_t>(row.type));
            bind(6, row.pbType);
            bind(7, row.data);
            bind(8, row.app);
            insert.bind(9, static_cast<int64_t>(row.marked));
            bind(10, row.keyword);
            insert.exec();
            // reset() lets the same prepared statement run again. Every parameter is rebound on
            // each pass, so no value is carried over from the previous row.
            insert.reset();
        }
        transaction.commit();
    }

    // The one query by date, on a connection of its own.
    std::optional<HistoryLists> readSerially() const
    {
        // Opened read-only on a connection of its own. The result is nullopt when allContents
        // gives nothing, and it serves as the reference for every read in parts.
        SQLite::Database connection(path.toStdString(), SQLite::OPEN_READONLY);
        HistoryStatements statements(&connection);
        std::optional<ContentList> contents = statements.allContents();
        if (!contents) {
            return std::nullopt;
        }
        HistoryLists lists;
        // The records are handed to HistoryLists, whose lists fieldsOf later walks by name.
        lists.load(std::move(*contents));
        return lists;
    }

    // Connections for `parts` parts, and helpers for all but the first.
    struct PartReaders {
        std::vector<std::unique_ptr<SQLite::Database>> connections;
        std::vector<std::unique_ptr<HistoryStatements>> statements;
        std::vector<HistoryStatements*> readers;
        QThreadPool helpers;
    };
    std::unique_ptr<PartReaders> partReaders(int parts) const
    {
        auto made = std::make_unique<PartReaders>();
        for (int part = 0; part < parts; ++part) {
            made->connections.push_back(
                std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READONLY));
            made->statements.push_back(
                std::make_unique<HistoryStatements>(made->connections.back().get()));
            made->readers.push_back(made->statements.back().get());
        }
        // The pool gets one thread fewer than there are parts, but at least one. For example, 5
        // parts give 4 threads, and 1 part still gives 1.
        made->helpers.setMaxThreadCount(qMax(1, parts - 1));
        return made;
    }

    // The parts, on `parts` connections, one part for every few rowids.
    std::optional<HistoryLists> readInParts(int parts, qint64 leastRowsPerPart = 1) const
    {
        // reading is held until the function returns, because the load uses both its readers and
        // its helpers.
        const std::unique_ptr<PartReaders> reading = partReaders(parts);
        return HistoryLoader::load(reading->readers, reading->helpers, leastRowsPerPart);
    }

    // A search in parts, on `parts` connections, one part for every few rowids.
    ContentList searchInParts(const QString& text, int parts) const
    {
        const std::unique_ptr<PartReaders> reading = partReaders(parts);
        // The 1 is passed in the same position as leastRowsPerPart in readInParts.
        const SearchResultsPtr results =
            HistoryLoader::search(reading->readers, reading->helpers, text, 1);
        // A null result reads as an empty list, so it compares equal to a serial scan that matched
        // nothing.
        return results ? results->all() : ContentList();
    }

    // Declared before path, because path names a file inside this folder.
    QTemporaryDir folder;
    QString path;
};

// Rows whose dates repeat and run against the order of their rowids, or follow it.
Table shuffledRows(int count, int distinctDates, quint32 seed, bool datesFollowRowids = false)
{
    // The generator is seeded, so each data row builds the same table on every run.
    QRandomGenerator random(seed);
    Table rows;
    qint64 rowid = 0;
    for (int i = 0; i < count; ++i) {
        // bounded(3) gives 0 to 2, so rowids rise by steps of 1 to 3 and leave gaps.
        rowid += 1 + random.bounded(3);
        // When dates follow rowids, the step rises with i. For example, with count 3000 and
        // distinctDates 7, i from 0 to 428 gets step 0 and i = 429 gets step 1, since 429 × 7 =
        // 3003. Otherwise the step is random in 0 to distinctDates - 1, so dates repeat and run
        // against the rowids.
        const int step =
            datesFollowRowids ? i * distinctDates / count : random.bounded(distinctDates);
        // Quarter steps above 1.7e9 are exact in a double, so rows with equal steps get exactly
        // equal dates and form true ties.
        TableRow made = row(rowid, 1.7e9 + step * 0.25);
        // bounded(4) gives types 0 to 3.
        made.type = random.bounded(4);
        // On average one row in five is marked.
        made.marked = random.bounded(5) == 0 ? 1 : 0;
        if (made.type == PBContent::File || made.type == PBContent::Image) {
            // File and image rows get two paths joined by '|', which a record reports through
            // dataPathArray.
            made.data = QStringLiteral("/data/%1.png|/data/%1.tiff").arg(i);
        }
        rows.append(made);
    }
    return rows;
}

} // namespace

class TestHistoryLoader : public QObject {
    Q_OBJECT

private slots:
    void partsGiveWhatTheOrderedQueryGives_data()
    {
        QTest::addColumn<Table>("rows");
        // The extremes of qint64 are used as rowids in the "gaps and signs" case.
        const qint64 most = std::numeric_limits<qint64>::max();
        const qint64 least = std::numeric_limits<qint64>::min();

        QTest::newRow("no rows") << Table();
        QTest::newRow("one row") << Table{row(1, 5.0)};
        QTest::newRow("dates against the rowids")
            << Table{row(1, 9.0), row(2, 7.5), row(3, 8.0), row(4, 1.0), row(5, 3.0)};
        // Ties go to the higher rowid first, in whichever part each lies.
        QTest::newRow("equal dates") << Table{row(1, 2.0), row(2, 1.0), row(3, 2.0), row(4, 1.0),
                                              row(5, 2.0), row(6, 2.0), row(7, 1.0)};
        // The integer 3 and the real 3.0 compare as equal in SQLite, so this pair is a tie that
        // the parts must order exactly as the query does.
        QTest::newRow("an integer and a real of one value")
            << Table{row(1, qint64(3)), row(2, 3.0), row(3, qint64(4)), row(4, 2.5)};
        QTest::newRow("gaps and signs in the rowids") << Table{
            row(least, 4.0),         row(-5, 4.0),  row(1, 1.0), row(2, 6.0), row(1000, 4.0),
            row(1000000000000, 0.5), row(most, 6.0)};
        // Stored as the number it spells: the column holds reals.
        QTest::newRow("a date written as a numeric text")
            << Table{row(1, QStringLiteral("5.5")), row(2, 5.0), row(3, 6.0)};
        // The date column cannot turn "yesterday" into a number, so it stays text. In SQLite's
        // ordering, a text value sorts apart from every number.
        QTest::newRow("a date that is not a number")
            << Table{row(1, 5.0), row(2, QStringLiteral("yesterday")), row(3, 6.0), row(4, 5.0)};
        // -0.0 and 0.0 compare as equal, which makes rows 2 and 4 a tie; 4.0e15 is far beyond the
        // other dates.
        QTest::newRow("a negative and a far date")
            << Table{row(1, -1.0e9), row(2, 0.0), row(3, 4.0e15), row(4, -0.0)};

        // Type 99 is not one of the kinds the random rows use.
        TableRow unknown = row(2, 3.0);
        unknown.type = 99;
        TableRow url = row(3, 4.0);
        url.type = PBContent::Url;
        url.keyword = QStringLiteral("https://example.org/a?b=c");
        TableRow file = row(4, 4.0);
        file.type = PBContent::File;
        file.data = QStringLiteral("/data/a.txt|/data/b.txt");
        file.marked = 1;
        file.title = QStringLiteral("Two files");
        TableRow image = row(5, 1.0);
        image.type = PBContent::Image;
        image.data = QStringLiteral("/data/c.png");
        // Reset fields are bound as NULL, so this row has no app and no pb_type.
        image.app.reset();
        image.pbType.reset();
        TableRow bare = row(6, 2.0);
        // A row whose keyword is NULL.
        bare.keyword.reset();
        TableRow foreign = row(7, 2.0);
        // Non-ASCII text, including a character outside the Basic Multilingual Plane, must come
        // back with the same UTF-8 bytes.
        foreign.keyword = QStringLiteral("Grüße, 世界 🙂");
        QTest::newRow("every kind and field")
            << Table{row(1, 3.0), unknown, url, file, image, bare, foreign};

        // 3000 rows spread over 40 dates, about 75 rows per date, with seed 7.
        QTest::newRow("many rows, few dates") << shuffledRows(3000, 40, 7);
        // Parts that follow one another, ties at their borders included.
        QTest::newRow("many rows in the order of their dates") << shuffledRows(3000, 3000, 9, true);
        QTest::newRow("many rows in the order of few dates") << shuffledRows(3000, 7, 13, true);
        // Each block of 100 rows is shifted up by another million. For example, row 250 gets
        // 2,000,000 added. Rowids still rise but come in runs with wide gaps between them. The
        // lambda is called at once to build the table.
        QTest::newRow("many rows, rowids in sparse runs") << [] {
            Table rows = shuffledRows(1500, 500, 11);
            for (qsizetype i = 0; i < rows.size(); ++i) {
                *rows[i].rowid += (i / 100) * 1000000;
            }
            return rows;
        }();
    }

    void partsGiveWhatTheOrderedQueryGives()
    {
        QFETCH(Table, rows);
        const HistoryFileWithRows file(rows);
        const std::optional<HistoryLists> serial = file.readSerially();
        QVERIFY(serial);
        const QStringList expected = fieldsOf(*serial);
        // Up to 16 parts, which is more than the small tables have rows, so some parts have little
        // or nothing to read.
        for (const int parts : {1, 2, 3, 5, 16}) {
            const std::optional<HistoryLists> inParts = file.readInParts(parts);
            QVERIFY2(inParts, qPrintable(QStringLiteral("%1 parts").arg(parts)));
            const QStringList got = fieldsOf(*inParts);
            // The warning names the number of parts before QCOMPARE fails, since the comparison
            // message alone does not show it.
            if (got != expected) {
                qWarning("%d parts differ", parts);
            }
            QCOMPARE(got, expected);
        }
    }

    // A search in parts gives what the one scan gives, for the same tables and texts that
    // match none, some or all of their keywords.
    void searchInPartsGivesWhatOneScanGives_data() { partsGiveWhatTheOrderedQueryGives_data(); }

    void searchInPartsGivesWhatOneScanGives()
    {
        QFETCH(Table, rows);
        const HistoryFileWithRows file(rows);
        for (const QString& text :
             {QStringLiteral("row"), QStringLiteral("1"), QStringLiteral("_"), QStringLiteral("%"),
              QStringLiteral("w 1%0"), QStringLiteral("ROW 2"), QStringLiteral("\u00fc"),
              QStringLiteral("nowhere")}) {
            // The reference scan gets a fresh read-only connection for each text.
            SQLite::Database connection(file.path.toStdString(), SQLite::OPEN_READONLY);
            const QStringList expected =
                fieldsOf(HistoryStatements(&connection).contentsMatching(text));
            for (const int parts : {1, 2, 3, 5, 16}) {
                const QStringList got = fieldsOf(file.searchInParts(text, parts));
                if (got != expected) {
                    qWarning("\"%s\" in %d parts differs", qPrintable(text), parts);
                }
                QCOMPARE(got, expected);
            }
        }
    }

    // A search keeps copies of its rows and makes records of them later: every record is the
    // one a reload makes of the same row, cell by cell, for cells of every kind SQLite may hold.
    void searchRecordsAreTheRowsAReloadReads()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("db.sqlite3"));
        QVERIFY(QFile::copy(Resources::templateDatabasePath(), path));
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // A keyword far beyond what a record keeps, cut inside a character.
        QByteArray longKeyword(PBContent::kKeptKeywordBytes - 1, 'k');
        longKeyword += "\xE2\x82\xAC tail";
        {
            SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
            // db.exec returns the number of rows changed, which is negative only on an error it
            // did not throw.
            const auto exec = [&](const char* sql) { QVERIFY(db.exec(sql) >= 0); };
            // The inserts give all nine columns in table order without a rowid, so SQLite assigns
            // the rowids. The rows mix NULLs, blobs, numbers stored as text, and text stored where
            // numbers belong.
            exec("INSERT INTO pb_items VALUES ('0A1B2C3D-0000-4000-8000-00000000000A', 10, '', "
                 "0, 'public.utf8-plain-text', '/d/0A1B2C3D-0000-4000-8000-00000000000A.txt', "
                 "'org.example.Editor', 0, 'plain text')");
            exec("INSERT INTO pb_items VALUES ('0A1B2C3D-0000-4000-8000-00000000000B', 11, NULL, "
                 "0, NULL, NULL, NULL, 1, 'nulls')");
            exec("INSERT INTO pb_items VALUES ('lower-case-not-a-canonical-uuid', 12, 'a title', "
                 "3, 'public.url|public.utf8-plain-text', '/d/x.txt|/d/x 2.data', '', 0, "
                 "'https://example.org')");
            exec("INSERT INTO pb_items VALUES (X'FF554944', 13, '', 1, 'public.file-url', "
                 "42, 4.5, 0, CAST(X'6B6579FF776F7264' AS TEXT))"); // bytes, numbers, invalid UTF-8
            exec("INSERT INTO pb_items VALUES ('0A1B2C3D-0000-4000-8000-00000000000E', '14.5', "
                 "'', '2', 'public.png', '', 'gimp', '1', '')"); // numbers as text, empties
            exec("INSERT INTO pb_items VALUES ('0A1B2C3D-0000-4000-8000-00000000000F', 15, '', 7, "
                 "'x', '', '', 0, 'no kind')");
            exec("INSERT INTO pb_items VALUES ('0A1B2C3D-0000-4000-8000-000000000010', 16, '', 0, "
                 "'public.utf8-plain-text', '', '', 0, NULL)");
            SQLite::Statement insert(db, "INSERT INTO pb_items VALUES "
                                         "('0A1B2C3D-0000-4000-8000-000000000011', 17, '', 0, "
                                         "'public.utf8-plain-text', '', '', 0, ?)");
            // Bound as a parameter, so the long keyword goes in as text and never as an SQL
            // literal.
            insert.bind(1, longKeyword.toStdString()); // as text
            insert.exec();
        }
        SQLite::Database connection(path.toStdString(), SQLite::OPEN_READONLY);
        HistoryStatements statements(&connection);
        // The records that allContents makes serve as the reference for the records the searches
        // make.
        const std::optional<ContentList> loaded = statements.allContents();
        QVERIFY(loaded);
        QStringList expected;
        for (const ContentPtr& content : *loaded) {
            if (content->keyword()) { // LIKE finds no NULL keyword
                expected.append(fieldsOf(content));
            }
        }
        // Both sides are sorted, so only which records appear, and their fields, are compared
        // here, not their order.
        expected.sort();
        QCOMPARE(expected.size(), 6);
        const auto sorted = [](QStringList fields) {
            fields.sort();
            return fields;
        };
        // An empty search text is expected to give the same records as the reference, first in one
        // scan and then in parts below.
        QCOMPARE(sorted(fieldsOf(statements.contentsMatching(QString()))), expected);
        SQLite::Database second(path.toStdString(), SQLite::OPEN_READONLY);
        HistoryStatements secondStatements(&second);
        QThreadPool helpers;
        const SearchResultsPtr inParts =
            HistoryLoader::search({&statements, &secondStatements}, helpers, QString(), 1);
        QVERIFY(inParts);
        QCOMPARE(sorted(fieldsOf(inParts->all())), expected);
    }

    // Results handed over as soon as the hits are merged: read from another thread while the
    // search still copies their rows, they are what the one scan gives; let go of at once,
    // they stop the copying.
    void resultsHandedEarly_data()
    {
        // When kept is false, the results are released without being read.
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("ascending"); // read from the oldest, which come last
        QTest::newRow("read newest first") << true << false;
        QTest::newRow("read oldest first") << true << true;
        QTest::newRow("let go of at once") << false << false;
    }

    // The callback hands the results to the main thread through a promise while the search keeps
    // running on its own thread.
    void resultsHandedEarly()
    {
        QFETCH(bool, kept);
        QFETCH(bool, ascending);
        const HistoryFileWithRows file(shuffledRows(20000, 3000, 17));
        const QString text = QStringLiteral("row 1");
        SQLite::Database connection(file.path.toStdString(), SQLite::OPEN_READONLY);
        QStringList expected = fieldsOf(HistoryStatements(&connection).contentsMatching(text));
        // More than a thousand hits make the search still busy copying rows while the results are
        // being read.
        QVERIFY(expected.size() > 1000);
        if (ascending) {
            std::reverse(expected.begin(), expected.end());
        }
        const std::unique_ptr<HistoryFileWithRows::PartReaders> reading = file.partReaders(3);
        std::promise<SearchResultsPtr> handed;
        // Set to a non-null value first, so the final check proves that search returned null and
        // not that nothing was assigned.
        SearchResultsPtr returned = std::make_shared<SearchResults>();
        std::thread searching([&] {
            returned = HistoryLoader::search(
                reading->readers, reading->helpers, text, 1,
                [&](SearchResultsPtr results) { handed.set_value(std::move(results)); });
        });
        // Blocks until the search's callback has handed the results over.
        SearchResultsPtr results = handed.get_future().get();
        QVERIFY(results);
        QStringList got;
        if (kept) {
            for (qsizetype i = 0; i < results->size(); ++i) {
                // When ascending, reads from the last index backwards, starting with the records
                // furthest from where the search begins.
                const qsizetype index = ascending ? results->size() - 1 - i : i;
                const ContentPtr content = results->at(index);
                QVERIFY(content);
                QCOMPARE(results->at(index), content); // one record per hit
                got.append(fieldsOf(content));
            }
        }
        // Drops the last reference held outside the search. In the "let go" case this happens
        // before any read.
        results.reset();
        // Joined before returned is checked, since the searching thread is the one that writes it.
        searching.join();
        QVERIFY(!returned); // handed over, not returned
        if (kept) {
            QCOMPARE(got, expected);
        }
    }

    // The database's own search, on the connections it opens for searches.
    void databaseSearchesNewestFirst()
    {
        const HistoryFileWithRows file(shuffledRows(20000, 3000, 13));
        const std::shared_ptr<HistoryDatabase> database = HistoryDatabase::open(file.path);
        QVERIFY(database);
        SQLite::Database connection(file.path.toStdString(), SQLite::OPEN_READONLY);
        HistoryStatements serial(&connection);
        for (const QString& text : {QStringLiteral("row 1"), QStringLiteral("7_"),
                                    QStringLiteral("row"), QStringLiteral("nowhere")}) {
            const ContentList expected = serial.contentsMatching(text);
            // Every text except "nowhere" must have hits, so the comparison is never between two
            // empty lists.
            QVERIFY(text == QLatin1String("nowhere") || !expected.isEmpty());
            const SearchResultsPtr results = database->search(text);
            QVERIFY(results);
            QCOMPARE(fieldsOf(results->all()), fieldsOf(expected));
        }
    }

    // The database's own reload, on as many connections as it opens, as a reload uses it.
    void databaseLoadsNewestFirst_data()
    {
        QTest::addColumn<bool>("datesFollowRowids");
        QTest::newRow("dates against the rowids") << false;
        QTest::newRow("dates in the order of the rowids") << true;
    }

    void databaseLoadsNewestFirst()
    {
        QFETCH(bool, datesFollowRowids);
        const HistoryFileWithRows file(shuffledRows(20000, 3000, 3, datesFollowRowids));
        const std::optional<HistoryLists> serial = file.readSerially();
        QVERIFY(serial);
        // The reference holds all 20000 rows in its recent list.
        QCOMPARE(serial->recent.size(), 20000);
        const std::shared_ptr<HistoryDatabase> database = HistoryDatabase::open(file.path);
        QVERIFY(database);
        // Reloads twice on one database, so a second reload must give the same lists as the first.
        for (int reload = 0; reload < 2; ++reload) {
            bool snapshotTaken = false;
            // The callback records that it ran and checks isCurrent() from inside it.
            const std::optional<HistoryLists> loaded = database->loadAllInOrder([&] {
                QVERIFY(database->isCurrent());
                snapshotTaken = true;
            });
            QVERIFY(snapshotTaken);
            QVERIFY(loaded);
            QCOMPARE(fieldsOf(*loaded), fieldsOf(*serial));
        }
    }

    // Rows written after the snapshot are in none of the parts, rows written before in all.
    void partsShareOneSnapshot()
    {
        // 12000 rows whose dates follow their rowids.
        const HistoryFileWithRows file(shuffledRows(12000, 12000, 5, true));
        const std::shared_ptr<HistoryDatabase> database = HistoryDatabase::open(file.path);
        QVERIFY(database);
        SQLite::Database writer(file.path.toStdString(), SQLite::OPEN_READWRITE);
        // Applied before the reference is read, so before reflects this deletion.
        writer.exec("DELETE FROM pb_items WHERE rowid % 7 = 0");
        const std::optional<HistoryLists> before = file.readSerially();
        QVERIFY(before);
        const std::optional<HistoryLists> loaded = database->loadAllInOrder([&] {
            // Before any part reads: a change of every part's range, committed now, is not
            // in what they read.
            writer.exec("DELETE FROM pb_items WHERE rowid % 3 = 0");
            writer.exec("UPDATE pb_items SET marked = 1 - marked");
        });
        QVERIFY(loaded);
        // The deletions and flips committed in the callback are expected to be absent from the
        // loaded lists.
        QCOMPARE(fieldsOf(*loaded), fieldsOf(*before));
        // A fresh reload sees the changes and must match a new serial read.
        const std::optional<HistoryLists> after = database->loadAllInOrder([] {});
        QVERIFY(after);
        QCOMPARE(fieldsOf(*after), fieldsOf(file.readSerially().value()));
        // Deleting every third rowid shrinks the recent list.
        QVERIFY(after->recent.size() < before->recent.size());
    }

    // A WITHOUT ROWID table has no rowids to split into ranges, yet the load must still read it
    // and order it by date.
    void tableWithoutRowidsIsReadInOneQuery()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("db.sqlite3"));
        {
            SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            db.exec("CREATE TABLE pb_items (uuid TEXT PRIMARY KEY NOT NULL, date REAL, title "
                    "TEXT, type INTEGER, pb_type TEXT, data TEXT, app TEXT, marked INTEGER, "
                    "keyword TEXT) WITHOUT ROWID");
            // Dates are B 2.0, A 3.0 and C 1.0, so newest first gives a, b, c.
            db.exec("INSERT INTO pb_items VALUES ('B', 2.0, '', 0, 'public.utf8-plain-text', "
                    "NULL, NULL, 0, 'b'), ('A', 3.0, '', 0, 'public.utf8-plain-text', NULL, "
                    "NULL, 1, 'a'), ('C', 1.0, '', 0, 'public.utf8-plain-text', NULL, NULL, "
                    "0, 'c')");
        }
        SQLite::Database connection(path.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Database other(path.toStdString(), SQLite::OPEN_READONLY);
        HistoryStatements first(&connection);
        HistoryStatements second(&other);
        QThreadPool helpers;
        const std::optional<HistoryLists> loaded =
            HistoryLoader::load({&first, &second}, helpers, 1);
        QVERIFY(loaded);
        QStringList keywords;
        for (const ContentPtr& content : loaded->recent) {
            keywords.append(content->keyword().value_or(QString()));
        }
        QCOMPARE(keywords, (QStringList{"a", "b", "c"}));
    }

    // A freshly created file has no pb_items table, so a load on it gives nothing.
    void missingTableGivesNone()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("db.sqlite3"));
        SQLite::Database connection(path.toStdString(),
                                    SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        HistoryStatements first(&connection);
        // Both statement helpers use the same connection.
        HistoryStatements second(&connection);
        QThreadPool helpers;
        QVERIFY(!HistoryLoader::load({&first, &second}, helpers, 1));
        // An empty list of readers also gives nothing.
        QVERIFY(!HistoryLoader::load({}, helpers, 1));
    }
};

QUILLBOX_TEST_GUILESS_MAIN(TestHistoryLoader)
#include "tst_historyloader.moc"
