/*
 * Checks the folder and file helpers in Paths inside a temporary home from TempHome. Folders must
 * be created under its data home with mode 0700. writeFileAtomically must leave either the
 * complete new content with mode 0600 or, when it fails, the earlier file untouched and nothing
 * beside it. FileSizeLimit makes writes fail on purpose, and fileMode reads back the permission
 * bits.
 */
#include "platform/Paths.h"
#include "tests/common/FileMode.h"
#include "tests/common/FileSizeLimit.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

class TestPaths : public QObject {
    Q_OBJECT

private slots:
    void foldersAreUnderDataHomeAndOwnerOnly()
    {
        TempHome home;
        const QString documents = Paths::dataFolder();
        // dataFolder both returns the path and creates the folder, which the isDir check below
        // relies on; the group container is named by the identifier exactly as given.
        QCOMPARE(documents, home.dataHome() + QStringLiteral("/Quillbox"));
        const QString group = Paths::groupContainer(QStringLiteral("QZ8K3T6WPM.wormhole"));
        QCOMPARE(group, home.dataHome() + QStringLiteral("/QZ8K3T6WPM.wormhole"));
        for (const QString& folder : {documents, group}) {
            QVERIFY(QFileInfo(folder).isDir());
            QCOMPARE(fileMode(folder), 0700);
        }
    }

    void makePrivateFolderWithoutParentsFailsWhenParentIsMissing()
    {
        TempHome home;
        // Without creating parents the call must fail, since a does not exist; allowed to create
        // parents, it makes both a and b.
        QVERIFY(!Paths::makePrivateFolder(home.path() + QStringLiteral("/a/b"), false));
        QVERIFY(Paths::makePrivateFolder(home.path() + QStringLiteral("/a/b"), true));
    }

    void atomicWriteReplacesWholeFileOwnerOnly()
    {
        TempHome home;
        const QString path = home.path() + QStringLiteral("/file");
        QVERIFY(Paths::writeFileAtomically(path, QByteArray(10000, 'a')));
        // Writing 5 bytes over 10000 must leave a 5-byte file, not the new bytes followed by the
        // old tail.
        QVERIFY(Paths::writeFileAtomically(path, "short"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("short"));
        QCOMPARE(fileMode(path), 0600);
    }

    // A large file is written in parts: every byte lands where it belongs.
    void atomicWriteOfALargeFileKeepsEveryByte()
    {
        TempHome home;
        const QString path = home.path() + QStringLiteral("/file");
        // 9437184 + 123 bytes, so the last part is short; the pattern adds i / 4096 so each
        // 4096-byte stretch differs and a misplaced or repeated part would not compare equal.
        QByteArray bytes(9 * 1024 * 1024 + 123, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            bytes[i] = char((i * 7 + i / 4096) & 0xff);
        }
        QVERIFY(Paths::writeFileAtomically(path, bytes));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == bytes);
        QCOMPARE(fileMode(path), 0600);
    }

    void atomicWriteThatCannotBeWrittenWhole_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("withOldFile");
        // Below Qt's write buffer, above it, far above the limit, and of several parts.
        for (const qsizetype size :
             {qsizetype(5000), qsizetype(20000), qsizetype(1000000), qsizetype(9 * 1024 * 1024)}) {
            for (const bool withOldFile : {false, true}) {
                QTest::addRow("%lld bytes%s", static_cast<long long>(size),
                              withOldFile ? ", over an old file" : "")
                    << size << withOldFile;
            }
        }
    }

    void atomicWriteThatCannotBeWrittenWhole()
    {
        QFETCH(qsizetype, size);
        QFETCH(bool, withOldFile);
        TempHome home;
        const QString path = home.path() + QStringLiteral("/file");
        if (withOldFile) {
            QVERIFY(Paths::writeFileAtomically(path, "old"));
        }
        bool written = true;
        {
            // Kept in its own scope so the 4096-byte limit is lifted before the checks read the
            // folder; every size in the data is above it.
            const FileSizeLimit limit(4096);
            written = Paths::writeFileAtomically(path, QByteArray(size, 'a'));
        }
        QVERIFY(!written);
        // Nothing half-written is left: neither at the path nor beside it.
        const QStringList left = QDir(home.path()).entryList(QDir::Files | QDir::Hidden);
        if (withOldFile) {
            QCOMPARE(left, QStringList{QStringLiteral("file")});
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("old"));
        } else {
            QCOMPARE(left, QStringList());
        }
    }

    void atomicWriteIntoMissingFolderFails()
    {
        TempHome home;
        // The parent folder is not created for a file, so the write reports failure.
        QVERIFY(!Paths::writeFileAtomically(home.path() + QStringLiteral("/none/file"), "x"));
    }
};

QUILLBOX_TEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
