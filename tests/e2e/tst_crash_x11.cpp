#include "channel/SummaryArchive.h"
#include "tests/common/ForeignClipboard.h"
#include "tests/common/HistoryFile.h"
#include "tests/common/QuillboxProcess.h"
#include "tests/common/TempHome.h"

#include <QtTest>

#include <csignal>

// `kill -9` in the middle of a burst of copies: the history opens afterwards, sound, with every
// record whose insert had completed, and the next run goes on recording.
class TestCrashX11 : public QObject {
    Q_OBJECT

    static QSet<QString> storedUuids()
    {
        QSet<QString> result;
        for (const HistoryFile::Row& row : HistoryFile::rows()) {
            result.insert(row.uuid);
        }
        return result;
    }

    static QString lastInsertedUuid(const QString& dataHome)
    {
        QFile file(dataHome + QStringLiteral("/QZ8K3T6WPM.wormhole/wormhole/insert.archive"));
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        const OptionalPayload payload = SummaryArchive::decode(file.readAll());
        if (!payload || !std::holds_alternative<SummaryPtr>(*payload)) {
            return {};
        }
        return std::get<SummaryPtr>(*payload)->uuid.value_or(QString());
    }

private slots:
    void killDuringBurst()
    {
        TempHome home;
        ForeignClipboard clipboard;
        QuillboxProcess quillbox;
        QVERIFY(quillbox.start());

        // Large enough that inserts and data-file writes are under way when the kill comes.
        const QByteArray filler(256 * 1024, 'x');
        QSet<QString> committed;
        QString lastAnnounced;
        for (int i = 0; i < 40; ++i) {
            QVERIFY(clipboard.xclip(QStringLiteral("text/plain"),
                                    "burst " + QByteArray::number(i) + ' ' + filler));
            if (i == 25) {
                // What a reader sees is committed; an announced insert has finished its row.
                committed = storedUuids();
                lastAnnounced = lastInsertedUuid(home.dataHome());
                quillbox.killHard();
            }
        }
        QVERIFY(!committed.isEmpty());
        QVERIFY(!lastAnnounced.isEmpty());

        QCOMPARE(HistoryFile::integrityCheck(), QStringLiteral("ok"));
        const QSet<QString> afterCrash = storedUuids();
        QVERIFY(afterCrash.contains(committed));
        QVERIFY(afterCrash.contains(lastAnnounced));

        // The next run loads the same history and records again.
        QuillboxProcess again;
        QVERIFY(again.start());
        QVERIFY(again.waitForCount(QStringLiteral("response.update.recent"), 1));
        QVERIFY(clipboard.xclip(QStringLiteral("text/plain"), "after the crash"));
        QTRY_COMPARE(storedUuids().size(), afterCrash.size() + 1);
        QVERIFY(again.quitWith(SIGTERM));
        QCOMPARE(HistoryFile::integrityCheck(), QStringLiteral("ok"));
    }
};

QUILLBOX_E2E_MAIN(TestCrashX11)
#include "tst_crash_x11.moc"
