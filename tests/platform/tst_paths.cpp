#include "platform/Paths.h"
#include "tests/common/FileMode.h"
#include "tests/common/TempHome.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

class TestPaths : public QObject {
    Q_OBJECT

private slots:
    void foldersAreUnderDataHomeAndOwnerOnly()
    {
        TempHome home;
        const QString documents = Paths::documentsFolder();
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
        QVERIFY(!Paths::makePrivateFolder(home.path() + QStringLiteral("/a/b"), false));
        QVERIFY(Paths::makePrivateFolder(home.path() + QStringLiteral("/a/b"), true));
    }

    void atomicWriteReplacesWholeFileOwnerOnly()
    {
        TempHome home;
        const QString path = home.path() + QStringLiteral("/file");
        QVERIFY(Paths::writeFileAtomically(path, QByteArray(10000, 'a')));
        QVERIFY(Paths::writeFileAtomically(path, "short"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("short"));
        QCOMPARE(fileMode(path), 0600);
    }

    void atomicWriteIntoMissingFolderFails()
    {
        TempHome home;
        QVERIFY(!Paths::writeFileAtomically(home.path() + QStringLiteral("/none/file"), "x"));
    }
};

QTEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
