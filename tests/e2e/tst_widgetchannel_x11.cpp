#include "channel/Wormhole.h"
#include "platform/PasteboardTypes.h"
#include "platform/linux/DBusNotifier.h"
#include "tests/common/ForeignClipboard.h"
#include "tests/common/HistoryFile.h"
#include "tests/common/QuillboxProcess.h"
#include "tests/common/TempHome.h"

#include <QtTest>

#include <csignal>

namespace {

// The test plays the widget: its own endpoint on the same group folder and the real bus.
struct StandInWidget {
    Wormhole wormhole{QStringLiteral("QZ8K3T6WPM.wormhole"), QStringLiteral("wormhole"),
                      std::make_shared<DBusNotifier>()};
    // Incremented once per message received, so a test waits for a reply by watching a count rise
    // past a baseline taken before its request.
    QHash<QString, int> heard;
    // Holds only the newest payload per identifier; earlier replies are overwritten.
    QHash<QString, OptionalPayload> last;

    StandInWidget()
    {
        // Only these three identifiers are listened for; replies under any other identifier go
        // unrecorded.
        for (const QString& identifier :
             {QStringLiteral("app.launched"), QStringLiteral("response.update.recent"),
              QStringLiteral("response.update.marked")}) {
            wormhole.listenForMessageWithIdentifier(identifier,
                                                    [this, identifier](const OptionalPayload& p) {
                                                        ++heard[identifier];
                                                        last[identifier] = p;
                                                    });
        }
    }

    // The default payload is an empty string, which is what plain requests such as
    // "app.isLaunched" carry.
    void send(const QString& identifier, ChannelPayload payload = QString())
    {
        wormhole.passMessageObject(std::move(payload), identifier);
    }

    // Answers nullopt both when nothing was heard yet (the hash's default value) and when the
    // payload holds some other alternative than a summary list.
    std::optional<SummaryList> list(const QString& identifier) const
    {
        const OptionalPayload payload = last.value(identifier);
        if (!payload || !std::holds_alternative<SummaryList>(*payload)) {
            return std::nullopt;
        }
        return std::get<SummaryList>(*payload);
    }
};

QString uuidFor(int i)
{
    // Pads `i` to twelve decimal digits, e.g. 7 gives "00000000-0000-4000-8000-000000000007", so
    // uuids are distinct and predictable per index.
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
}

// Waits end as soon as their state is there; this long they may take on a loaded machine.
constexpr int kPatienceMs = 30000;

// Log text counted in quillbox's output: one gate line per clipboard change that is captured into
// the history.
const QString kGateLine = QStringLiteral("quillbox.capture: (");
// Counted once per pasteboard change, including those quillbox makes itself when copying a record
// back.
const QString kChangeLine = QStringLiteral("pasteboard.changeCount:");

} // namespace

// A stand-in widget asks a running `quillbox` for its lists and has a record copied back.
class TestWidgetChannelX11 : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> home_;

    // A summary without a uuid yields an empty string, so positions still line up with the
    // expected list.
    static QStringList uuidsOf(const SummaryList& list)
    {
        QStringList result;
        for (const SummaryPtr& summary : list) {
            result.append(summary->uuid.value_or(QString()));
        }
        return result;
    }

private slots:
    // Each test gets its own home, so history and settings never carry over between tests.
    void init() { home_ = std::make_unique<TempHome>(); }
    void cleanup() { home_.reset(); }

    void answersAndCopiesBack()
    {
        // 25 records, one a minute, three of them marked; the two oldest have rich types.
        const double now = QDateTime::currentSecsSinceEpoch();
        const QList<int> marked = {2, 10, 24};
        QList<HistoryFile::Seed> seeds;
        for (int i = 0; i < 25; ++i) {
            HistoryFile::Seed seed;
            seed.uuid = uuidFor(i);
            // Record i is (25 - i) minutes old: i = 0 is 1500 s old (oldest), i = 24 is 60 s old
            // (newest).
            seed.date = now - 60.0 * (25 - i);
            seed.pbTypes = {PasteboardTypes::String};
            // The surrounding spaces are deliberate; the summary's desc is expected trimmed,
            // "record 24".
            seed.keyword = QStringLiteral("  record %1 ").arg(i);
            seed.data = {seed.keyword.toUtf8()};
            seed.app = QStringLiteral("org.example.Editor");
            seed.marked = marked.contains(i);
            seeds.append(seed);
        }
        seeds[0].pbTypes = {PasteboardTypes::HTML, PasteboardTypes::String};
        seeds[0].data = {"<i>oldest</i>", "oldest"};
        // Three types, two data entries: the third type is not written back.
        seeds[1].pbTypes = {PasteboardTypes::HTML, PasteboardTypes::String, PasteboardTypes::RTF};
        seeds[1].data = {"<u>second</u>", "second"};
        QVERIFY(HistoryFile::seed(seeds));

        StandInWidget widget;
        QuillboxProcess quillbox;
        QVERIFY(quillbox.start());
        // Count 1 is the announcement quillbox makes at start, heard because the widget already
        // listens.
        QTRY_COMPARE(widget.heard.value(QStringLiteral("app.launched")), 1);
        // Waits for the unprompted first recent update, so the baseline taken below already
        // includes it.
        QVERIFY(quillbox.waitForCount(QStringLiteral("response.update.recent"), 1));

        widget.send(QStringLiteral("app.isLaunched"));
        QTRY_COMPARE(widget.heard.value(QStringLiteral("app.launched")), 2);
        const OptionalPayload launched = widget.last.value(QStringLiteral("app.launched"));
        QVERIFY(launched && std::holds_alternative<QString>(*launched));
        // The reply to "app.isLaunched" comes under "app.launched" with an empty string payload.
        QVERIFY(std::get<QString>(*launched).isEmpty());

        const int recentBefore = widget.heard.value(QStringLiteral("response.update.recent"));
        widget.send(QStringLiteral("request.update.recent"));
        QTRY_VERIFY(widget.heard.value(QStringLiteral("response.update.recent")) > recentBefore);
        const auto recent = widget.list(QStringLiteral("response.update.recent"));
        QVERIFY(recent);
        QStringList newest;
        // Indices 24 down to 5 are twenty records, newest first; 0 to 4 fall outside the list.
        for (int i = 24; i >= 5; --i) {
            newest.append(uuidFor(i));
        }
        QCOMPARE(uuidsOf(*recent), newest);
        const SummaryPtr first = recent->first();
        QCOMPARE(first->desc, std::optional<QString>(QStringLiteral("record 24")));
        QCOMPARE(first->app, std::optional<QString>(QStringLiteral("org.example.Editor")));
        // Exact comparison: the date must travel through the channel unrounded.
        QCOMPARE(first->date, seeds[24].date);
        QVERIFY(first->marked);
        // Record 24 is marked and 23 is not, so the flag follows each record rather than its
        // position.
        QVERIFY(!recent->at(1)->marked);

        widget.send(QStringLiteral("request.update.marked"));
        QTRY_COMPARE(widget.heard.value(QStringLiteral("response.update.marked")), 1);
        const auto markedList = widget.list(QStringLiteral("response.update.marked"));
        QVERIFY(markedList);
        // Marked records come newest first, regardless of where they sit in the recent list.
        QCOMPARE(uuidsOf(*markedList), (QStringList{uuidFor(24), uuidFor(10), uuidFor(2)}));

        // "copy" of a record beyond the 20 newest puts its representations on the clipboard,
        // and the watcher lets that change pass unrecorded.
        const auto copyBack = [&](int index) {
            // The baseline is taken before sending, so exactly one new pasteboard change counts as
            // success.
            const int changes = quillbox.count(kChangeLine);
            auto summary = std::make_shared<PBContent_Extension>();
            summary->uuid = uuidFor(index);
            widget.send(QStringLiteral("copy"), summary);
            return quillbox.waitForCount(kChangeLine, changes + 1);
        };
        // Baseline for captured changes; after both copy-backs and one foreign copy it must have
        // grown by exactly one.
        const int gateLines = quillbox.count(kGateLine);
        QVERIFY(copyBack(0));
        QCOMPARE(ForeignClipboard::read(QStringLiteral("text/html")),
                 std::optional<QByteArray>("<i>oldest</i>"));
        QCOMPARE(ForeignClipboard::read(QStringLiteral("text/plain")),
                 std::optional<QByteArray>("oldest"));

        QVERIFY(copyBack(1));
        QCOMPARE(ForeignClipboard::read(QStringLiteral("text/html")),
                 std::optional<QByteArray>("<u>second</u>"));
        // TARGETS lists the types the clipboard owner offers; RTF had no data entry, so it must
        // not be offered.
        const QByteArray targets = ForeignClipboard::read(QStringLiteral("TARGETS")).value_or("");
        QVERIFY2(!targets.contains("rtf"), targets.constData());

        // A foreign copy after them is recorded again: the skip covered one change each.
        ForeignClipboard other;
        QVERIFY(other.xclip(QStringLiteral("text/plain"), "foreign"));
        QVERIFY(quillbox.waitForCount(kGateLine, gateLines + 1));
        // 25 seeded rows plus only the foreign copy, none from the two copy-backs.
        QTRY_COMPARE(HistoryFile::rows().size(), 26);
        QCOMPARE(quillbox.count(kGateLine), gateLines + 1);
        QCOMPARE(HistoryFile::rows().last().keyword, QStringLiteral("foreign"));

        // A "copy" for a record that is not there changes nothing.
        const int changes = quillbox.count(kChangeLine);
        auto missing = std::make_shared<PBContent_Extension>();
        // Index 99 was never seeded.
        missing->uuid = uuidFor(99);
        widget.send(QStringLiteral("copy"), missing);
        widget.send(QStringLiteral("app.isLaunched")); // answered after the "copy" was handled
        QTRY_COMPARE(widget.heard.value(QStringLiteral("app.launched")), 3);
        QCOMPARE(ForeignClipboard::read(QStringLiteral("text/plain")),
                 std::optional<QByteArray>("foreign"));
        // No pasteboard change happened for the missing record, and the foreign text is still on
        // the clipboard.
        QCOMPARE(quillbox.count(kChangeLine), changes);

        QVERIFY(quillbox.quitWith(SIGTERM));
    }

    // A copy of many files is many "insert" messages in a row, faster than a widget reads
    // their one file: the newest records follow them, so the widget ends with all of them.
    void aCopyOfManyFilesEndsWithTheNewestRecords()
    {
        StandInWidget widget;
        QuillboxProcess quillbox;
        QVERIFY(quillbox.start());
        // Waits for quillbox's start-up update first, so the widget's count of 1 below is that
        // update.
        QVERIFY(quillbox.waitForCount(QStringLiteral("response.update.recent"), 1, kPatienceMs));
        QTRY_COMPARE_WITH_TIMEOUT(widget.heard.value(QStringLiteral("response.update.recent")), 1,
                                  kPatienceMs);

        QTemporaryDir folder;
        QByteArray uris;
        QStringList newest;
        // Forty empty files become one uri-list copy, each line ending in CRLF as the
        // text/uri-list format requires.
        for (int i = 0; i < 40; ++i) {
            const QString path = folder.filePath(QStringLiteral("file %1.txt").arg(i));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            uris += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
            newest.prepend(QStringLiteral("file://") + path);
        }
        newest = newest.first(20);
        ForeignClipboard other;
        QVERIFY(other.xclip(QStringLiteral("text/uri-list"), uris));
        // One history row per file shows each uri was recorded as its own record.
        QTRY_COMPARE_WITH_TIMEOUT(HistoryFile::rows().size(), 40, kPatienceMs);
        // The second update is the one sent after the burst of inserts.
        QTRY_COMPARE_WITH_TIMEOUT(widget.heard.value(QStringLiteral("response.update.recent")), 2,
                                  kPatienceMs);
        const auto recent = widget.list(QStringLiteral("response.update.recent"));
        QVERIFY(recent);
        QStringList shown;
        for (const SummaryPtr& summary : *recent) {
            shown.append(summary->desc.value_or(QString()));
        }
        // The widget's final list is exactly the twenty newest files, in order.
        QCOMPARE(shown, newest);
        QVERIFY(quillbox.quitWith(SIGTERM));
    }

    void emptyHistoryAnswersEmptyLists()
    {
        StandInWidget widget;
        QuillboxProcess quillbox;
        QVERIFY(quillbox.start());
        QTRY_COMPARE(widget.heard.value(QStringLiteral("app.launched")), 1);
        QVERIFY(quillbox.waitForCount(QStringLiteral("response.update.recent"), 1));

        const int recentBefore = widget.heard.value(QStringLiteral("response.update.recent"));
        widget.send(QStringLiteral("request.update.recent"));
        // Both requests are sent back to back without waiting in between.
        widget.send(QStringLiteral("request.update.marked"));
        QTRY_VERIFY(widget.heard.value(QStringLiteral("response.update.recent")) > recentBefore);
        QTRY_COMPARE(widget.heard.value(QStringLiteral("response.update.marked")), 1);
        const auto recent = widget.list(QStringLiteral("response.update.recent"));
        const auto marked = widget.list(QStringLiteral("response.update.marked"));
        // An empty history still answers with a list, empty rather than absent.
        QVERIFY(recent && recent->isEmpty());
        QVERIFY(marked && marked->isEmpty());
        QVERIFY(quillbox.quitWith(SIGTERM));
    }
};

QUILLBOX_E2E_MAIN(TestWidgetChannelX11)
#include "tst_widgetchannel_x11.moc"
