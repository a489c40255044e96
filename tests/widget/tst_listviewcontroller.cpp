/*
 * Tests ListViewController against a real message channel. The test plays the application's side
 * with a Wormhole that writes message files under a TempHome. One ImmediateNotifier, shared with
 * Platform, announces those messages, and ChannelSettle waits until each one has been heard. play
 * turns step scripts such as "response A B" or "mark A+" into requests and messages, summaries
 * builds summary lists from such tokens, and uuids prints the list's contents back in the same
 * form. Data-driven cases check contents and row counts for category 0, answered as recent, and
 * category 1, answered as marked; others cover large deletes and their log lines, unreadable,
 * removed or wrongly typed messages, row views, picks sending "copy", and the request identifiers.
 */
#include "archive/BinaryPlistReader.h"
#include "channel/SummaryArchive.h"
#include "channel/Wormhole.h"
#include "platform/Platform.h"
#include "tests/common/ChannelSettle.h"
#include "tests/common/ImmediateNotifier.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestMain.h"
#include "views/CopyAnimationView.h"
#include "widget/ListViewController.h"
#include "widget/TodayItemView.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <mutex>

namespace {

// Channel names passed to the application's Wormhole.
const QString kGroup = QStringLiteral("QZ8K3T6WPM.wormhole");
const QString kDirectory = QStringLiteral("wormhole");

SummaryPtr summary(const QString& uuid, bool marked = false)
{
    // Fixed date and app; desc follows from the uuid ("text of A"), so row labels can be checked
    // against it.
    auto s = std::make_shared<PBContent_Extension>();
    s->uuid = uuid;
    s->date = 1700000000;
    s->app = QStringLiteral("org.example.Editor");
    s->desc = QStringLiteral("text of ") + uuid;
    s->marked = marked;
    return s;
}

// "A B+ C-": summaries A (flag clear), B (flag set), C (flag clear).
SummaryList summaries(const QString& tokens)
{
    SummaryList list;
    // SkipEmptyParts makes an empty string an empty list, which is how a bare "response" step
    // sends nothing.
    for (const QString& token : tokens.split(u' ', Qt::SkipEmptyParts)) {
        // "B+" gives uuid B with the flag set, "C-" gives C with it clear, and "A" gives A clear;
        // only one trailing sign is cut.
        const bool marked = token.endsWith(u'+');
        QString uuid = token;
        if (token.endsWith(u'+') || token.endsWith(u'-')) {
            uuid.chop(1);
        }
        list.append(summary(uuid, marked));
    }
    return list;
}

QStringList uuids(const std::optional<SummaryList>& list)
{
    QStringList result;
    if (list) {
        for (const SummaryPtr& s : *list) {
            // Set flags print "+" and clear ones nothing, so "C-" reads back as "C"; a missing
            // uuid prints as empty text.
            result.append(s->uuid.value_or(QString()) + (s->marked ? u"+" : u""));
        }
    }
    return result;
}

// Twenty summaries R0 … R19.
QString twenty()
{
    QStringList tokens;
    for (int i = 0; i < 20; ++i) {
        tokens.append(QStringLiteral("R%1").arg(i));
    }
    return tokens.join(u' ');
}

// "P0 P1 …": `count` uuids no list holds, as a clear of a large history names.
QString padding(int count)
{
    QStringList tokens;
    for (int i = 0; i < count; ++i) {
        // The "P" prefix appears in no list these tests build, so none of these uuids match a held
        // entry.
        tokens.append(QStringLiteral("P%1").arg(i));
    }
    return tokens.join(u' ');
}

// The panel's "do delete" lines, kept from the test's output while an instance lives; other
// messages go on to the test's own handler.
class DeleteLines {
public:
    DeleteLines()
    {
        // The captured lines are static and shared, so each instance starts from an empty list.
        lines().clear();
        // The handler being replaced is kept, for chaining in handle and for restoring in the
        // destructor.
        previous() = qInstallMessageHandler(&DeleteLines::handle);
    }
    // Copying is deleted, so the saved handler is put back exactly once.
    ~DeleteLines() { qInstallMessageHandler(previous()); }
    DeleteLines(const DeleteLines&) = delete;
    DeleteLines& operator=(const DeleteLines&) = delete;

    static QStringList& lines()
    {
        // Static storage because handle is a plain function pointer with no object to reach.
        static QStringList instance;
        return instance;
    }

private:
    static QtMessageHandler& previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (message.startsWith(QLatin1String("do delete:"))) {
            lines().append(message);
        } else if (previous()) {
            previous()(type, context, message);
        }
    }
};

TodayItemView* cellAt(ListViewController& list, qint64 row)
{
    TableRowView* rowView = list.tableView()->rowViewAtRow(row, false);
    // Null when the row has no view or its content is not a TodayItemView.
    return rowView ? qobject_cast<TodayItemView*>(rowView->contentView()) : nullptr;
}

} // namespace

// The panel's lists fed by the application's side of the channel: real message files, and the
// listeners the list registers.
class TestListViewController : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> home_;
    // One notifier shared by Platform, the application's Wormhole and ChannelSettle.
    std::shared_ptr<ImmediateNotifier> notifier_;
    // The application's side of the channel: it writes the message files the list reads.
    std::unique_ptr<Wormhole> application_;
    std::unique_ptr<ChannelSettle> channel_;

    // The message is heard before this returns.
    void send(const QString& identifier, const ChannelPayload& payload)
    {
        application_->passMessageObject(payload, identifier);
        QVERIFY(channel_->wait());
    }

    // Plays one step: "response A B", "insert A", "mark A+ B-", "delete A", "request", or
    // "reread insert": the identifier announced again while its file still holds the last
    // message, as when the next message's file replaced it before the first read.
    void play(ListViewController& list, const QString& step)
    {
        // "mark A+ B-" splits into verb "mark" and rest "A+ B-"; "request" leaves the rest empty.
        const QString verb = step.section(u' ', 0, 0);
        const QString rest = step.section(u' ', 1);
        if (verb == u"request") {
            list.requestUpdate();
        } else if (verb == u"reread") {
            // A null payload writes nothing new; rest names the identifier to announce, as in
            // "reread insert".
            application_->passMessageObject(std::nullopt, rest);
            QVERIFY(channel_->wait());
        } else if (verb == u"response") {
            // Category 0 is answered as recent and any other category as marked.
            send(list.category() == 0 ? QStringLiteral("response.update.recent")
                                      : QStringLiteral("response.update.marked"),
                 summaries(rest));
        } else if (verb == u"insert") {
            // An insert carries one summary, not a list; value(0) yields a null pointer when no
            // uuid follows.
            send(QStringLiteral("insert"), summaries(rest).value(0));
        } else {
            // "mark" and "delete" use the verb as the identifier and send the whole list.
            send(verb, summaries(rest));
        }
    }

    void writeRaw(const QString& identifier, const QByteArray& bytes)
    {
        // Bytes go straight into the file the list reads, bypassing the archive encoding.
        QFile file(application_->filePathForIdentifier(identifier));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

private slots:
    void init()
    {
        // Created first and reset last, so the channel objects never outlive it.
        home_ = std::make_unique<TempHome>();
        notifier_ = std::make_shared<ImmediateNotifier>();
        Platform::setNotifier(notifier_);
        application_ = std::make_unique<Wormhole>(kGroup, kDirectory, notifier_);
        channel_ = std::make_unique<ChannelSettle>(notifier_);
    }
    void cleanup()
    {
        channel_.reset();
        application_.reset();
        // Platform drops the notifier before the test releases its own reference.
        Platform::setNotifier(nullptr);
        notifier_.reset();
        home_.reset();
    }

    void rules_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("contents");
        QTest::addColumn<int>("rows");

        // With no request yet, a response changes nothing.
        QTest::newRow("nothing heard before the first request")
            << 0 << QStringList{"response A B"} << QStringList{} << 0;
        QTest::newRow("response replaces the contents")
            << 0 << QStringList{"request", "response A B", "response C"} << QStringList{"C"} << 1;
        QTest::newRow("empty response")
            << 1 << QStringList{"request", "response A", "response"} << QStringList{} << 0;
        QTest::newRow("insert before any response changes nothing")
            << 0 << QStringList{"request", "insert A"} << QStringList{} << 0;
        // 23 summaries are held with the newest inserts first, but only 20 rows show.
        QTest::newRow("twenty and three inserts show twenty")
            << 0
            << QStringList{"request", "response " + twenty(), "insert X", "insert Y", "insert Z"}
            << (QStringList{"Z", "Y", "X"} + twenty().split(u' ')) << 20;
        // Inserting a uuid already held adds no second entry.
        QTest::newRow("insert of a held uuid shows it once, delete removes it")
            << 0 << QStringList{"request", "response A B", "insert B", "delete B"}
            << QStringList{"A"} << 1;
        QTest::newRow("an insert file read twice shows its record once")
            << 0 << QStringList{"request", "response A", "insert X", "reread insert"}
            << QStringList{"X", "A"} << 2;
        QTest::newRow("Recents ignores mark")
            << 0 << QStringList{"request", "response A B", "mark C+ A-"} << QStringList{"A", "B"}
            << 2;
        QTest::newRow("Marked ignores insert")
            << 1 << QStringList{"request", "response A+", "insert B"} << QStringList{"A+"} << 1;
        // Each new marked summary goes on top, so B, marked last, comes first.
        QTest::newRow("mark of two new summaries: last one first")
            << 1 << QStringList{"request", "response O+", "mark A+ B+"}
            << QStringList{"B+", "A+", "O+"} << 3;
        QTest::newRow("mark clear of a held entry removes it")
            << 1 << QStringList{"request", "response A+ C+ D+", "mark C-"}
            << QStringList{"A+", "D+"} << 2;
        QTest::newRow("mark clear of an unknown uuid changes nothing")
            << 1 << QStringList{"request", "response A+", "mark D-"} << QStringList{"A+"} << 1;
        // E arrives with its flag clear and is not kept; marking it puts it first.
        QTest::newRow("mark set of the third entry moves it to the top")
            << 1 << QStringList{"request", "response A+ B+ E-", "mark E+"}
            << QStringList{"E+", "A+", "B+"} << 3;
        QTest::newRow("mark before any response changes nothing")
            << 1 << QStringList{"request", "mark A+"} << QStringList{} << 0;
        // One delete names Q, which no entry holds, alongside B.
        QTest::newRow("delete on both lists, unknown uuids ignored")
            << 1 << QStringList{"request", "response A+ B+ C+", "delete B Q"}
            << QStringList{"A+", "C+"} << 2;
        QTest::newRow("delete on Recents")
            << 0 << QStringList{"request", "response A B", "delete A"} << QStringList{"B"} << 1;
    }

    void rules()
    {
        QFETCH(int, category);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, contents);
        QFETCH(int, rows);

        ListViewController list;
        list.setCategory(category);
        list.resize(320, 48 * 30);
        list.show();
        for (const QString& step : steps) {
            play(list, step);
        }
        // Contents are checked before reloadIfNeeded; the table's rows follow only after it.
        QCOMPARE(uuids(list.contents()), contents);
        list.reloadIfNeeded();
        QCOMPARE(list.tableView()->numberOfRows(), qint64(rows));
        // The table and the empty view are shown one at a time: the table only when rows exist.
        QCOMPARE(list.tableView()->isHidden(), rows == 0);
        QCOMPARE(list.emptyView()->isHidden(), rows != 0);
    }

    void markedShowsEveryEntry()
    {
        ListViewController list;
        list.setCategory(1);
        list.resize(320, 300);
        list.show();
        list.requestUpdate();
        QStringList tokens;
        // 25 marked entries, more than the 20 rows Recents shows.
        for (int i = 0; i < 25; ++i) {
            tokens.append(QStringLiteral("M%1+").arg(i));
        }
        send(QStringLiteral("response.update.marked"), summaries(tokens.join(u' ')));
        list.reloadIfNeeded();
        QCOMPARE(list.tableView()->numberOfRows(), qint64(25));
        // Views exist for the rows on screen only.
        QVERIFY(list.tableView()->visibleRows().size() < 10);
    }

    void deleteLogsEveryReceivedUuid()
    {
        ListViewController list;
        list.setCategory(0);
        list.requestUpdate();
        send(QStringLiteral("response.update.recent"), summaries("A"));
        // Each line is expected exactly once, both for A, which was held, and for Q, which was
        // not; a missing line fails the test.
        QTest::ignoreMessage(QtInfoMsg, "do delete:A");
        QTest::ignoreMessage(QtInfoMsg, "do delete:Q");
        send(QStringLiteral("delete"), summaries("A Q"));
        QCOMPARE(uuids(list.contents()), QStringList{});
    }

    // A clear names every record of the history: the list matches it away from the main
    // thread, and messages heard meanwhile still apply after it, in their order.
    void largeDeleteKeepsTheRules_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("contents");

        // 1500 unknown uuids make the delete large, so it takes the slower path described above.
        const QString many = padding(1500);
        QTest::newRow("Recents, unknown uuids ignored")
            << 0 << QStringList{"request", "response A B C", "delete " + many + " C A"}
            << QStringList{"B"};
        QTest::newRow("Marked") << 1
                                << QStringList{"request", "response A+ B+ C+", "delete B " + many}
                                << QStringList{"A+", "C+"};
        // B is held twice; one mention removes only the first, leaving the entry with its flag
        // clear.
        QTest::newRow("a uuid held twice and named once: the first goes")
            << 1 << QStringList{"request", "response B+ A+ B-", "delete " + many + " B"}
            << QStringList{"A+", "B"};
        QTest::newRow("named twice: both go")
            << 1 << QStringList{"request", "response B+ A+ B-", "delete B " + many + " B"}
            << QStringList{"A+"};
        // The insert follows the delete, so A comes back, on top.
        QTest::newRow("an insert of the deleted uuid right after it stays")
            << 0 << QStringList{"request", "response A B", "delete " + many + " A", "insert A"}
            << QStringList{"A", "B"};
        QTest::newRow("a mark right after it")
            << 1 << QStringList{"request", "response A+ B+", "delete " + many + " A", "mark C+"}
            << QStringList{"C+", "B+"};
        // The response after both deletes replaces whatever they left.
        QTest::newRow("two in a row, then a response")
            << 0
            << QStringList{"request", "response A B C", "delete " + many + " A", "delete B " + many,
                           "response D E"}
            << QStringList{"D", "E"};
        // The deletes remove A and B, and the insert puts F above the remaining C.
        QTest::newRow("two in a row, then an insert")
            << 0
            << QStringList{"request", "response A B C", "delete " + many + " A", "delete B " + many,
                           "insert F"}
            << QStringList{"F", "C"};
    }

    void largeDeleteKeepsTheRules()
    {
        QFETCH(int, category);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, contents);

        // Keeps the 1500-odd delete lines out of the test's output.
        const DeleteLines lines;
        ListViewController list;
        list.setCategory(category);
        list.resize(320, 48 * 30);
        list.show();
        for (const QString& step : steps) {
            play(list, step);
        }
        // The delete may finish after play returns, so the contents are polled.
        QTRY_COMPARE_WITH_TIMEOUT(uuids(list.contents()), contents, 30000);
    }

    // Every received uuid has its line, in order; the window turns while they are written.
    void largeDeleteLogsEveryUuidWhileTheLoopTurns()
    {
        const DeleteLines lines;
        ListViewController list;
        list.setCategory(0);
        list.requestUpdate();
        send(QStringLiteral("response.update.recent"), summaries("A"));
        // 3000 unknown uuids followed by the held A: 3001 lines are expected.
        const SummaryList received = summaries(padding(3000) + QStringLiteral(" A"));
        send(QStringLiteral("delete"), received);
        qsizetype writtenAtTurn = -1;
        // Runs on the first loop turn after the send and records how many lines existed then.
        QTimer::singleShot(0, [&] { writtenAtTurn = DeleteLines::lines().size(); });
        QTRY_COMPARE_WITH_TIMEOUT(DeleteLines::lines().size(), received.size(), 30000);
        // Fewer than all at that turn means the lines were still being written while the loop ran.
        QVERIFY(writtenAtTurn >= 0 && writtenAtTurn < received.size());
        for (qsizetype i = 0; i < received.size(); ++i) {
            // Lines come in the order the uuids were received.
            QCOMPARE(DeleteLines::lines().at(i), QStringLiteral("do delete:") + *received[i]->uuid);
        }
        QTRY_COMPARE_WITH_TIMEOUT(uuids(list.contents()), QStringList{}, 30000);
    }

    // Whatever another process leaves in a message file, the list keeps its rows.
    void hostileFilesKeepTheRows_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QByteArray>("bytes");
        // Short bytes that do not decode.
        const QByteArray garbage = "bplist00\xff\xff\xff";
        const QByteArray whole = SummaryArchive::encode(summaries("C D"));
        // The first half of a valid two-summary encoding.
        const QByteArray truncated = whole.left(whole.size() / 2);
        for (const char* identifier : {"response.update.recent", "insert", "delete"}) {
            QTest::addRow("%s: garbage", identifier) << QString::fromLatin1(identifier) << garbage;
            QTest::addRow("%s: empty", identifier)
                << QString::fromLatin1(identifier) << QByteArray();
            QTest::addRow("%s: truncated", identifier)
                << QString::fromLatin1(identifier) << truncated;
            QTest::addRow("%s: oversized", identifier)
                << QString::fromLatin1(identifier)
                << QByteArray(BinaryPlistReader::kMaxBytes + 1, 'x');
        }
    }

    void hostileFilesKeepTheRows()
    {
        QFETCH(QString, identifier);
        QFETCH(QByteArray, bytes);
        ListViewController list;
        list.setCategory(0);
        list.show();
        list.requestUpdate();
        send(QStringLiteral("response.update.recent"), summaries("A B"));
        writeRaw(identifier, bytes);
        // Announced directly, so the list reads the raw bytes just written.
        notifier_->post(identifier);
        QVERIFY(channel_->wait());
        QCOMPARE(uuids(list.contents()), (QStringList{"A", "B"}));
    }

    void wrongClassesKeepTheRows_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<int>("kind"); // 0 empty text, 1 one summary, 2 a list
        QTest::newRow("response of the empty text") << "response.update.recent" << 0;
        QTest::newRow("response of one summary") << "response.update.recent" << 1;
        QTest::newRow("insert of the empty text") << "insert" << 0;
        QTest::newRow("insert of a list") << "insert" << 2;
        QTest::newRow("delete of one summary") << "delete" << 1;
        QTest::newRow("delete of the empty text") << "delete" << 0;
    }

    void wrongClassesKeepTheRows()
    {
        QFETCH(QString, identifier);
        QFETCH(int, kind);
        ListViewController list;
        list.setCategory(0);
        list.requestUpdate();
        send(QStringLiteral("response.update.recent"), summaries("A B"));
        // Each payload has the wrong type for its identifier: responses and deletes carry lists,
        // inserts carry one summary.
        const ChannelPayload payload = kind == 0   ? ChannelPayload(QString())
                                       : kind == 1 ? ChannelPayload(summary("A"))
                                                   : ChannelPayload(summaries("A"));
        send(identifier, payload);
        QCOMPARE(uuids(list.contents()), (QStringList{"A", "B"}));
    }

    void removedFileKeepsTheRows()
    {
        ListViewController list;
        list.setCategory(0);
        list.requestUpdate();
        send(QStringLiteral("response.update.recent"), summaries("A B"));
        // The list is told about a file that no longer exists, so its read fails.
        QVERIFY(QFile::remove(application_->filePathForIdentifier("response.update.recent")));
        notifier_->post(QStringLiteral("response.update.recent"));
        QVERIFY(channel_->wait());
        QCOMPARE(uuids(list.contents()), (QStringList{"A", "B"}));
    }

    void rowsShowTheirSummaries()
    {
        ListViewController list;
        list.setCategory(0);
        list.resize(320, 48 * 5);
        list.show();
        list.requestUpdate();
        send(QStringLiteral("response.update.recent"), summaries("A B C"));
        list.reloadIfNeeded();
        // All three rows fit in the five-row-high view.
        QCOMPARE(list.tableView()->visibleRows(), (QList<qint64>{0, 1, 2}));
        for (int row = 0; row < 3; ++row) {
            auto* view = cellAt(list, row);
            QVERIFY(view);
            // The cell holds the same shared summary as the contents.
            QCOMPARE(view->content(), list.contents()->at(row));
            QCOMPARE(view->contentLabel()->text(), *list.contents()->at(row)->desc);
        }
        // A reload shows the new contents.
        send(QStringLiteral("response.update.recent"), summaries("D"));
        list.reloadIfNeeded();
        QCOMPARE(list.tableView()->visibleRows(), QList<qint64>{0});
        QCOMPARE(cellAt(list, 0)->content()->uuid, std::optional<QString>(QStringLiteral("D")));
    }

    void pickingSendsCopyAndDeselects()
    {
        ListViewController list;
        list.setCategory(1);
        list.resize(320, 48 * 5);
        list.show();
        list.requestUpdate();
        send(QStringLiteral("response.update.marked"), summaries("A+ B+ C+"));
        list.reloadIfNeeded();

        QList<OptionalPayload> copies;
        // Listens on the application's side for what the list sends back.
        application_->listenForMessageWithIdentifier(
            QStringLiteral("copy"), [&copies](const OptionalPayload& p) { copies.append(p); });
        // The same row twice: clearing the selection lets the second click count as a new pick.
        for (int pick = 0; pick < 2; ++pick) {
            TableRowView* row = list.tableView()->rowViewAtRow(1, false);
            QVERIFY(row);
            QTest::mouseClick(list.tableView()->viewport(), Qt::LeftButton, {},
                              row->geometry().center());
            // -1 means no row is selected.
            QCOMPARE(list.tableView()->selectedRow(), qint64(-1));
            // The confirmation plays in that row.
            QVERIFY(cellAt(list, 1)->animationContainer()->findChild<CopyAnimationView*>());
            QTRY_COMPARE(copies.size(), pick + 1);
            const OptionalPayload& sent = copies.last();
            QVERIFY(sent && std::holds_alternative<SummaryPtr>(*sent));
            // Row 1 holds B, with its flag set, as the response gave it.
            QCOMPARE(std::get<SummaryPtr>(*sent)->uuid, std::optional<QString>("B"));
            QVERIFY(std::get<SummaryPtr>(*sent)->marked);
        }
    }

    // Quick picks reach the application in the order they were made: each "copy" is announced
    // with its own file in place, and the last pick is the one the file keeps.
    void quickPicksReachTheApplicationInTheirOrder()
    {
        ListViewController list;
        list.setCategory(1);
        list.resize(320, 48 * 5);
        list.show();
        list.requestUpdate();
        send(QStringLiteral("response.update.marked"), summaries("A+ B+ C+"));
        list.reloadIfNeeded();

        const QString path = application_->filePathForIdentifier(QStringLiteral("copy"));
        std::mutex mutex;
        QStringList heard;
        // Called on the sending thread as each announcement goes out; the file is read there.
        Subscription hearing = notifier_->observe(QStringLiteral("copy"), [&] {
            QFile file(path);
            const OptionalPayload payload = file.open(QIODevice::ReadOnly)
                                                ? SummaryArchive::decode(file.readAll())
                                                : std::nullopt;
            const SummaryPtr* summary = payload ? std::get_if<SummaryPtr>(&*payload) : nullptr;
            const std::lock_guard lock(mutex);
            // Unreadable or missing files record empty text, which then fails the comparison with
            // the picks.
            heard.append(summary && *summary ? (*summary)->uuid.value_or(QString()) : QString());
        });
        QStringList picked;
        const QStringList uuids{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        for (int pick = 0; pick < 60; ++pick) {
            const int row = (pick * 2) % 3; // rows 0, 2, 1, 0, ...: never the same twice
            TableRowView* rowView = list.tableView()->rowViewAtRow(row, false);
            QVERIFY(rowView);
            QTest::mouseClick(list.tableView()->viewport(), Qt::LeftButton, {},
                              rowView->geometry().center());
            picked.append(uuids[row]);
        }
        // The lambda is called on each retry and takes the lock every time.
        QTRY_VERIFY([&] {
            const std::lock_guard lock(mutex);
            return heard.size() == picked.size();
        }());
        const std::lock_guard lock(mutex);
        QCOMPARE(heard, picked);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file keeps the last pick's summary.
        const OptionalPayload last = SummaryArchive::decode(file.readAll());
        QVERIFY(last && std::holds_alternative<SummaryPtr>(*last));
        QCOMPARE(std::get<SummaryPtr>(*last)->uuid, std::optional<QString>(picked.last()));
    }

    void listGoneDropsMessages()
    {
        auto list = std::make_unique<ListViewController>();
        list->setCategory(0);
        list->requestUpdate();
        // The list is gone before the response; send still requires the channel to settle.
        list.reset();
        send(QStringLiteral("response.update.recent"), summaries("A"));
    }

    void requestNamesTheList_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("request");
        QTest::newRow("Recents") << 0 << "request.update.recent";
        QTest::newRow("Marked") << 1 << "request.update.marked";
    }

    void requestNamesTheList()
    {
        QFETCH(int, category);
        QFETCH(QString, request);
        int heard = 0;
        // Registered before the list exists, so the request it sends is caught.
        application_->listenForMessageWithIdentifier(request,
                                                     [&heard](const OptionalPayload&) { ++heard; });
        ListViewController list;
        list.setCategory(category);
        list.requestUpdate();
        // No message is sent here; the wait covers the request sent by requestUpdate.
        QVERIFY(channel_->wait());
        // One call to requestUpdate sends exactly one request.
        QCOMPARE(heard, 1);
    }
};

QUILLBOX_TEST_MAIN(TestListViewController)
#include "tst_listviewcontroller.moc"
