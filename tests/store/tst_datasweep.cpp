/*
 * Runs DataSweep::sweep over a data folder beside a history in four states: a sound database, one
 * without the pb_items table, a file that is not a database, and no file at all. Files that any
 * row names, by file name even under another folder, are kept in every case. So is a file written
 * after the sweep's start time. Files that no row names are removed only when the history could be
 * read, and the return value counts what was removed.
 */
#include "store/DataSweep.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestData.h"
#include "tests/common/TestMain.h"
#include "tests/store/StoreFixture.h"

#include <QDir>
#include <QtTest>

namespace {

using TestData::newUuid;
using TestData::readFile;
using TestData::writeFile;

} // namespace

// The sweep on a real history and real files: what it removes and, above all, what it keeps.
class TestDataSweep : public QObject {
    Q_OBJECT

private:
    TempHome home_;

private slots:
    void sweep_data()
    {
        QTest::addColumn<QString>("history"); // "sound", "no table", "not a database", "none"
        QTest::addColumn<int>("removed");
        // In a sound history two files go: the orphan's file and a file whose name only begins
        // with a named file's name.
        QTest::newRow("sound history") << QStringLiteral("sound") << 2;
        QTest::newRow("history without pb_items: nothing goes") << QStringLiteral("no table") << 0;
        QTest::newRow("not a database: nothing goes") << QStringLiteral("not a database") << 0;
        QTest::newRow("no history: nothing goes") << QStringLiteral("none") << 0;
    }

    void sweep()
    {
        QFETCH(QString, history);
        QFETCH(int, removed);
        StoreFixture fixture;
        // The swept folder is a folder of its own inside the fixture's folder, made fresh for each
        // case.
        const QString folder = fixture.folder.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(folder));
        const QString named = newUuid(), elsewhere = newUuid(), orphan = newUuid();
        const QString accented = QStringLiteral("R\u00e9sum\u00e9 ") + newUuid() + u".txt";
        if (history == u"sound" || history == u"no table") {
            // The store is made only to create the file, with the table for the sound case and
            // without it for the "no table" case, and is dropped at once so only the file remains.
            fixture.makeStore(history == u"sound").reset();
        }
        if (history == u"sound") {
            // The rows name two files in the folder, one file by a path under another folder, no
            // data at all, and a file whose name has accented characters. The sweep must match
            // each of them by file name.
            fixture.addRows(
                {Row(named, 1).withData(folder + u'/' + named + QStringLiteral(".txt|") + folder +
                                        u'/' + named + QStringLiteral(" 2.data")),
                 // A row written when the folder had another path still names its files.
                 Row(elsewhere, 2)
                     .withData(QStringLiteral("/old/home/data/") + elsewhere +
                               QStringLiteral(".png")),
                 Row(newUuid(), 3).withData(std::nullopt),
                 Row(newUuid(), 4).withData(folder + u'/' + accented)});
        } else if (history == u"not a database") {
            // Five thousand 'x' bytes make a file that cannot be read as a database, so the sweep
            // must keep everything.
            QVERIFY(writeFile(fixture.dbPath, QByteArray(5000, 'x')));
        }
        // Files that rows name, which stay whatever the state of the history.
        const QStringList kept = {named + QStringLiteral(".txt"), named + QStringLiteral(" 2.data"),
                                  elsewhere + QStringLiteral(".png"), accented};
        // The orphan's file and a name with a suffix after a named file's full name; no row names
        // either, so they count as unnamed.
        const QStringList unnamed = {orphan + QStringLiteral(".txt"),
                                     named + QStringLiteral(".txt.Xy12Zw")};
        for (const QString& name : kept + unnamed) {
            QVERIFY(writeFile(folder + u'/' + name, "bytes"));
        }
        QTest::qWait(1100); // the files are older than the sweep's start, to the second
        // The sweep's start time falls after every file written above and before the fresh one.
        const QDateTime started = QDateTime::currentDateTime();
        const QString fresh = newUuid() + QStringLiteral(".txt"); // a copy made since
        QVERIFY(writeFile(folder + u'/' + fresh, "new"));

        // The count must match the case. The named files and the fresh one stay in every case, and
        // the unnamed ones stay too when nothing was removed.
        QCOMPARE(DataSweep::sweep(fixture.dbPath, folder, started), removed);
        QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        QStringList expected = kept + QStringList{fresh};
        if (removed == 0) {
            expected += unnamed;
        }
        left.sort();
        expected.sort();
        QCOMPARE(left, expected);
    }
};

QUILLBOX_TEST_GUILESS_MAIN(TestDataSweep)
#include "tst_datasweep.moc"
