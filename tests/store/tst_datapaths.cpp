/*
 * Seeds a real history with rows whose data column names things other than the store's own files:
 * a file outside the data folder, paths that leave the folder through dot-dot or links, a
 * process's environment, a named pipe and a folder. For each kind, three rows are planted, and one
 * of them is each sent through a widget copy, a delete and the synchronous clear. The test then
 * checks that no secret bytes reach the clipboard or the store's log, that the table ends empty,
 * and that every planted entry keeps its kind. A second test puts the store's own files and an
 * outside path in one row, and checks that only the own files are read and removed.
 */
#include "store/PBWatcher.h"
#include "tests/common/StoreLines.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestData.h"
#include "tests/common/TestMain.h"
#include "tests/fakes/FakeWorkspace.h"
#include "tests/store/StoreFixture.h"

#include <QDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

using TestData::newUuid;
using TestData::readFile;
using TestData::writeFile;

// Content of the outside file, so a clipboard item or a log line holding it would show the file
// was read.
const QByteArray kSecret = "root:$6$not-for-the-clipboard";

// What stands at a path, without following a link: 'f' file, 'l' link, 'd' folder, 'p' pipe.
char entryKind(const QString& path)
{
    // lstat describes the entry itself, so a link reports 'l' rather than its target's kind, and
    // '-' means nothing stands at the path.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return '-';
    }
    if (S_ISLNK(info.st_mode)) {
        return 'l';
    }
    if (S_ISDIR(info.st_mode)) {
        return 'd';
    }
    if (S_ISFIFO(info.st_mode)) {
        return 'p';
    }
    // '?' covers any other kind, such as a socket or a device.
    return S_ISREG(info.st_mode) ? 'f' : '?';
}

} // namespace

class TestDataPaths : public QObject {
    Q_OBJECT

private:
    TempHome home_;

    // The data folder the store writes its files to, as given by the shared data manager.
    QString dataFolder() const { return DataManager::sharedManager().savePath(); }
    // A file of someone else's, outside the data folder.
    QString victim() const { return home_.path() + QStringLiteral("/elsewhere/shadow"); }

    // Makes what a hostile row names and answers the path to store in its data column.
    QString plant(const QString& kind, const QString& uuid) const
    {
        // Path of the uuid's own first file, for the kinds that plant something inside the data
        // folder under that name.
        const QString own = dataFolder() + QLatin1Char('/') + uuid + QStringLiteral(".txt");
        if (kind == u"absolute path elsewhere") {
            return victim();
        }
        if (kind == u"dot-dot out of the folder") {
            // The relative path from the data folder to the victim starts with "..", so the stored
            // path begins inside the folder but resolves outside it.
            return dataFolder() + QLatin1Char('/') + QDir(dataFolder()).relativeFilePath(victim());
        }
        if (kind == u"link in the folder to a file elsewhere") {
            // The link bears the name of an own file but points at the victim.
            QFile::link(victim(), own);
            return own;
        }
        if (kind == u"path through a linked folder") {
            const QString link = dataFolder() + QLatin1Char('/') + uuid;
            // A link named after the uuid points at the victim's folder, so the stored path walks
            // through it to the victim.
            QFile::link(QFileInfo(victim()).path(), link);
            return link + QStringLiteral("/shadow");
        }
        if (kind == u"a process's environment") {
            return QStringLiteral("/proc/self/environ");
        }
        if (kind == u"named pipe in the folder") {
            ::mkfifo(QFile::encodeName(own).constData(), 0600);
            return own;
        }
        if (kind == u"folder in the folder") {
            QDir().mkdir(own);
            return own;
        }
        // An unknown kind gives an empty path.
        return QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QDir().mkpath(QFileInfo(victim()).path()));
        // The victim is written once for all rows of the data-driven test, and every case checks
        // that it is unchanged.
        QVERIFY(writeFile(victim(), kSecret));
    }

    void hostilePathsAreNeitherReadNorDeleted_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char* kind :
             {"absolute path elsewhere", "dot-dot out of the folder",
              "link in the folder to a file elsewhere", "path through a linked folder",
              "a process's environment", "named pipe in the folder", "folder in the folder"}) {
            QTest::newRow(kind) << QString::fromLatin1(kind);
        }
    }

    // Rows of a real history that name something other than our own data files: "copy" puts
    // none of it on the clipboard, and neither a delete nor the pass at quitting removes it.
    void hostilePathsAreNeitherReadNorDeleted()
    {
        QFETCH(QString, kind);
        StoreFixture fixture;
        fixture.settings.setSaveMode(2); // "Clear when exiting"
        auto workspace = std::make_shared<FakeWorkspace>();
        PBWatcher watcher(fixture.pasteboard, workspace);
        fixture.watcher = &watcher;
        auto store = fixture.makeStore();
        WidgetEnd widget(fixture.notifier, {});

        // Three uuids, one for each road a record can take out of the store: copy, delete and
        // clear at quitting.
        const QString copied = newUuid(), deleted = newUuid(), cleared = newUuid();
        QMap<QString, QString> planted;
        for (const QString& uuid : {copied, deleted, cleared}) {
            planted.insert(uuid, plant(kind, uuid));
            // The kind is also the keyword, so every row is a plain text row whose data column
            // alone is hostile.
            fixture.addRow(Row(uuid, 100).withData(planted[uuid]).withKeyword(kind));
        }
        // The kind of each planted entry before the store touches it; the same entries must have
        // the same kinds at the end, so nothing was removed or replaced.
        QMap<QString, char> before;
        for (const QString& path : planted) {
            before.insert(path, entryKind(path));
        }
        StoreFixture::reload(*store);
        QCOMPARE(store->recentItems().size(), 3);
        ContentPtr toDelete;
        for (const ContentPtr& record : store->recentItems()) {
            if (record->uuid() == deleted) {
                toDelete = record;
            }
        }

        {
            StoreLines lines;
            auto summary = std::make_shared<PBContent_Extension>();
            summary->uuid = copied;
            // A summary that carries only the uuid is enough for the widget's copy request to name
            // the record.
            widget.send(ChannelPayload(summary), QStringLiteral("copy"));
            QTRY_COMPARE(fixture.pasteboard->ownItems().size(), 1);
            // The copy still puts one item on the clipboard, but its text is empty because the
            // planted path was not read.
            QCOMPARE(fixture.pasteboard->ownItems()[0].dataForType(PasteboardTypes::String),
                     QByteArray());
            // Exactly one store line names the copied uuid, and no line carries the secret or the
            // planted path.
            QCOMPARE(StoreLines::naming(copied), 1);
            for (const QString& line : StoreLines::lines()) {
                QVERIFY(!line.contains(QString::fromLatin1(kSecret)));
                QVERIFY(!line.contains(planted[copied]));
            }
        }
        {
            StoreLines lines;
            bool done = false;
            store->deletePbContents({toDelete}, [&] { done = true; });
            QTRY_VERIFY(done);
            // The files go after the lists have let go of the record, off the main thread.
            QTRY_COMPARE(StoreLines::naming(deleted), 1);
        }
        {
            StoreLines lines;
            // The clear runs synchronously, so its one line is there as soon as the call returns.
            store->syncClearContents(true);
            QCOMPARE(StoreLines::naming(cleared), 1);
        }
        // All three rows are gone from the table, the victim still holds the secret, and each
        // planted entry keeps its kind.
        QVERIFY(fixture.tableRows().isEmpty());
        QCOMPARE(readFile(victim()), kSecret);
        for (const QString& path : planted) {
            QCOMPARE(entryKind(path), before.value(path));
        }
    }

    // Our own files beside a hostile path keep their places and are read and removed.
    void ownFilesBesideAHostileOne()
    {
        StoreFixture fixture;
        auto store = fixture.makeStore();
        const ContentPtr own = makeText(QStringLiteral("own"), 100, true);
        const QString first = own->dataPathArray()->first();
        // A third file named like the store's own files, after the uuid with " 3.data", placed
        // where the record's own file would be.
        const QString second =
            dataFolder() + QLatin1Char('/') + own->uuid() + QStringLiteral(" 3.data");
        QVERIFY(writeFile(second, "third"));
        // The row lists three types and three paths, and the middle path is the outside file.
        fixture.addRow(
            Row(own->uuid(), 100)
                .withPbType(QStringLiteral("a|b|c"))
                .withData(first + QLatin1Char('|') + victim() + QLatin1Char('|') + second));
        StoreFixture::reload(*store);
        QCOMPARE(store->recentItems().size(), 1);
        const ContentPtr loaded = store->recentItems()[0];
        // The outside path reads as empty bytes, while the own files on either side are read whole
        // and in their places.
        QCOMPARE(loaded->dataArray(),
                 std::optional<QList<QByteArray>>({"own", QByteArray(), "third"}));
        bool done = false;
        store->deletePbContents({loaded}, [&] { done = true; });
        QTRY_VERIFY(done);
        // Both own files are removed off the main thread, so the check is polled, and the victim
        // stays as it was.
        QTRY_VERIFY(!QFile::exists(first) && !QFile::exists(second));
        QCOMPARE(readFile(victim()), kSecret);
    }
};

QUILLBOX_TEST_GUILESS_MAIN(TestDataPaths)
#include "tst_datapaths.moc"
