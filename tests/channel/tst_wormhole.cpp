/*
 * Tests Wormhole, a channel that passes messages through files plus notifications.
 * passMessageObject encodes a payload with SummaryArchive into
 * `<dataHome>/<group>/<directory>/<identifier>.archive`, then posts the identifier through the
 * notifier. Listeners registered with listenForMessageWithIdentifier read that file back and are
 * called later from the event loop, never inside the send. init() gives each test a fresh TempHome
 * and FakeNotifier, shared by every endpoint the test builds. The tests cover file and folder
 * modes, sends that must do nothing, listener routing and replacement, destroyed endpoints, and
 * files another process could leave at a message path.
 */
#include "channel/SummaryArchive.h"
#include "channel/Wormhole.h"
#include "tests/common/ImmediateNotifier.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestMain.h"
#include "tests/fakes/FakeNotifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The group and directory name the two folder levels under the data home, and every expected path
// below is built from these same strings.
const QString kGroup = QStringLiteral("QZ8K3T6WPM.wormhole");
const QString kDirectory = QStringLiteral("wormhole");

// Returns only the permission bits, such as 0700 or 0600, or -1 when stat fails, so a missing path
// never equals an expected mode.
int modeOf(const QString& path)
{
    // stat follows symlinks, so on a link this reports the target's mode;
    // writeReplacesAPlantedLink therefore also checks isSymLink separately.
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// Every field is set and only the uuid varies, so decoded payloads are told apart with uuidOf
// alone.
SummaryPtr summary(const QString& uuid)
{
    auto s = std::make_shared<PBContent_Extension>();
    s->uuid = uuid;
    s->date = 1700000000.5;
    s->app = QStringLiteral("org.gnome.TextEditor");
    s->desc = QStringLiteral("hello");
    s->marked = true;
    return s;
}

// What listeners received, in order.
struct Heard {
    // A nullopt entry records a message that was heard without a payload, which is different from
    // no call at all.
    QList<OptionalPayload> payloads;

    // The lambda captures this rather than a copy, so every call made through it is recorded in
    // this Heard.
    Wormhole::Listener listener()
    {
        return [this](const OptionalPayload& payload) { payloads.append(payload); };
    }
};

// Runs the main queue's pending work, and the work that work queues, a few rounds deep.
void settle()
{
    // Four passes also run work posted by the work delivered in earlier passes. It never waits, so
    // an assertion after it only proves the absence of work that was already queued.
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents();
    }
}

// Returns an empty string for nullopt, for a non-summary alternative and for a summary without
// uuid, so one comparison rejects both "no payload" and "wrong kind".
QString uuidOf(const OptionalPayload& payload)
{
    if (!payload || !std::holds_alternative<SummaryPtr>(*payload)) {
        return {};
    }
    return std::get<SummaryPtr>(*payload)->uuid.value_or(QString());
}

} // namespace

class TestWormhole : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // init runs before every test function, so each test starts with an empty data home and a
        // notifier that has posted nothing.
        home_ = std::make_unique<TempHome>();
        notifier_ = std::make_shared<FakeNotifier>();
    }

    void cleanup()
    {
        notifier_.reset();
        home_.reset();
    }

    void filePath()
    {
        Wormhole wormhole(kGroup, kDirectory, notifier_);
        // The expected path is dataHome, then group, then directory, then identifier plus
        // ".archive".
        QCOMPARE(wormhole.filePathForIdentifier("insert"),
                 home_->dataHome() + "/QZ8K3T6WPM.wormhole/wormhole/insert.archive");
        // An empty identifier gives an empty path, not a path ending in "/.archive".
        QVERIFY(wormhole.filePathForIdentifier(QString()).isEmpty());
        // Building the Wormhole alone creates the message folder, open only to its owner.
        QCOMPARE(modeOf(home_->dataHome() + "/QZ8K3T6WPM.wormhole/wormhole"), 0700);
    }

    void sendWritesOwnerOnlyFileAndPosts()
    {
        Wormhole wormhole(kGroup, kDirectory, notifier_);
        const QString path = wormhole.filePathForIdentifier("insert");
        // The send logs the path at info level. ignoreMessage expects that exact message as well
        // as silencing it, and QTest reports it if the message never comes.
        QTest::ignoreMessage(QtInfoMsg, qPrintable("filePath: " + path));
        wormhole.passMessageObject(ChannelPayload(summary("A")), "insert");

        // The identifier is posted once, after the write, and reading the file directly proves
        // that it holds the encoded payload.
        QCOMPARE(notifier_->posted(), QStringList{"insert"});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(uuidOf(SummaryArchive::decode(file.readAll())), QStringLiteral("A"));
        // The message file is 0600, and below the container and the message folder are both
        // checked for 0700.
        QCOMPARE(modeOf(path), 0600);
        const QString container = home_->dataHome() + "/QZ8K3T6WPM.wormhole";
        for (const QString& folder : QStringList{container, container + "/wormhole"}) {
            QCOMPARE(modeOf(folder), 0700);
        }
    }

    void sendWithoutIdentifierDoesNothing()
    {
        Wormhole wormhole(kGroup, kDirectory, notifier_);
        // Neither a payload nor nullopt leads to a write or a post when the identifier is empty.
        wormhole.passMessageObject(ChannelPayload(QString()), QString());
        wormhole.passMessageObject(std::nullopt, QString());
        QVERIFY(notifier_->posted().isEmpty());
        // The folder exists from construction, so an empty list here means that no file was
        // written, not that the folder is missing.
        QVERIFY(QDir(home_->dataHome() + "/QZ8K3T6WPM.wormhole/wormhole")
                    .entryList(QDir::Files)
                    .isEmpty());
    }

    void sendWithoutPayloadPostsWithoutWriting()
    {
        Wormhole wormhole(kGroup, kDirectory, notifier_);
        // A nullopt payload only notifies, and the file check proves that no file was created for
        // it.
        wormhole.passMessageObject(std::nullopt, "app.launched");
        QCOMPARE(notifier_->posted(), QStringList{"app.launched"});
        QVERIFY(!QFile::exists(wormhole.filePathForIdentifier("app.launched")));
    }

    // The listener then reads what an earlier message left.
    void sendWithoutPayloadDeliversTheEarlierFile()
    {
        // Both endpoints share one notifier, so the sender's post reaches the receiver's listener.
        Wormhole sender(kGroup, kDirectory, notifier_);
        Wormhole receiver(kGroup, kDirectory, notifier_);
        Heard heard;
        receiver.listenForMessageWithIdentifier("insert", heard.listener());
        sender.passMessageObject(ChannelPayload(summary("first")), "insert");
        QTRY_COMPARE(heard.payloads.size(), 1);
        // This send writes nothing, so the listener reads again the file left by the first send
        // and gets "first" a second time.
        sender.passMessageObject(std::nullopt, "insert");
        QTRY_COMPARE(heard.payloads.size(), 2);
        QCOMPARE(uuidOf(heard.payloads[1]), QStringLiteral("first"));
    }

    void failedArchivePostsNothingAndKeepsTheFile()
    {
        Wormhole wormhole(kGroup, kDirectory, notifier_);
        wormhole.passMessageObject(ChannelPayload(summary("kept")), "insert");
        // clearPosted empties the record, so the assertion below covers only the second send.
        notifier_->clearPosted();
        // A null SummaryPtr fails to archive: nothing is posted and the earlier "kept" file is
        // left untouched, as the decode below shows.
        wormhole.passMessageObject(ChannelPayload(SummaryPtr()), "insert");
        QVERIFY(notifier_->posted().isEmpty());
        QFile file(wormhole.filePathForIdentifier("insert"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(uuidOf(SummaryArchive::decode(file.readAll())), QStringLiteral("kept"));
    }

    void failedWritePostsNothing()
    {
        Wormhole wormhole(kGroup, kDirectory, notifier_);
        // A folder where the file should be: the write cannot put the file in place.
        QVERIFY(QDir().mkpath(wormhole.filePathForIdentifier("mark")));
        wormhole.passMessageObject(ChannelPayload(SummaryList{summary("A")}), "mark");
        QVERIFY(notifier_->posted().isEmpty());
    }

    void listenerReceivesOnTheMainQueue_data()
    {
        QTest::addColumn<int>("kind"); // the index of the payload's alternative
        // An empty string is still a present payload: the listener must get it as such, not as
        // nullopt.
        QTest::newRow("empty text") << 0;
        QTest::newRow("summary") << 1;
        QTest::newRow("list") << 2;
    }

    void listenerReceivesOnTheMainQueue()
    {
        QFETCH(int, kind);
        const ChannelPayload payload =
            kind == 0   ? ChannelPayload(QString())
            : kind == 1 ? ChannelPayload(summary("one"))
                        : ChannelPayload(SummaryList{summary("a"), summary("b")});
        Wormhole wormhole(kGroup, kDirectory, notifier_);
        Heard heard;
        wormhole.listenForMessageWithIdentifier("message", heard.listener());
        wormhole.passMessageObject(payload, "message");
        // Delivery is deferred even on the sending endpoint itself: nothing is heard until the
        // event loop runs.
        QVERIFY(heard.payloads.isEmpty()); // never inside the send
        // QTRY_COMPARE turns the event loop until the count matches or its default 5 second
        // timeout passes.
        QTRY_COMPARE(heard.payloads.size(), 1);
        QVERIFY(heard.payloads[0]);
        QCOMPARE(heard.payloads[0]->index(), payload.index());
        if (kind == 2) {
            const auto& list = std::get<SummaryList>(*heard.payloads[0]);
            QCOMPARE(list.size(), 2);
            // The list comes back decoded with its order kept: element 1 equals a freshly built
            // "b".
            QVERIFY(list[1]->sameSummary(*summary("b")));
        }
    }

    void listenerOnlyHearsItsIdentifier()
    {
        Wormhole wormhole(kGroup, kDirectory, notifier_);
        Heard heard;
        wormhole.listenForMessageWithIdentifier("delete", heard.listener());
        // An empty list is still a payload, and settle gives a wrongly routed delivery the time to
        // show up.
        wormhole.passMessageObject(ChannelPayload(SummaryList{}), "mark");
        settle();
        QVERIFY(heard.payloads.isEmpty());
    }

    void secondListenerReplacesTheFirst()
    {
        Wormhole wormhole(kGroup, kDirectory, notifier_);
        Heard first;
        Heard second;
        wormhole.listenForMessageWithIdentifier("copy", first.listener());
        // The second registration for "copy" replaces the first on this endpoint. The settle after
        // the second listener's call lets any late call to the first listener run before the
        // check.
        wormhole.listenForMessageWithIdentifier("copy", second.listener());
        wormhole.passMessageObject(ChannelPayload(summary("A")), "copy");
        QTRY_COMPARE(second.payloads.size(), 1);
        settle();
        QVERIFY(first.payloads.isEmpty());
    }

    void twoEndpointsBothHear()
    {
        Wormhole sender(kGroup, kDirectory, notifier_);
        Wormhole recents(kGroup, kDirectory, notifier_);
        Wormhole marked(kGroup, kDirectory, notifier_);
        Heard a;
        Heard b;
        // Listeners on two endpoints for one identifier are independent. Each is called once per
        // notification, and the settle checks that no duplicate follows.
        recents.listenForMessageWithIdentifier("delete", a.listener());
        marked.listenForMessageWithIdentifier("delete", b.listener());
        sender.passMessageObject(ChannelPayload(SummaryList{summary("gone")}), "delete");
        QTRY_COMPARE(a.payloads.size(), 1);
        QTRY_COMPARE(b.payloads.size(), 1);
        settle();
        QCOMPARE(a.payloads.size(), 1); // one call per notification
        QCOMPARE(b.payloads.size(), 1);
    }

    void missingOrUndecodableFileGivesNoPayload_data()
    {
        QTest::addColumn<QByteArray>("content"); // null: no file
        QTest::newRow("no file") << QByteArray();
        QTest::newRow("not an archive") << QByteArray("not an archive at all");
        // Chopping the last 5 bytes of a valid archive gives input that starts right but ends
        // early, and it must give nullopt rather than a partial summary.
        QByteArray truncated = SummaryArchive::encode(summary("A"));
        truncated.chop(5);
        QTest::newRow("truncated archive") << truncated;
    }

    void missingOrUndecodableFileGivesNoPayload()
    {
        QFETCH(QByteArray, content);
        Wormhole wormhole(kGroup, kDirectory, notifier_);
        // A null content means that no file is written, and the nullopt send then only notifies,
        // so the listener reads whatever this row left.
        if (!content.isNull()) {
            QFile file(wormhole.filePathForIdentifier("insert"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        Heard heard;
        wormhole.listenForMessageWithIdentifier("insert", heard.listener());
        wormhole.passMessageObject(std::nullopt, "insert");
        QTRY_COMPARE(heard.payloads.size(), 1);
        // The listener is still called once, with nullopt, for a missing or undecodable file.
        QVERIFY(!heard.payloads[0]);
    }

    void listenWithoutIdentifierRegistersNothing()
    {
        Wormhole wormhole(kGroup, kDirectory, notifier_);
        Heard heard;
        // An empty identifier registers nothing, so neither a send nor a direct post of the empty
        // identifier reaches this listener.
        wormhole.listenForMessageWithIdentifier(QString(), heard.listener());
        wormhole.passMessageObject(std::nullopt, QString());
        notifier_->post(QString());
        settle();
        QVERIFY(heard.payloads.isEmpty());
    }

    void endedEndpointHearsNothing()
    {
        Heard heard;
        {
            // The endpoint is destroyed at the end of this scope, before any event runs, so
            // neither its own queued delivery nor the later endpoint's message may reach its
            // listener.
            Wormhole wormhole(kGroup, kDirectory, notifier_);
            wormhole.listenForMessageWithIdentifier("insert", heard.listener());
            wormhole.passMessageObject(ChannelPayload(summary("A")), "insert");
        }
        Wormhole sender(kGroup, kDirectory, notifier_);
        sender.passMessageObject(ChannelPayload(summary("B")), "insert");
        settle();
        QVERIFY(heard.payloads.isEmpty());
    }

    // Ended after the notification reached it, before its listener's turn came.
    void endedEndpointSkipsItsPendingCall()
    {
        // The reset comes after the send but before settle runs the queued work, so the pending
        // listener call must find its endpoint gone and be dropped.
        auto notifier = std::make_shared<ImmediateNotifier>();
        Heard heard;
        auto wormhole = std::make_unique<Wormhole>(kGroup, kDirectory, notifier);
        wormhole->listenForMessageWithIdentifier("insert", heard.listener());
        wormhole->passMessageObject(ChannelPayload(summary("A")), "insert");
        wormhole.reset();
        settle();
        QVERIFY(heard.payloads.isEmpty());
    }

    void oneFilePerIdentifier()
    {
        Wormhole wormhole(kGroup, kDirectory, notifier_);
        // The second "insert" overwrites the first. The nullopt send for "app.terminate" writes
        // nothing, while the empty-string payload still writes "app.launched", leaving three
        // files.
        wormhole.passMessageObject(ChannelPayload(summary("1")), "insert");
        wormhole.passMessageObject(ChannelPayload(summary("2")), "insert");
        wormhole.passMessageObject(ChannelPayload(SummaryList{}), "response.update.recent");
        wormhole.passMessageObject(std::nullopt, "app.terminate");
        wormhole.passMessageObject(ChannelPayload(QString()), "app.launched");
        QStringList files = QDir(home_->dataHome() + "/QZ8K3T6WPM.wormhole/wormhole")
                                .entryList(QDir::Files | QDir::Hidden);
        files.sort();
        QCOMPARE(files, (QStringList{"app.launched.archive", "insert.archive",
                                     "response.update.recent.archive"}));
    }

    // What another process may leave at a message path: nothing blocks the main thread, no
    // link is followed, and the listener hears the message without a payload.
    void hostileFileGivesNoPayload_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << "pipe";
        QTest::newRow("link to an archive") << "link";
        QTest::newRow("link to a named pipe") << "link to pipe";
        QTest::newRow("dangling link") << "dangling";
        QTest::newRow("larger than a reader takes") << "large";
    }

    void hostileFileGivesNoPayload()
    {
        QFETCH(QString, kind);
        Wormhole wormhole(kGroup, kDirectory, notifier_);
        // Besides the message path, two decoys sit in the home but outside the message folder: a
        // valid archive and a named pipe.
        const QByteArray path = QFile::encodeName(wormhole.filePathForIdentifier("insert"));
        const QByteArray archive = QFile::encodeName(home_->path() + "/elsewhere.archive");
        const QByteArray pipe = QFile::encodeName(home_->path() + "/elsewhere.pipe");
        QFile good(QFile::decodeName(archive));
        QVERIFY(good.open(QIODevice::WriteOnly));
        good.write(SummaryArchive::encode(summary("A")));
        good.close();
        // The pipe is made for every row. Opening a FIFO for reading blocks until a writer opens
        // it, and no writer ever does here.
        QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
        if (kind == "pipe") {
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        } else if (kind == "large") {
            // Sparse: refused by its size, before a byte of it is read.
            QFile large(QFile::decodeName(path));
            QVERIFY(large.open(QIODevice::WriteOnly));
            QVERIFY(large.write(SummaryArchive::encode(summary("A"))) > 0);
            // resize stretches the file one byte past SummaryArchive::kMaxArchiveBytes, leaving a
            // hole rather than written data, so the test stays quick.
            QVERIFY(large.resize(SummaryArchive::kMaxArchiveBytes + 1));
        } else {
            // Even the link to a valid archive must give no payload, since links are not followed;
            // the dangling target does not exist.
            const QByteArray target = kind == "link"           ? archive
                                      : kind == "link to pipe" ? pipe
                                                               : QByteArray("/nonexistent/x");
            QCOMPARE(::symlink(target.constData(), path.constData()), 0);
        }
        Heard heard;
        wormhole.listenForMessageWithIdentifier("insert", heard.listener());
        // Posting straight through the notifier makes the listener read what was planted, without
        // a send that would replace it first.
        notifier_->post("insert");
        QTRY_COMPARE(heard.payloads.size(), 1);
        QVERIFY(!heard.payloads[0]);
    }

    // The link is replaced; the file it points to keeps its bytes and its mode.
    void writeReplacesAPlantedLink()
    {
        Wormhole wormhole(kGroup, kDirectory, notifier_);
        const QString path = wormhole.filePathForIdentifier("insert");
        const QString victim = home_->path() + "/victim";
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("precious");
        file.close();
        // The victim is set to 0644, so a chmod to 0600 that went through the link would show.
        QVERIFY(::chmod(QFile::encodeName(victim).constData(), 0644) == 0);
        // QFile::link creates a symlink at the message path that points to the victim.
        QVERIFY(QFile::link(victim, path));

        wormhole.passMessageObject(ChannelPayload(summary("A")), "insert");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("precious"));
        QCOMPARE(modeOf(victim), 0644);
        // After the send, the path is a regular file of its own, so the write replaced the link
        // instead of writing through it.
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(modeOf(path), 0600);
        QFile message(path);
        QVERIFY(message.open(QIODevice::ReadOnly));
        QCOMPARE(uuidOf(SummaryArchive::decode(message.readAll())), QStringLiteral("A"));
    }

    void folderOpenToOthersIsClosed()
    {
        const QString container = home_->dataHome() + "/QZ8K3T6WPM.wormhole";
        QVERIFY(QDir().mkpath(container + "/wormhole"));
        // The container is opened to others for reading and the message folder for everything;
        // both must be back at 0700 once a send has happened.
        QVERIFY(::chmod(QFile::encodeName(container).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(container + "/wormhole").constData(), 0777) == 0);
        Wormhole wormhole(kGroup, kDirectory, notifier_);
        wormhole.passMessageObject(ChannelPayload(QString()), "app.launched");
        QCOMPARE(modeOf(container), 0700);
        QCOMPARE(modeOf(container + "/wormhole"), 0700);
    }

    // A burst of notifications for one file reads it once, as it is when its turn comes.
    void queuedNotificationsReadTheFileOnce()
    {
        Wormhole sender(kGroup, kDirectory, notifier_);
        Wormhole receiver(kGroup, kDirectory, notifier_);
        Heard heard;
        receiver.listenForMessageWithIdentifier("insert", heard.listener());
        sender.passMessageObject(ChannelPayload(summary("old")), "insert");
        // 148 sends without a body queue notifications between two writes. When the receiver's
        // turn comes it reads only once and sees "latest", so exactly one call is made.
        for (int i = 0; i < 148; ++i) {
            sender.passMessageObject(std::nullopt, "insert");
        }
        sender.passMessageObject(ChannelPayload(summary("latest")), "insert");
        QTRY_COMPARE(heard.payloads.size(), 1);
        QCOMPARE(uuidOf(heard.payloads[0]), QStringLiteral("latest"));

        // A later one is read again, after every read of the burst.
        sender.passMessageObject(ChannelPayload(summary("later")), "insert");
        // This waits for "later", then checks that the burst caused no further reads in between.
        QTRY_COMPARE(uuidOf(heard.payloads.last()), QStringLiteral("later"));
        QCOMPARE(heard.payloads.size(), 2);
    }

    // A large message is read beside the main thread: its event loop keeps turning while the
    // file decodes, and the listeners still hear the messages in the order they came, the
    // large one whole.
    void aLargeMessageIsReadBesideTheMainThreadInOrder()
    {
        // 50000 summaries make the decode long enough that a read blocking the main thread would
        // stall the timer below.
        constexpr int kSummaries = 50000;
        auto notifier = std::make_shared<ImmediateNotifier>();
        Wormhole sender(kGroup, kDirectory, notifier);
        Wormhole receiver(kGroup, kDirectory, notifier);
        QStringList heard;
        SummaryList deleted;
        receiver.listenForMessageWithIdentifier("delete", [&](const OptionalPayload& payload) {
            heard.append(QStringLiteral("delete"));
            if (payload && std::holds_alternative<SummaryList>(*payload)) {
                deleted = std::get<SummaryList>(*payload);
            }
        });
        receiver.listenForMessageWithIdentifier("insert", [&](const OptionalPayload& payload) {
            heard.append(QStringLiteral("insert ") + uuidOf(payload));
        });
        SummaryList many;
        for (int i = 0; i < kSummaries; ++i) {
            many.append(summary(QString::number(i)));
        }
        int turns = 0;
        QTimer turn;
        turn.setInterval(0);
        // The zero-interval timer counts loop turns only until the first listener call, so a count
        // above 10 shows that the loop kept turning while the large file decoded.
        connect(&turn, &QTimer::timeout, [&] {
            if (heard.isEmpty()) {
                ++turns;
            }
        });
        turn.start();
        // "delete" is sent before "insert", and the order check requires that it is heard first,
        // although its read takes far longer.
        sender.passMessageObject(ChannelPayload(many), "delete");
        sender.passMessageObject(ChannelPayload(summary("after")), "insert");
        QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 2, 60000);
        turn.stop();
        QCOMPARE(heard, (QStringList{"delete", "insert after"}));
        QCOMPARE(deleted.size(), kSummaries);
        // The last element's uuid is 49999, which shows that the list arrived whole and in order.
        QCOMPARE(deleted.last()->uuid, std::optional<QString>(QString::number(kSummaries - 1)));
        // A read on the main thread would let it turn a time or two before the read, never
        // through it.
        QVERIFY2(turns > 10, qPrintable(QString::number(turns)));
    }

    void directoryIsMadeAgainWhenRemoved()
    {
        Wormhole wormhole(kGroup, kDirectory, notifier_);
        wormhole.passMessageObject(ChannelPayload(QString()), "app.launched");
        // After the whole group folder is removed, the next send must create both levels again,
        // write the file and post a second time.
        QVERIFY(QDir(home_->dataHome() + "/QZ8K3T6WPM.wormhole").removeRecursively());
        wormhole.passMessageObject(ChannelPayload(QString()), "app.launched");
        QVERIFY(QFile::exists(wormhole.filePathForIdentifier("app.launched")));
        QCOMPARE(notifier_->posted().size(), 2);
    }

    // A message goes to the folder of the environment the endpoint was made in, even when the
    // environment points elsewhere by the time it is sent (one test's home gone, the next one's
    // in its place).
    void folderIsTheOneOfTheEndpointsMaking()
    {
        Wormhole wormhole(kGroup, kDirectory, notifier_);
        // The path is taken while the first TempHome is in place.
        const QString path = wormhole.filePathForIdentifier("insert");
        {
            // While it lives, a second TempHome changes the environment; the send and
            // filePathForIdentifier must still use the first home's folders.
            TempHome later;
            QTest::ignoreMessage(QtInfoMsg, qPrintable("filePath: " + path));
            wormhole.passMessageObject(ChannelPayload(summary("A")), "insert");
            QCOMPARE(wormhole.filePathForIdentifier("insert"), path);
            // Nothing may be created under the later home.
            QVERIFY(!QFileInfo::exists(later.dataHome() + "/QZ8K3T6WPM.wormhole"));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(uuidOf(SummaryArchive::decode(file.readAll())), QStringLiteral("A"));
    }

private:
    std::unique_ptr<TempHome> home_;
    std::shared_ptr<FakeNotifier> notifier_;
};

QUILLBOX_TEST_GUILESS_MAIN(TestWormhole)
#include "tst_wormhole.moc"
