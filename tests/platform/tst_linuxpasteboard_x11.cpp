/*
 * Runs LinuxPasteboard against a live X server. Other applications are played by xclip processes
 * or by X11ClipboardOwner, whose owner mode this binary can also run. The tests check how offered
 * targets map to items and types. They also check the change count, the deadline for owners that
 * stall, refuse or flood targets, taking over content when an owner quits, and serving our own
 * writes to other applications. One pasteboard serves the whole run, so each test measures from
 * the count it finds. Cleanup decides which owners can go without adding a change.
 */
#include "platform/PasteboardTypes.h"
#include "platform/linux/LinuxPasteboard.h"
#include "tests/common/TestData.h"
#include "tests/common/TestMain.h"
#include "tests/common/X11ClipboardOwner.h"

#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <memory>

// The other application: `xclip` for one target, or an xcb owner of ours (X11ClipboardOwner).
namespace {

// One type an item should hold; no data means the type is listed but its bytes never arrived.
struct Expected {
    QString type;
    std::optional<QByteArray> data;
};
using ExpectedItems = QList<QList<Expected>>;
using Offer = QList<std::pair<QString, std::optional<QByteArray>>>;

} // namespace

class TestLinuxPasteboardX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void readsOneTargetFromXclip_data();
    void readsOneTargetFromXclip();
    void readsSeveralTargets_data();
    void readsSeveralTargets();

    void hostileOwners_data();
    void hostileOwners();
    void ownerRetakingEvery20msGivesWholeSnapshots();
    void largeImageArrivesInChunks();
    void takesOverWhenTheOwnerQuits_data();
    void takesOverWhenTheOwnerQuits();

    void copyBackReachesOtherApplicationsTogether();
    void fileCopyBackOffersFileManagerTypes();
    void foreignCopyAfterOursCountsOnce();
    void readsOwnContentBeforeTheEventLoopRuns();
    void announcesEachChange();

private:
    QString writeFile(const QByteArray& bytes);
    void startOwner(const QString& program, const QStringList& arguments);
    void takeClipboard(const QString& program, const QStringList& arguments);
    X11ClipboardOwner& takeClipboard(const QList<X11ClipboardOwner::Target>& targets,
                                     const X11ClipboardOwner::Behaviour& behaviour = {});
    void waitForChange(qint64 before);
    static bool waitForClipboardOwner();
    QByteArray xclipRead(const QString& target);
    QByteArray xclipReadOurs(const QString& target);
    static void compareItems(const QList<PasteboardItem>& items, const ExpectedItems& expected);

    QTemporaryDir dir_;
    // Created once in initTestCase and shared by every test, so its change count carries over from
    // test to test.
    std::unique_ptr<LinuxPasteboard> pasteboard_;
    // xclip processes started as clipboard owners; each stays until it leaves on its own or
    // cleanup kills it.
    std::vector<std::unique_ptr<QProcess>> owners_;
    // In-process owners; those that neither re-take nor belong to a failed test are kept past
    // their test, for the reason given in cleanup.
    std::vector<std::unique_ptr<X11ClipboardOwner>> xcbOwners_;
    // Counter that gives each written file a new name in dir_.
    int files_ = 0;
};

void TestLinuxPasteboardX11::initTestCase()
{
    // The tests speak X11 directly, so they must run on the xcb platform plugin.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(dir_.isValid());
    pasteboard_ = std::make_unique<LinuxPasteboard>();
}

void TestLinuxPasteboardX11::cleanup()
{
    // An owner leaves by itself when the next one takes the clipboard; killing it while it owns
    // the clipboard would be one more change, seen by the next test.
    std::erase_if(owners_,
                  [](const auto& owner) { return owner->state() == QProcess::NotRunning; });
    // One that re-takes the clipboard never leaves by itself; a failed test may leave others.
    std::erase_if(xcbOwners_,
                  [](const auto& owner) { return owner->retakes() || QTest::currentTestFailed(); });
    // After a failure the clipboard state is unknown anyway, so the remaining xclip owners are
    // killed instead of being left to leave by themselves.
    if (QTest::currentTestFailed()) {
        for (auto& owner : owners_) {
            owner->kill();
            owner->waitForFinished(5000);
        }
        owners_.clear();
    }
}

void TestLinuxPasteboardX11::cleanupTestCase()
{
    // At the end of the run a further change no longer matters, so every remaining xclip owner is
    // killed, waiting at most 5 s for each.
    for (auto& owner : owners_) {
        owner->kill();
        owner->waitForFinished(5000);
    }
    owners_.clear();
}

QString TestLinuxPasteboardX11::writeFile(const QByteArray& bytes)
{
    // Files are named 1, 2, 3 and so on in the temporary directory, so each call writes a new
    // file.
    const QString path = dir_.filePath(QString::number(++files_));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        // Aborts the whole run, since no owner could then serve the bytes.
        qFatal("cannot write the test file");
    }
    return path;
}

void TestLinuxPasteboardX11::startOwner(const QString& program, const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    // The owner's errors reach the test log, while its standard output is discarded.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(program, arguments);
    // On failure QVERIFY2 leaves only this helper, and the process is not kept in owners_.
    QVERIFY2(process->waitForStarted(5000), qPrintable(program));
    owners_.push_back(std::move(process));
}

// Starts another owner and waits until the pasteboard has seen its copy.
void TestLinuxPasteboardX11::takeClipboard(const QString& program, const QStringList& arguments)
{
    // Read before the start, so the wait is for exactly one change; 10 s covers a slow start.
    const qint64 before = pasteboard_->changeCount();
    startOwner(program, arguments);
    QTRY_COMPARE_WITH_TIMEOUT(pasteboard_->changeCount(), before + 1, 10000);
}

// Starts an xcb owner and waits until the pasteboard has seen its copy.
X11ClipboardOwner&
TestLinuxPasteboardX11::takeClipboard(const QList<X11ClipboardOwner::Target>& targets,
                                      const X11ClipboardOwner::Behaviour& behaviour)
{
    const qint64 before = pasteboard_->changeCount();
    auto owner = std::make_unique<X11ClipboardOwner>();
    const bool started = owner->start(targets, behaviour);
    // Kept even when it did not start, so cleanup treats it like the others; the wait below then
    // just runs out.
    xcbOwners_.push_back(std::move(owner));
    if (!started) {
        qWarning("the clipboard owner did not start");
    }
    // The reader's deadline is 5 s for the whole offer.
    waitForChange(before);
    // The reference stays valid while the unique_ptr sits in xcbOwners_, even if the vector grows.
    return *xcbOwners_.back();
}

void TestLinuxPasteboardX11::waitForChange(qint64 before)
{
    QElapsedTimer timer;
    timer.start();
    // Polls every 10 ms for up to 15 s and returns without failing either way; the caller's own
    // checks decide.
    while (pasteboard_->changeCount() == before && timer.elapsed() < 15000) {
        QTest::qWait(10);
    }
}

// Waits until some window owns CLIPBOARD: once its owner is gone, the pasteboard takes it over
// on a thread of its own.
bool TestLinuxPasteboardX11::waitForClipboardOwner()
{
    // A separate xcb connection to the default display, closed before returning.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const auto owned = [connection] {
        const QByteArray name("CLIPBOARD");
        // Interns the atom on every poll; a missing reply counts as not owned.
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr);
        if (!atom) {
            return false;
        }
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        // xcb allocates the replies with malloc, so the caller frees them; std::free does nothing
        // with null.
        const bool found = owner && owner->owner != XCB_WINDOW_NONE;
        std::free(owner);
        std::free(atom);
        return found;
    };
    // qWaitFor turns the event loop between polls for up to 15 s; a failed connection skips the
    // wait and reports false.
    const bool found = !xcb_connection_has_error(connection) && QTest::qWaitFor(owned, 15000);
    xcb_disconnect(connection);
    return found;
}

// Reads one target as another application does, with our event loop serving it.
QByteArray TestLinuxPasteboardX11::xclipRead(const QString& target)
{
    QProcess xclip;
    // Waiting through the spy keeps the event loop turning, which a blocking wait for the process
    // would not.
    QSignalSpy finished(&xclip, &QProcess::finished);
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-o"), QStringLiteral("-t"), target});
    if (!finished.wait(10000)) {
        xclip.kill();
        xclip.waitForFinished();
        // A marker in place of the output, so the comparison that follows fails with a readable
        // value.
        return QByteArray("<xclip did not finish>");
    }
    return xclip.readAllStandardOutput();
}

// Reads a content of ours. Every earlier owner leaves once our claim reached the X server; until
// then another application's request may still go to one that is leaving and never answers.
QByteArray TestLinuxPasteboardX11::xclipReadOurs(const QString& target)
{
    // Our writes go out when the event loop turns; another application's paste comes later.
    QCoreApplication::sendPostedEvents();
    // True once no xclip owner runs and every xcb owner that does not re-take has stopped;
    // re-taking owners never stop on their own.
    const auto ownersLeft = [this] {
        return std::none_of(
                   owners_.begin(), owners_.end(),
                   [](const auto& owner) { return owner->state() != QProcess::NotRunning; }) &&
               std::none_of(xcbOwners_.begin(), xcbOwners_.end(), [](const auto& owner) {
                   return !owner->retakes() && owner->running();
               });
    };
    QElapsedTimer timer;
    timer.start();
    // Waits at most 10 s; the read goes ahead even if an owner is still running.
    while (!ownersLeft() && timer.elapsed() < 10000) {
        QTest::qWait(10);
    }
    return xclipRead(target);
}

void TestLinuxPasteboardX11::compareItems(const QList<PasteboardItem>& items,
                                          const ExpectedItems& expected)
{
    // Sizes first: QCOMPARE returns on failure, so the indexed reads below stay in range.
    QCOMPARE(items.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QStringList types;
        for (const auto& entry : expected.at(i)) {
            types.append(entry.type);
        }
        // Types are compared as one joined string, which checks their order as well as which types
        // are present.
        QCOMPARE(items.at(i).types().join(QLatin1Char(' ')), types.join(QLatin1Char(' ')));
        for (const auto& entry : expected.at(i)) {
            // Compared as optionals: std::nullopt expects a type listed without bytes, while
            // QByteArray("") expects an empty value that is present.
            QCOMPARE(items.at(i).dataForType(entry.type), entry.data);
        }
    }
}

void TestLinuxPasteboardX11::readsOneTargetFromXclip_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<ExpectedItems>("expected");
    const QByteArray png = TestData::pngBytes();
    // Each row names the single target xclip offers, the bytes it serves and how the pasteboard
    // should report them.
    QTest::newRow("plain text (UTF8_STRING)")
        << "UTF8_STRING" << QByteArray("Grüße")
        << ExpectedItems{{{PasteboardTypes::String, QByteArray("Grüße")}}};
    QTest::newRow("plain text (text/plain)")
        << "text/plain" << QByteArray("hello")
        << ExpectedItems{{{PasteboardTypes::String, QByteArray("hello")}}};
    QTest::newRow("png") << "image/png" << png << ExpectedItems{{{PasteboardTypes::PNG, png}}};
    // The comment line is skipped, and each URI becomes its own item, still percent-encoded.
    QTest::newRow("uri-list of two files")
        << "text/uri-list" << QByteArray("# two files\r\nfile:///tmp/a%20b\r\nfile:///tmp/c\r\n")
        << ExpectedItems{{{PasteboardTypes::FileURL, QByteArray("file:///tmp/a%20b")}},
                         {{PasteboardTypes::FileURL, QByteArray("file:///tmp/c")}}};
    // The explicit length 9 keeps the leading zero byte; a private type passes through under its
    // own name.
    QTest::newRow("private type") << "application/x-quillbox-test"
                                  << QByteArray("\x00\x01private", 9)
                                  << ExpectedItems{{{"application/x-quillbox-test",
                                                     QByteArray("\x00\x01private", 9)}}};
    // An empty offer is still a present value, not a missing one.
    QTest::newRow("empty private type")
        << "application/x-quillbox-empty" << QByteArray()
        << ExpectedItems{{{"application/x-quillbox-empty", QByteArray("")}}};
    // The link and its title sit on separate lines; only the first line is kept, as UTF-8, whether
    // the offer was UTF-16 or UTF-8.
    QStringEncoder utf16(QStringConverter::Utf16LE);
    QTest::newRow("link as UTF-16 x-moz-url")
        << "text/x-moz-url" << QByteArray(utf16.encode(u"https://example.org/a?b=1\nExample"))
        << ExpectedItems{{{PasteboardTypes::URL, QByteArray("https://example.org/a?b=1")}}};
    QTest::newRow("link as UTF-8 x-moz-url")
        << "text/x-moz-url" << QByteArray("https://example.org/\nExample")
        << ExpectedItems{{{PasteboardTypes::URL, QByteArray("https://example.org/")}}};
}

void TestLinuxPasteboardX11::readsOneTargetFromXclip()
{
    QFETCH(QString, target);
    QFETCH(QByteArray, bytes);
    QFETCH(ExpectedItems, expected);
    takeClipboard(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                            QStringLiteral("clipboard"), QStringLiteral("-t"),
                                            target, QStringLiteral("-i"), writeFile(bytes)});
    compareItems(pasteboard_->items(), expected);
    // Handed over, another application's bytes are no longer held here.
    compareItems(pasteboard_->takeItems(), expected);
    QVERIFY(pasteboard_->items().isEmpty());
}

void TestLinuxPasteboardX11::readsSeveralTargets_data()
{
    QTest::addColumn<Offer>("offer");
    QTest::addColumn<ExpectedItems>("expected");
    const QByteArray html = "<b>bold</b> text";
    // Two targets of one copy become one item with both types, in the order the pasteboard reports
    // them.
    QTest::newRow("html with text")
        << Offer{{"text/html", html}, {"text/plain", "bold text"}}
        << ExpectedItems{
               {{PasteboardTypes::HTML, html}, {PasteboardTypes::String, QByteArray("bold text")}}};
    // Three targets describing the same two files give two file items. The plain text joins the
    // first item, and the copied-files target adds nothing of its own.
    QTest::newRow("file manager copy")
        << Offer{{"x-special/gnome-copied-files", "copy\nfile:///tmp/a\nfile:///tmp/b"},
                 {"text/uri-list", "file:///tmp/a\r\nfile:///tmp/b\r\n"},
                 {"text/plain", "/tmp/a\n/tmp/b"}}
        << ExpectedItems{{{PasteboardTypes::FileURL, QByteArray("file:///tmp/a")},
                          {PasteboardTypes::String, QByteArray("/tmp/a\n/tmp/b")}},
                         {{PasteboardTypes::FileURL, QByteArray("file:///tmp/b")}}};
    // The owner refuses the PNG, which is how a type fails to arrive.
    QTest::newRow("a type that fails to arrive is listed without data")
        << Offer{{"image/png", std::nullopt}, {"text/plain", "caption"}}
        << ExpectedItems{{{PasteboardTypes::PNG, std::nullopt},
                          {PasteboardTypes::String, QByteArray("caption")}}};
    // A password-manager hint of "secret" is dropped and replaced by an empty Concealed marker;
    // any other hint value is dropped with no marker.
    QTest::newRow("password hint secret")
        << Offer{{"text/plain", "hunter2"}, {"x-kde-passwordManagerHint", "secret"}}
        << ExpectedItems{{{PasteboardTypes::String, QByteArray("hunter2")},
                          {PasteboardTypes::Concealed, QByteArray("")}}};
    QTest::newRow("password hint of another value")
        << Offer{{"text/plain", "hunter2"}, {"x-kde-passwordManagerHint", "public"}}
        << ExpectedItems{{{PasteboardTypes::String, QByteArray("hunter2")}}};
}

void TestLinuxPasteboardX11::readsSeveralTargets()
{
    QFETCH(Offer, offer);
    QFETCH(ExpectedItems, expected);
    QList<X11ClipboardOwner::Target> targets;
    // Entries without data become refusals, and their bytes are an empty placeholder.
    for (const auto& [mime, data] : offer) {
        targets.append(
            {mime, data.value_or(QByteArray()),
             data ? X11ClipboardOwner::Answer::Deliver : X11ClipboardOwner::Answer::Refuse});
    }
    takeClipboard(targets);
    compareItems(pasteboard_->items(), expected);
}

using Targets = QList<X11ClipboardOwner::Target>;
using Answer = X11ClipboardOwner::Answer;

void TestLinuxPasteboardX11::hostileOwners_data()
{
    QTest::addColumn<Targets>("targets");
    QTest::addColumn<int>("extraTargets");
    QTest::addColumn<ExpectedItems>("expected");
    const QString hint = QStringLiteral("x-kde-passwordManagerHint");
    const QString concealed = PasteboardTypes::Concealed;
    // The reader's deadline for the whole offer is 5 s.
    QTest::newRow("answers TARGETS, never the data")
        << Targets{{"text/plain", "a", Answer::Never},
                   {"text/html", "<b>a</b>", Answer::Never},
                   {"image/png", "png", Answer::Never}}
        << 0 << ExpectedItems{};
    // Data that never comes leaves its type listed without bytes, while the answered type keeps
    // its data.
    QTest::newRow("one type never answered")
        << Targets{{"text/plain", "a"}, {"text/html", "<b>a</b>", Answer::Never}} << 0
        << ExpectedItems{
               {{PasteboardTypes::String, QByteArray("a")}, {PasteboardTypes::HTML, std::nullopt}}};
    // With nothing delivered there is no item at all, yet hostileOwners still expects exactly one
    // change.
    QTest::newRow("every type refused")
        << Targets{{"text/plain", "a", Answer::Refuse}} << 0 << ExpectedItems{};
    // A 300 ms delay is well inside the deadline, so the hint still becomes the Concealed marker.
    QTest::newRow("hint answered late but in time")
        << Targets{{hint, "secret", Answer::Deliver, 300}, {"text/plain", "hunter2"}} << 0
        << ExpectedItems{{{PasteboardTypes::String, QByteArray("hunter2")}, {concealed, ""}}};
    // A refused hint still yields the Concealed marker, so a hint that cannot be read is treated
    // as a secret.
    QTest::newRow("hint refused")
        << Targets{{"text/plain", "hunter2"}, {hint, "secret", Answer::Refuse}} << 0
        << ExpectedItems{{{PasteboardTypes::String, QByteArray("hunter2")}, {concealed, ""}}};
    // The whole deadline went on the hint: nothing else was read, so there is no item at all.
    QTest::newRow("hint answered after the deadline")
        << Targets{{"text/plain", "hunter2"}, {hint, "secret", Answer::Deliver, 7000}} << 0
        << ExpectedItems{};
    // Expected for the 10,000-target row: the answered text plus extra targets 0 to 62, that is 64
    // types in one item, each extra carrying "x".
    QList<Expected> capped{{PasteboardTypes::String, QByteArray("text")}};
    for (int i = 0; i < 63; ++i) {
        capped.append({QStringLiteral("application/x-quillbox-many-%1").arg(i), QByteArray("x")});
    }
    QTest::newRow("10,000 targets")
        << Targets{{"text/plain", "text"}} << 10000 << ExpectedItems{capped};
}

void TestLinuxPasteboardX11::hostileOwners()
{
    QFETCH(Targets, targets);
    QFETCH(int, extraTargets);
    QFETCH(ExpectedItems, expected);
    const qint64 before = pasteboard_->changeCount();
    X11ClipboardOwner::Behaviour behaviour;
    behaviour.extraTargets = extraTargets;
    takeClipboard(targets, behaviour);
    // The count must rise by exactly one even when nothing could be read.
    QCOMPARE(pasteboard_->changeCount(), before + 1);
    compareItems(pasteboard_->items(), expected);
}

void TestLinuxPasteboardX11::ownerRetakingEvery20msGivesWholeSnapshots()
{
    X11ClipboardOwner::Behaviour behaviour;
    behaviour.retakeMs = 20;
    // Each take serves "plain N" and "html N" with its own N.
    X11ClipboardOwner& owner =
        takeClipboard({{"text/plain", "plain"}, {"text/html", "html"}}, behaviour);
    int snapshots = 0;
    // Starts from the count after the first take, so only later takes are sampled.
    qint64 seen = pasteboard_->changeCount();
    // Five snapshots, however long a loaded machine takes for them.
    QElapsedTimer timer;
    timer.start();
    while (snapshots < 5 && timer.elapsed() < 30000) {
        QTest::qWait(5);
        if (pasteboard_->changeCount() == seen) {
            continue;
        }
        seen = pasteboard_->changeCount();
        const QList<PasteboardItem> items = pasteboard_->items();
        QCOMPARE(items.size(), 1);
        // "?" stands in for a missing type, so a snapshot lacking either one fails the check
        // below.
        const QByteArray plain = items[0].dataForType(PasteboardTypes::String).value_or("?");
        const QByteArray html = items[0].dataForType(PasteboardTypes::HTML).value_or("?");
        // For example "plain 7" must come with "html 7": mid(6) drops "plain ", and both halves
        // must come from the same take.
        QVERIFY2(plain.startsWith("plain ") && html == "html " + plain.mid(6),
                 QByteArray(plain + " / " + html).constData());
        ++snapshots;
    }
    QVERIFY2(snapshots >= 5, qPrintable(QString::number(snapshots)));
    // More takes than half the snapshots shows the owner really kept re-taking during the loop.
    QVERIFY(owner.takes() > snapshots / 2);
    // Its last take may still be on its way: the next test starts once the count settles.
    owner.quit();
    qint64 settled = -1;
    // Stops once the count stays the same across a 300 ms wait, after at most 50 rounds, that is
    // 15 s.
    for (int i = 0; i < 50 && settled != pasteboard_->changeCount(); ++i) {
        settled = pasteboard_->changeCount();
        QTest::qWait(300);
    }
}

void TestLinuxPasteboardX11::largeImageArrivesInChunks()
{
    // Larger than any one request: xclip sends it with INCR, and so do we when serving it.
    QByteArray png = TestData::pngBytes();
    // 50 MiB of filler after the real PNG bytes.
    png.append(QByteArray(50 * 1024 * 1024, '\x5a'));
    takeClipboard(QStringLiteral("xclip"),
                  {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                   QStringLiteral("clipboard"), QStringLiteral("-t"), QStringLiteral("image/png"),
                   QStringLiteral("-i"), writeFile(png)});
    const QList<PasteboardItem> items = pasteboard_->items();
    QCOMPARE(items.size(), 1);
    QCOMPARE(items[0].types(), QStringList{PasteboardTypes::PNG});
    QVERIFY(items[0].dataForType(PasteboardTypes::PNG) == png);

    // Its owner goes away: the copy stays, served by us, and that is no change.
    const qint64 count = pasteboard_->changeCount();
    // The owner is asked to quit. The pasteboard must then own the clipboard itself and serve the
    // same bytes, read back through xclip.
    owners_.back()->terminate();
    QVERIFY(owners_.back()->waitForFinished(10000));
    QVERIFY(waitForClipboardOwner());
    QVERIFY(xclipReadOurs(QStringLiteral("image/png")) == png);
    QCOMPARE(pasteboard_->changeCount(), count);
}

void TestLinuxPasteboardX11::takesOverWhenTheOwnerQuits_data()
{
    QTest::addColumn<Targets>("targets");
    QTest::addColumn<bool>("handsOver");
    QTest::addColumn<bool>("kept");
    const Targets text{{"text/plain", "kept text"}, {"text/html", "<i>kept</i>"}};
    // Columns: whether the owner hands the content over on quitting, and whether the pasteboard
    // should keep serving it.
    QTest::newRow("owner quits") << text << false << true;
    QTest::newRow("owner hands over with SAVE_TARGETS") << text << true << true;
    // Content marked secret is never kept, whether the owner just quits or offers a handover.
    QTest::newRow("a secret is not kept")
        << Targets{{"text/plain", "hunter2"}, {"x-kde-passwordManagerHint", "secret"}} << false
        << false;
    QTest::newRow("a secret is not taken when handed over")
        << Targets{{"text/plain", "hunter2"}, {"x-kde-passwordManagerHint", "secret"}} << true
        << false;
}

void TestLinuxPasteboardX11::takesOverWhenTheOwnerQuits()
{
    QFETCH(Targets, targets);
    QFETCH(bool, handsOver);
    QFETCH(bool, kept);
    X11ClipboardOwner::Behaviour behaviour;
    behaviour.saveOnQuit = handsOver;
    X11ClipboardOwner& owner = takeClipboard(targets, behaviour);
    const QList<PasteboardItem> items = pasteboard_->items();
    const qint64 count = pasteboard_->changeCount();

    // quit's result must be true only when the owner hands over and the content is not secret.
    QCOMPARE(owner.quit(), handsOver && kept);
    if (kept) {
        // Once the pasteboard owns the clipboard, other applications read the same content, and
        // neither the count nor the items move.
        QVERIFY(waitForClipboardOwner());
        QCOMPARE(xclipReadOurs(QStringLiteral("text/plain")), QByteArray("kept text"));
        QCOMPARE(xclipReadOurs(QStringLiteral("text/html")), QByteArray("<i>kept</i>"));
        QCOMPARE(pasteboard_->changeCount(), count);
        QVERIFY(pasteboard_->items() == items);
    } else {
        // The clipboard is empty now, and that is a change.
        waitForChange(count);
        QCOMPARE(pasteboard_->changeCount(), count + 1);
        QVERIFY(pasteboard_->items().isEmpty());
    }
}

void TestLinuxPasteboardX11::copyBackReachesOtherApplicationsTogether()
{
    // An xclip owner first, so our clear has to take the clipboard from another application.
    takeClipboard(QStringLiteral("xclip"),
                  {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                   QStringLiteral("clipboard"), QStringLiteral("-i"), writeFile("before")});
    const qint64 before = pasteboard_->changeCount();
    const QByteArray png = TestData::pngBytes();

    // clearContents returns the new count; the writes after it join the same change.
    QCOMPARE(pasteboard_->clearContents(), before + 1);
    QVERIFY(pasteboard_->setData("Grüße", PasteboardTypes::String));
    QVERIFY(pasteboard_->setData("<i>Grüße</i>", PasteboardTypes::HTML));
    QVERIFY(pasteboard_->setData(png, PasteboardTypes::PNG));
    QVERIFY(pasteboard_->setData("\x01\x02", QStringLiteral("application/x-quillbox-test")));
    QCOMPARE(pasteboard_->changeCount(), before + 1);

    // The one read of the targets already sees every type: they were published at once.
    const QList<QByteArray> targets = xclipReadOurs(QStringLiteral("TARGETS")).split('\n');
    // The one String write is offered under three text targets.
    for (const char* target : {"text/plain", "text/plain;charset=utf-8", "UTF8_STRING", "text/html",
                               "image/png", "application/x-quillbox-test"}) {
        QVERIFY2(targets.contains(target), target);
    }
    QCOMPARE(xclipReadOurs(QStringLiteral("UTF8_STRING")), QByteArray("Grüße"));
    QCOMPARE(xclipReadOurs(QStringLiteral("text/plain;charset=utf-8")), QByteArray("Grüße"));
    QCOMPARE(xclipReadOurs(QStringLiteral("text/html")), QByteArray("<i>Grüße</i>"));
    QCOMPARE(xclipReadOurs(QStringLiteral("image/png")), png);
    QCOMPARE(xclipReadOurs(QStringLiteral("application/x-quillbox-test")), QByteArray("\x01\x02"));
    // Reads by other applications are no change.
    QCOMPARE(pasteboard_->changeCount(), before + 1);

    // Items keep the order in which the types were written.
    compareItems(pasteboard_->items(),
                 ExpectedItems{{{PasteboardTypes::String, QByteArray("Grüße")},
                                {PasteboardTypes::HTML, QByteArray("<i>Grüße</i>")},
                                {PasteboardTypes::PNG, png},
                                {"application/x-quillbox-test", QByteArray("\x01\x02")}}});
}

void TestLinuxPasteboardX11::fileCopyBackOffersFileManagerTypes()
{
    const qint64 before = pasteboard_->changeCount();
    // The clear counts the change; the FileURL write after it adds none.
    pasteboard_->clearContents();
    pasteboard_->setData("file:///tmp/a%20b", PasteboardTypes::FileURL);

    const QList<QByteArray> targets = xclipReadOurs(QStringLiteral("TARGETS")).split('\n');
    QVERIFY(targets.contains("text/uri-list"));
    // A FileURL write is also offered as a URI list ending in CRLF and as the copied-files form
    // that starts with "copy".
    QVERIFY(targets.contains("x-special/gnome-copied-files"));
    QCOMPARE(xclipReadOurs(QStringLiteral("text/uri-list")), QByteArray("file:///tmp/a%20b\r\n"));
    QCOMPARE(xclipReadOurs(QStringLiteral("x-special/gnome-copied-files")),
             QByteArray("copy\nfile:///tmp/a%20b"));
    QCOMPARE(pasteboard_->changeCount(), before + 1);
    compareItems(pasteboard_->items(),
                 ExpectedItems{{{PasteboardTypes::FileURL, QByteArray("file:///tmp/a%20b")}}});
}

void TestLinuxPasteboardX11::foreignCopyAfterOursCountsOnce()
{
    pasteboard_->clearContents();
    pasteboard_->setData("ours", PasteboardTypes::String);
    // Reading back through xclip first makes sure our claim reached the server before the foreign
    // copy.
    QCOMPARE(xclipReadOurs(QStringLiteral("UTF8_STRING")), QByteArray("ours"));

    const qint64 before = pasteboard_->changeCount();
    startOwner(QStringLiteral("xclip"),
               {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                QStringLiteral("-i"), writeFile("theirs")});
    QTRY_COMPARE_WITH_TIMEOUT(pasteboard_->changeCount(), before + 1, 10000);
    compareItems(pasteboard_->items(),
                 ExpectedItems{{{PasteboardTypes::String, QByteArray("theirs")}}});
    // xclipRead, not xclipReadOurs: the new owner keeps running, and xclipReadOurs would wait 10 s
    // for it to leave.
    QCOMPARE(xclipRead(QStringLiteral("UTF8_STRING")), QByteArray("theirs"));
    // Losing the clipboard and their copy count as one change, not two.
    QCOMPARE(pasteboard_->changeCount(), before + 1);
}

void TestLinuxPasteboardX11::readsOwnContentBeforeTheEventLoopRuns()
{
    const qint64 before = pasteboard_->changeCount();
    pasteboard_->clearContents();
    pasteboard_->setData("first", PasteboardTypes::String);
    // items() returns our write at once, before the event loop has turned.
    compareItems(pasteboard_->items(),
                 ExpectedItems{{{PasteboardTypes::String, QByteArray("first")}}});
    // A write after the content went out joins the same copy.
    pasteboard_->setData("", QStringLiteral("application/x-quillbox-empty"));
    // An empty value reads back as empty from another application.
    QCOMPARE(xclipReadOurs(QStringLiteral("application/x-quillbox-empty")), QByteArray());
    compareItems(pasteboard_->items(),
                 ExpectedItems{{{PasteboardTypes::String, QByteArray("first")},
                                {"application/x-quillbox-empty", QByteArray("")}}});
    // The clear and both writes together are one change.
    QCOMPARE(pasteboard_->changeCount(), before + 1);
}

// Each move of the change count is told as it happens, with the copy already in hand.
void TestLinuxPasteboardX11::announcesEachChange()
{
    QList<std::pair<qint64, QList<PasteboardItem>>> told;
    // On X11 setChangeHandler returns true, so changes are announced rather than left to polling.
    QVERIFY(pasteboard_->setChangeHandler([&] {
        // Reads the count and the items inside the call, which proves both are current when the
        // handler runs.
        told.append({pasteboard_->changeCount(), pasteboard_->items()});
    }));
    const qint64 before = pasteboard_->changeCount();
    // takeClipboard waits for the count to move, so by then the handler has run once.
    takeClipboard({{QStringLiteral("text/plain"), "announced"}});
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.first().first, before + 1);
    compareItems(told.first().second,
                 ExpectedItems{{{PasteboardTypes::String, QByteArray("announced")}}});

    // Our own clear is announced too, with the new count.
    QCOMPARE(pasteboard_->clearContents(), before + 2);
    QCOMPARE(told.size(), 2);
    QCOMPARE(told.last().first, before + 2);
    pasteboard_->setData("ours", PasteboardTypes::String);
    QCOMPARE(xclipReadOurs(QStringLiteral("UTF8_STRING")), QByteArray("ours"));
    QCOMPARE(told.size(), 2); // our own writes after the clear are no change

    // An empty function removes the handler, so the foreign copy that follows is not told.
    QVERIFY(pasteboard_->setChangeHandler({}));
    takeClipboard({{QStringLiteral("text/plain"), "no longer told"}});
    QCOMPARE(told.size(), 2);
}

int main(int argc, char** argv)
{
    // When the arguments ask for owner mode, this process acts as a clipboard owner and runs no
    // tests.
    if (X11ClipboardOwner::isOwnerMode(argc, argv)) {
        return X11ClipboardOwner::run(argc, argv);
    }
    TestMain::SealedHome sealedHome;
    // A GUI application, because the clipboard needs the xcb platform that initTestCase checks.
    QGuiApplication app(argc, argv);
    return TestMain::run<TestLinuxPasteboardX11>(argc, argv);
}

#include "tst_linuxpasteboard_x11.moc"
