#include "resources/Resources.h"
#include "shell/ContentListModel.h"
#include "store/HistoryStatements.h"
#include "store/PBContent.h"
#include "store/SearchResults.h"
#include "tests/common/TestMain.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

// A list as the store changes it: records named by one letter each, kept by name so that a
// change can say which records stay (the same objects), which go and which are new.
class Records {
public:
    ContentPtr record(QChar name)
    {
        ContentPtr& content = made_[name];
        if (!content) {
            content = PBTextContent::createInstance();
            content->setKeyword(QString(name));
        }
        return content;
    }
    // Every letter a record; a letter after '~' is a new object with the uuid of the same
    // letter's record (as a reload makes them).
    ContentList list(const QString& names)
    {
        ContentList list;
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (names[i] == u'~') {
                const ContentPtr same = record(names[++i]);
                ContentPtr again = PBTextContent::createInstance();
                again->setUuid(same->uuid());
                again->setKeyword(same->keyword());
                list.append(again);
            } else {
                list.append(record(names[i]));
            }
        }
        return list;
    }

private:
    QHash<QChar, ContentPtr> made_;
};

QString shown(const ContentListModel& model)
{
    QString names;
    for (int row = 0; row < model.rowCount(); ++row) {
        names += model.data(model.index(row)).toString();
    }
    return names;
}

// What the model told: "+r-s" for rows r to s inserted, "-r-s" removed, "reset".
class Told {
public:
    explicit Told(ContentListModel& model)
    {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                         [this](const QModelIndex&, int first, int last) {
                             said_ << QStringLiteral("+%1-%2").arg(first).arg(last);
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
                         [this](const QModelIndex&, int first, int last) {
                             said_ << QStringLiteral("-%1-%2").arg(first).arg(last);
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model,
                         [this] { said_ << QStringLiteral("reset"); });
    }
    QStringList said() const { return said_; }
    void clear() { said_.clear(); }

private:
    QStringList said_;
};

// A history file of text records, keyword and uuid named by one letter each, the first letter
// the newest; searched as the store searches it.
class SearchedFile {
public:
    explicit SearchedFile(const QString& names)
    {
        const QString path = folder_.filePath(QStringLiteral("db.sqlite3"));
        QVERIFY(QFile::copy(Resources::templateDatabasePath(), path));
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        connection_ =
            std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE);
        SQLite::Statement insert(*connection_, "INSERT INTO pb_items (uuid, date, title, type, "
                                               "pb_type, data, app, marked, keyword) VALUES (?, "
                                               "?, '', 0, 'public.utf8-plain-text', NULL, NULL, "
                                               "0, ?)");
        for (qsizetype i = 0; i < names.size(); ++i) {
            insert.bind(1, uuidOf(names[i]).toStdString());
            insert.bind(2, double(names.size() - i));
            insert.bind(3, QString(names[i]).toStdString());
            insert.exec();
            insert.reset();
        }
        statements_ = std::make_unique<HistoryStatements>(connection_.get());
    }

    static QString uuidOf(QChar name)
    {
        return QStringLiteral("00000000-0000-0000-0000-0000000000%1")
            .arg(name.unicode(), 2, 16, QLatin1Char('0'))
            .toUpper();
    }

    // As the store searches: "_" finds every record.
    SearchResultsPtr search(const QString& text) const
    {
        return statements_->resultsMatching(text);
    }

private:
    QTemporaryDir folder_;
    std::unique_ptr<SQLite::Database> connection_;
    std::unique_ptr<HistoryStatements> statements_;
};

} // namespace

// The rows of a history list following the store's list, on lists of test records.
class TestContentListModel : public QObject {
    Q_OBJECT

private slots:
    void followsTheListRowByRow_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("asc");
        QTest::addColumn<QStringList>("told");
        const QStringList reset = {QStringLiteral("reset")};
        QTest::newRow("a capture") << "abcd"
                                   << "xabcd" << false << QStringList{"+0-0"};
        QTest::newRow("a capture, oldest first") << "abcd"
                                                 << "xabcd" << true << QStringList{"+4-4"};
        QTest::newRow("one deleted") << "abcd"
                                     << "abd" << false << QStringList{"-2-2"};
        QTest::newRow("one deleted, oldest first") << "abcd"
                                                   << "abd" << true << QStringList{"-1-1"};
        QTest::newRow("the oldest deleted") << "abcd"
                                            << "abc" << false << QStringList{"-3-3"};
        QTest::newRow("some deleted here and there")
            << "abcdefg"
            << "bdeg" << false << QStringList{"-0-0", "-1-1", "-3-3"};
        QTest::newRow("captured and deleted") << "abcde"
                                              << "yxacde" << false << QStringList{"+0-1", "-3-3"};
        QTest::newRow("a new record inside") << "abcd"
                                             << "abxcd" << false << QStringList{"+2-2"};
        QTest::newRow("everything deleted") << "abcd"
                                            << "" << false << QStringList{"-0-3"};
        QTest::newRow("the first records") << ""
                                           << "ab" << false << QStringList{"+0-1"};
        QTest::newRow("unchanged") << "abcd"
                                   << "abcd" << false << QStringList();
        QTest::newRow("a reload's new objects") << "abc"
                                                << "~a~b~c" << false << reset;
        QTest::newRow("records that moved") << "abcd"
                                            << "dabc" << false << reset;
    }

    void followsTheListRowByRow()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(bool, asc);
        QFETCH(QStringList, told);
        Records records;
        ContentList storeList = records.list(before);
        ContentListModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setAsc(asc);
        model.showList(&storeList);
        auto reversed = [asc](QString names) {
            if (asc) {
                std::reverse(names.begin(), names.end());
            }
            return names;
        };
        QCOMPARE(shown(model), reversed(before));
        // Rows that stay keep their indexes' records.
        QList<QPersistentModelIndex> kept;
        for (int row = 0; row < model.rowCount(); ++row) {
            kept.append(model.index(row));
        }
        Told said(model);

        storeList = records.list(after);
        QCOMPARE(shown(model), reversed(before)); // nothing until the list is followed
        model.followList();

        QCOMPARE(said.said(), told);
        QCOMPARE(shown(model), reversed(after.remove(u'~')));
        if (told != QStringList{QStringLiteral("reset")}) {
            const QString was = reversed(before);
            for (qsizetype i = 0; i < kept.size(); ++i) {
                if (after.contains(was[i])) {
                    QVERIFY(kept[i].isValid());
                    QCOMPARE(model.contentWithRow(kept[i].row())->keyword(), QString(was[i]));
                } else {
                    QVERIFY(!kept[i].isValid());
                }
            }
        }
        // Once followed, the model holds the list's own storage again.
        said.clear();
        model.followList();
        QCOMPARE(said.said(), QStringList());
    }

    void largeChangesAreOneReset_data()
    {
        QTest::addColumn<int>("kept");
        QTest::addColumn<QStringList>("told");
        // A clear of one kind from a long list: records gone from all over it.
        QTest::newRow("every other record of 6000") << 2 << QStringList{"reset"};
        // The oldest records of a long list: one stretch of rows.
        QTest::newRow("the older half of 6000") << 0 << QStringList{"-3000-5999"};
    }

    void largeChangesAreOneReset()
    {
        QFETCH(int, kept);
        QFETCH(QStringList, told);
        ContentList storeList;
        for (int i = 0; i < 6000; ++i) {
            storeList.append(PBTextContent::createInstance());
        }
        ContentListModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.showList(&storeList);
        ContentList next;
        for (int i = 0; i < storeList.size(); ++i) {
            if (kept ? i % kept == 0 : i < 3000) {
                next.append(storeList[i]);
            }
        }
        Told said(model);
        storeList = next;
        model.followList();
        QCOMPARE(said.said(), told);
        QCOMPARE(model.rowCount(), 3000);
        QCOMPARE(model.contentWithRow(2999), storeList.last());
    }

    void findsARecordByItsUuid()
    {
        Records records;
        ContentList storeList = records.list(QStringLiteral("abc"));
        ContentListModel model;
        model.showList(&storeList);
        const ContentList again = records.list(QStringLiteral("~b"));
        QCOMPARE(model.rowOfRecord(records.record(u'c')), 2);
        QCOMPARE(model.rowOfRecord(again.first()), 1); // a reload's object for b
        QCOMPARE(model.rowOfRecord(PBTextContent::createInstance()), -1);
        QCOMPARE(model.rowOfRecord(nullptr), -1);
        model.setAsc(true);
        QCOMPARE(model.rowOfRecord(records.record(u'c')), 0);
    }

    void ownListsAreResets()
    {
        Records records;
        ContentListModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        Told said(model);
        model.showOwnList(records.list(QStringLiteral("ab")));
        model.showOwnList(records.list(QStringLiteral("b")));
        model.setAsc(true);
        model.setAsc(true);
        QCOMPARE(said.said(), QStringList(3, QStringLiteral("reset")));
        QCOMPARE(shown(model), QStringLiteral("b"));
        QCOMPARE(model.data(model.index(0), ContentListModel::UuidRole).toString(),
                 records.record(u'b')->uuid());
    }

    // A search's results: records made as rows are asked for, each once, in the search's
    // order, and found by object or uuid without making the others.
    void showsSearchResults_data()
    {
        QTest::addColumn<bool>("asc");
        QTest::newRow("newest first") << false;
        QTest::newRow("oldest first") << true;
    }

    void showsSearchResults()
    {
        QFETCH(bool, asc);
        const SearchedFile file(QStringLiteral("abcde"));
        ContentListModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setAsc(asc);
        Told said(model);
        SearchResultsPtr results = file.search(QStringLiteral("_"));
        QVERIFY(results);
        model.showResults(std::move(results));
        QCOMPARE(said.said(), QStringList{QStringLiteral("reset")});
        QCOMPARE(model.rowCount(), 5);
        const QString order = asc ? QStringLiteral("edcba") : QStringLiteral("abcde");
        // A record asked for after others were made, and before any was.
        const ContentPtr third = model.contentWithRow(2);
        QCOMPARE(third->keyword(), QString(order[2]));
        QCOMPARE(third->uuid(), SearchedFile::uuidOf(order[2]));
        QCOMPARE(shown(model), order);
        QCOMPARE(model.contentWithRow(2), third); // the same object at every ask
        QCOMPARE(model.data(model.index(4), ContentListModel::UuidRole).toString(),
                 SearchedFile::uuidOf(order[4]));
        QVERIFY(!model.contentWithRow(5));
        QVERIFY(!model.contentWithRow(-1));

        // By object, and by uuid: another search's object of the same record, not yet made here.
        QCOMPARE(model.rowOfRecord(third), 2);
        const SearchResultsPtr again = file.search(QString(order[3]));
        QCOMPARE(again->size(), 1);
        QCOMPARE(model.rowOfRecord(again->at(0)), 3);
        QCOMPARE(model.rowOfRecord(PBTextContent::createInstance()), -1);

        // Every record, newest first, those made already among them.
        const ContentList* all = model.contents();
        QVERIFY(all);
        QCOMPARE(all->size(), 5);
        QString names;
        for (const ContentPtr& content : *all) {
            names += content->keyword().value_or(QString());
        }
        QCOMPARE(names, QStringLiteral("abcde"));
        QCOMPARE(all->at(asc ? 3 : 1), model.contentWithRow(1));

        // Results that found nothing, and a list of the model's own after them.
        said.clear();
        model.showResults(file.search(QStringLiteral("nowhere")));
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(model.contents() && model.contents()->isEmpty());
        model.showOwnList({third});
        QCOMPARE(shown(model), QString(order[2]));
        QCOMPARE(said.said(), QStringList(2, QStringLiteral("reset")));
    }
};

QUILLBOX_TEST_MAIN(TestContentListModel)
#include "tst_contentlistmodel.moc"
