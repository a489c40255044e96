/*
 * Runs one executable in two roles, chosen in main by one environment variable. As the child, it
 * inserts records into the database at the path the variable holds, without end, and prints each
 * completed insert's uuid. As the test, it starts the child, reads those lines until at least 300
 * have come, and kills the child with SIGKILL in the middle of the burst. It then opens the file
 * itself and checks that the file passes an integrity check and that every printed uuid has
 * exactly one row.
 */
#include "platform/PasteboardTypes.h"
#include "store/DBManager.h"
#include "store/PBContent.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestMain.h"
#include "tests/fakes/FakeStore.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cstdio>

namespace {

// Environment variable that marks a process as the child and carries the database path the child
// writes to.
const char* const kBurstVariable = "QUILLBOX_BURST_DB";

// The child: inserts records one after the other for ever and prints the uuid of every insert
// that has completed.
int runBurst(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("quillbox.*.info=false"));
    DBManager store(FakeStore::environment(qEnvironmentVariable(kBurstVariable), 0.0));

    // Each step makes a fresh text record, stores it, and from its completion schedules the next
    // step on a zero timer instead of calling it directly, so the chain never nests calls and the
    // event loop turns between inserts.
    std::function<void()> next = [&] {
        ContentPtr content = PBTextContent::createInstance();
        // The text is the record's own uuid repeated eight times, so every record's data differs.
        const QByteArray text = content->uuid().toUtf8().repeated(8);
        content->setPasteboardTypes({PasteboardTypes::String});
        content->setDataArray(QList<QByteArray>{text});
        content->setKeyword(QString::fromUtf8(text));
        const QString uuid = content->uuid();
        store.insertPbContent(content, [&, uuid](bool inserted) {
            if (inserted) {
                // A line is printed and flushed only for an insert the store reported as done, so
                // every whole line the parent reads names a completed insert.
                std::printf("%s\n", qPrintable(uuid));
                std::fflush(stdout);
            }
            QTimer::singleShot(0, next);
        });
    };
    next();
    return app.exec();
}

} // namespace

class TestCrashSafety : public QObject {
    Q_OBJECT

private:
    TempHome home_;

private slots:
    void aKilledProcessKeepsEveryCompletedInsert()
    {
        QTemporaryDir folder;
        const QString dbPath = folder.filePath(QStringLiteral("db.sqlite3"));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kBurstVariable), dbPath);
        child.setProcessEnvironment(environment);
        // The child is this same executable, started with no arguments; only the variable in its
        // environment sets it apart.
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());

        QByteArray output;
        // Output is gathered inside the polled condition itself, and the wait allows up to a
        // minute for 300 lines.
        QTRY_VERIFY_WITH_TIMEOUT((output += child.readAllStandardOutput()).count('\n') >= 300,
                                 60000);
        child.kill(); // SIGKILL, in the middle of the burst
        QVERIFY(child.waitForFinished());
        output += child.readAllStandardOutput();

        // Only whole lines name inserts that had completed.
        QList<QByteArray> completed = output.split('\n');
        // The last piece after splitting is either empty or a line cut short by the kill, so it is
        // dropped.
        completed.removeLast();
        QVERIFY(completed.size() >= 300);

        SQLite::Database db(dbPath.toStdString(), SQLite::OPEN_READWRITE);
        // The integrity check answers the single row "ok" only for a sound file.
        QCOMPARE(db.execAndGet("PRAGMA integrity_check").getString(), std::string("ok"));
        SQLite::Statement find(db, "SELECT count(*) FROM pb_items WHERE uuid = ?");
        for (const QByteArray& uuid : completed) {
            find.bind(1, uuid.toStdString());
            QVERIFY(find.executeStep());
            // Each printed uuid must have exactly one row, and a failure names the uuid.
            QVERIFY2(find.getColumn(0).getInt() == 1, uuid.constData());
            find.reset();
        }
        const int rows = db.execAndGet("SELECT count(*) FROM pb_items").getInt();
        // Rows may outnumber lines, because an insert can complete after the kill has stopped its
        // line from being printed.
        QVERIFY(rows >= completed.size());
    }
};

int main(int argc, char** argv)
{
    // A set variable means this process is the child started by the test below.
    if (qEnvironmentVariableIsSet(kBurstVariable)) {
        return runBurst(argc, argv);
    }
    TestMain::SealedHome sealedHome;
    QCoreApplication app(argc, argv);
    return TestMain::run<TestCrashSafety>(argc, argv);
}

#include "tst_crashsafety.moc"
