#include "tests/common/ForeignClipboard.h"
#include "tests/common/HistoryFile.h"
#include "tests/common/QuillboxProcess.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestData.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <QtTest>

#include <csignal>

namespace {

using TestData::newUuid;
using TestData::readFile;
using TestData::writeFile;

QStringList keywords()
{
    QStringList result;
    for (const HistoryFile::Row& row : HistoryFile::rows()) {
        result.append(row.keyword);
    }
    return result;
}

} // namespace

// The data folder as a whole program sees it: one recorder at a time, and no file left over
// from a copy whose row never came.
class TestDataFolderX11 : public QObject {
    Q_OBJECT

private slots:
    void aSecondProcessDoesNotRecord()
    {
        TempHome home;
        ForeignClipboard clipboard;
        QuillboxProcess first;
        QVERIFY(first.start());

        // Started in another session (on no common bus), it cannot hand over to the first.
        QuillboxProcess second;
        second.setEnvironmentValue(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                                   QStringLiteral("unix:path=/nonexistent/bus"));
        QVERIFY(second.launch());
        QVERIFY(second.waitForExit());
        QCOMPARE(second.exitCode(), 1);
        QCOMPARE(second.count(QStringLiteral("another Quillbox already records into")), 1);
        QCOMPARE(second.count(QStringLiteral("Start Watching")), 0);

        QVERIFY(clipboard.xclip(QStringLiteral("text/plain"), "recorded once"));
        QTRY_COMPARE(keywords(), QStringList{QStringLiteral("recorded once")});

        // The lock goes with its process, even one killed outright.
        first.killHard();
        QuillboxProcess third;
        QVERIFY(third.start());
        QVERIFY(clipboard.xclip(QStringLiteral("text/plain"), "after the first"));
        QTRY_COMPARE(keywords().size(), 2);
        QVERIFY(third.quitWith(SIGTERM));
    }

    void filesNoRowNamesAreSweptAfterStart()
    {
        TempHome home;
        const QString uuid = newUuid();
        HistoryFile::Seed record;
        record.uuid = uuid;
        record.date = 100;
        record.pbTypes = {QStringLiteral("public.utf8-plain-text"), QStringLiteral("public.html")};
        record.data = {"kept", "<b>kept</b>"};
        record.keyword = QStringLiteral("kept");
        QVERIFY(HistoryFile::seed({record}));

        const QString data = home.dataHome() + QStringLiteral("/Quillbox/data");
        const QString orphan = newUuid();
        const QString victim = home.path() + QStringLiteral("/elsewhere");
        QVERIFY(writeFile(victim, "not ours"));
        const QStringList swept = {orphan + QStringLiteral(".txt"),
                                   orphan + QStringLiteral(" 2.data"),
                                   uuid + QStringLiteral(".txt.Ab12Cd")}; // a write cut short
        for (const QString& name : swept) {
            QVERIFY(writeFile(data + u'/' + name, "copied text left behind"));
        }
        const QString link = data + u'/' + newUuid() + QStringLiteral(".txt");
        const QString folder = data + u'/' + newUuid() + QStringLiteral(".txt");
        QVERIFY(QFile::link(victim, link));
        QVERIFY(QDir().mkdir(folder));
        QTest::qWait(1100); // older than the start, to the second

        ForeignClipboard clipboard;
        QuillboxProcess quillbox;
        QVERIFY(quillbox.start());
        QVERIFY(clipboard.xclip(QStringLiteral("text/plain"), "copied at start"));
        QVERIFY(quillbox.waitForCount(QStringLiteral("data sweep: removed 3 files"), 1, 20000));
        QTRY_COMPARE(keywords().size(), 2);

        for (const QString& name : swept) {
            QVERIFY2(!QFile::exists(data + u'/' + name), qPrintable(name));
        }
        QVERIFY(QFile::exists(data + u'/' + uuid + QStringLiteral(".txt")));
        QVERIFY(QFile::exists(data + u'/' + uuid + QStringLiteral(" 2.data")));
        // Only regular files go: a link and a folder stay, and so does what the link names.
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(QFileInfo::exists(victim));
        // The new copy's files were written after the start.
        const auto rows = HistoryFile::rows();
        for (const HistoryFile::Row& row : rows) {
            for (const QString& path : row.data.split(u'|')) {
                QVERIFY2(QFile::exists(path), qPrintable(path));
            }
        }
        QVERIFY(quillbox.quitWith(SIGTERM));
    }
};

QUILLBOX_E2E_MAIN(TestDataFolderX11)
#include "tst_datafolder_x11.moc"
