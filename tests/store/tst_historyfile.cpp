/*
 * Checks how the history store treats a file it cannot use: random bytes, a truncated or empty
 * file, or a database without pb_items, with or without a log beside it, is moved aside under a
 * "db.sqlite3.unusable-*" name, its path is logged once, and recording goes on in a fresh history.
 * A sound file of real rows stays in place. A file write-locked by another process is waited for,
 * not moved. realHistory supplies the real file, and LockHolder drives the sqlite3 shell that
 * holds the lock.
 */
#include "tests/common/StoreLines.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestData.h"
#include "tests/common/TestMain.h"
#include "tests/store/StoreFixture.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

namespace {

using TestData::newUuid;
using TestData::readFile;
using TestData::writeFile;

QByteArray randomBytes(qsizetype size)
{
    // The fixed seed gives each run the same bytes; bounded(256) yields 0 to 255, so any byte
    // value can appear.
    QRandomGenerator generator(9);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes) {
        byte = static_cast<char>(generator.bounded(256));
    }
    return bytes;
}

// A history of a few thousand rows, written as another program writes it (no log beside).
QByteArray realHistory(const QString& scratch)
{
    {
        // The inner scope closes the database before readFile, so the returned bytes hold the
        // committed rows.
        SQLite::Database db(scratch.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        QFile schema(QStringLiteral(QUILLBOX_SOURCE_DIR "/resources/schema.sql"));
        // If the schema cannot be read, the empty result fails the size check in the data
        // function.
        if (!schema.open(QIODevice::ReadOnly)) {
            return {};
        }
        db.exec(schema.readAll().toStdString());
        SQLite::Transaction transaction(db);
        SQLite::Statement insert(db, "INSERT INTO pb_items (uuid, date, keyword) VALUES (?, ?, ?)");
        // 3000 rows: soundFileStaysInPlace expects exactly this count, and
        // lockedFileIsWaitedForNotMoved expects it plus two.
        for (int i = 0; i < 3000; ++i) {
            insert.bind(1, newUuid().toStdString());
            insert.bind(2, 100.0 + i);
            insert.bind(3, "copied text " + std::to_string(i));
            insert.exec();
            // Reset lets the same statement be bound and run again for the next row.
            insert.reset();
        }
        transaction.commit();
    }
    return readFile(scratch);
}

// The sqlite3 shell, as another program holding the history's write lock for a second.
class LockHolder {
public:
    explicit LockHolder(const QString& dbPath, const QString& uuid)
    {
        // This needs a sqlite3 shell on the PATH; the script goes to its standard input.
        process_.start(QStringLiteral("sqlite3"), {dbPath});
        // "locked" is printed only after the exclusive transaction has inserted its row, so seeing
        // it means the lock is held; the sleep keeps it held for a second before COMMIT.
        const QByteArray script = "BEGIN EXCLUSIVE;\n"
                                  "INSERT INTO pb_items (uuid, date, keyword) VALUES ('" +
                                  uuid.toLatin1() +
                                  "', 50, 'from the shell');\n"
                                  ".print locked\n"
                                  ".shell sleep 1\n"
                                  "COMMIT;\n";
        process_.write(script);
        // Closing standard input lets the shell exit once the script ends.
        process_.closeWriteChannel();
    }
    bool waitUntilLocked()
    {
        // Output accumulates across polls because "locked" may arrive split over reads; this
        // returns false if it never appears before qWaitFor's timeout.
        return QTest::qWaitFor([this] {
            process_.waitForReadyRead(50);
            output_ += process_.readAllStandardOutput();
            return output_.contains("locked");
        });
    }
    bool finish()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.waitForFinished(10000);
        }
        // Success needs the shell to have ended normally with exit code 0 within ten seconds.
        return process_.state() == QProcess::NotRunning &&
               process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }

private:
    QProcess process_;
    QByteArray output_;
};

} // namespace

class TestHistoryFile : public QObject {
    Q_OBJECT

private:
    TempHome home_;

private slots:
    void unusableFileIsMovedAsideAndRecordingGoesOn_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("withLog");
        const QByteArray history = realHistory(home_.path() + QStringLiteral("/scratch.sqlite3"));
        // A file over 100000 bytes makes the half-truncated row lose real pages; "truncated to its
        // header" keeps only SQLite's 100-byte header.
        QVERIFY(history.size() > 100000);
        QTest::newRow("random bytes") << randomBytes(20000) << false;
        QTest::newRow("random bytes, with a log beside") << randomBytes(20000) << true;
        QTest::newRow("truncated to half") << history.left(history.size() / 2) << false;
        QTest::newRow("truncated to its header") << history.left(100) << false;
        QTest::newRow("empty") << QByteArray() << false;
        QByteArray otherTable;
        {
            // A well-formed SQLite file that lacks pb_items still counts as unusable.
            const QString path = home_.path() + QStringLiteral("/other.sqlite3");
            SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            db.exec("CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('mine')");
        }
        QTest::newRow("without pb_items")
            << readFile(home_.path() + QStringLiteral("/other.sqlite3")) << false;
    }

    void unusableFileIsMovedAsideAndRecordingGoesOn()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, withLog);
        StoreFixture fixture;
        QVERIFY(writeFile(fixture.dbPath, bytes));
        const QByteArray log = randomBytes(5000);
        if (withLog) {
            QVERIFY(writeFile(fixture.dbPath + QStringLiteral("-wal"), log));
        }

        std::unique_ptr<DBManager> store;
        QStringList logged;
        {
            // Only lines logged while the store is made are captured; the scope ends the capture.
            StoreLines lines;
            store = fixture.makeStore();
            logged = StoreLines::lines();
        }

        const QStringList moved =
            QDir(fixture.folder.path())
                .entryList({QStringLiteral("db.sqlite3.unusable-*")}, QDir::Files, QDir::Name);
        QVERIFY(!moved.isEmpty());
        const QString movedPath = fixture.folder.filePath(moved.first());
        // The moved file must be byte-identical to what was written.
        QCOMPARE(readFile(movedPath), bytes);
        QCOMPARE(moved.contains(moved.first() + QStringLiteral("-wal")), withLog);
        if (withLog) {
            QCOMPARE(readFile(movedPath + QStringLiteral("-wal")), log);
        }
        // Exactly one logged line names the moved path.
        QCOMPARE(logged.filter(movedPath).size(), 1);

        // A fresh history from the template takes the copies.
        const ContentPtr record = makeText(QStringLiteral("still recorded"), 10);
        QVERIFY(fixture.insert(*store, record));
        StoreFixture::reload(*store);
        // Only the new record is present, so nothing from the old bytes was carried over.
        QCOMPARE(uuidsOf(store->recentItems()), QStringList{record->uuid()});
        QCOMPARE(fixture.tableRows().keys(), QStringList{record->uuid()});
    }

    void soundFileStaysInPlace()
    {
        StoreFixture fixture;
        QVERIFY(writeFile(fixture.dbPath,
                          realHistory(fixture.folder.filePath(QStringLiteral("scratch")))));
        auto store = fixture.makeStore();
        StoreFixture::reload(*store);
        QCOMPARE(store->recentItems().size(), 3000);
        QVERIFY(QDir(fixture.folder.path())
                    .entryList({QStringLiteral("*.unusable-*")}, QDir::Files)
                    .isEmpty());
    }

    void lockedFileIsWaitedForNotMoved_data()
    {
        QTest::addColumn<bool>("openedBefore");
        QTest::newRow("locked before the store opens it") << false;
        QTest::newRow("locked while the store has it open") << true;
    }

    // Another process holds the write lock for a second: the store's statements wait for it,
    // and the file is not taken for unusable.
    void lockedFileIsWaitedForNotMoved()
    {
        QFETCH(bool, openedBefore);
        StoreFixture fixture;
        QVERIFY(writeFile(fixture.dbPath,
                          realHistory(fixture.folder.filePath(QStringLiteral("scratch")))));
        const QString shellUuid = newUuid();
        std::unique_ptr<DBManager> store;
        if (openedBefore) {
            store = fixture.makeStore();
        }
        LockHolder holder(fixture.dbPath, shellUuid);
        // The store inserts only after the shell holds the lock, so the insert has to wait for it.
        QVERIFY(holder.waitUntilLocked());
        if (!openedBefore) {
            store = fixture.makeStore();
        }
        const ContentPtr record = makeText(QStringLiteral("waited"), 10);
        QVERIFY(fixture.insert(*store, record));
        QVERIFY(holder.finish());

        StoreFixture::reload(*store);
        // 3002 is the 3000 original rows, plus the shell's row, plus the waited record.
        QCOMPARE(store->recentItems().size(), 3002);
        QVERIFY(fixture.tableRows().contains(record->uuid()));
        QVERIFY(fixture.tableRows().contains(shellUuid));
        QVERIFY(QDir(fixture.folder.path())
                    .entryList({QStringLiteral("*.unusable-*")}, QDir::Files)
                    .isEmpty());
    }
};

QUILLBOX_TEST_GUILESS_MAIN(TestHistoryFile)
#include "tst_historyfile.moc"
