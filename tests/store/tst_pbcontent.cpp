/*
 * Checks the clipboard record classes and the store around them: how each kind of record is built,
 * how its fields round-trip, how stored data paths are read back, how records placed in a shared
 * arena live and are freed, and how equality, display text, icons and data files behave. QTest
 * runs the slots in order, and initTestCase must run first, because it installs the fake workspace
 * that every icon lookup reads. The fake workspace, the temporary home, the shared DataManager,
 * the shared ImageIconCache and the globally installed PDF hook are shared by all the slots. Each
 * test that changes the workspace's icon tables or the PDF hook resets them before it ends, so
 * later slots start clean.
 */
#include "channel/PBContent_Extension.h"
#include "core/Utf8.h"
#include "platform/PasteboardTypes.h"
#include "platform/Platform.h"
#include "resources/Resources.h"
#include "store/ContentList.h"
#include "store/DataManager.h"
#include "store/ImageIconCache.h"
#include "store/PBContent.h"
#include "store/PdfImageHook.h"
#include "store/RecordArena.h"
#include "store/StringAdd.h"
#include "tests/common/FileMode.h"
#include "tests/common/TempHome.h"
#include "tests/common/TestData.h"
#include "tests/common/TestMain.h"
#include "tests/fakes/FakeWorkspace.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <latch>
#include <thread>

using ContentPtr = std::shared_ptr<PBContent>;
// Registers the shared-pointer type with Qt's meta-type system, so that QTest data columns can
// hold records and QFETCH can read them back.
Q_DECLARE_METATYPE(ContentPtr)

namespace {

// Makes a record through each subclass's createInstance, which gives it a fresh uuid and the
// current date, unlike makeOfType. Any kind value that is not Text, File or Image, including Url,
// falls through to a URL record.
ContentPtr newOfKind(qint64 kind)
{
    switch (kind) {
    case PBContent::Text:
        return PBTextContent::createInstance();
    case PBContent::File:
        return PBFileContent::createInstance();
    case PBContent::Image:
        return PBImageContent::createInstance();
    default:
        return PBURLContent::createInstance();
    }
}

// Builds a record whose pasteboard types and data blocks line up by position. The default keyword
// is an engaged optional holding an empty QString, not std::nullopt, so callers that want no
// keyword must pass std::nullopt themselves.
ContentPtr record(qint64 kind, const QStringList& types, const QList<QByteArray>& data,
                  std::optional<QString> keyword = QString())
{
    auto content = newOfKind(kind);
    content->setPasteboardTypes(types);
    content->setDataArray(data);
    content->setKeyword(std::move(keyword));
    return content;
}

// Adds one square green pixmap for each width, so the icon's available sizes are exactly those
// squares; tests use it to see which size a record reports for an app or file icon.
QIcon iconWithWidths(const QList<int>& widths)
{
    QIcon icon;
    for (int width : widths) {
        QPixmap pixmap(width, width);
        pixmap.fill(Qt::green);
        icon.addPixmap(pixmap);
    }
    return icon;
}

// An icon whose representations report the given sizes, including ones a pixmap cannot have.
class SizesEngine final : public QIconEngine {
public:
    // Takes its size list as given, so tests can supply sizes that a pixmap-backed icon would
    // never report.
    explicit SizesEngine(QList<QSize> sizes) : sizes_(std::move(sizes)) {}
    // Draws nothing: these icons exist only to report sizes, so their rendered pixels are blank.
    void paint(QPainter*, const QRect&, QIcon::Mode, QIcon::State) override {}
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return sizes_; }
    QIconEngine* clone() const override { return new SizesEngine(sizes_); }
    // Returning false makes QIcon treat the icon as non-null even when the size list is empty, as
    // in the "no representations" row.
    bool isNull() override { return false; }

private:
    QList<QSize> sizes_;
};

// Renders at a fixed 32×32, so that two icons from different sources, which never share a cache
// key, can still be compared pixel by pixel.
QImage rendered(const QIcon& icon)
{
    return icon.pixmap(QSize(32, 32)).toImage();
}

// Tells whether a record's icon is one of the bundled fallback images, such as "icon_miss_app" or
// "icon_miss_file", by comparing it with that resource drawn at the same size.
bool showsResource(const ContentImage& image, const QString& name)
{
    return rendered(image.icon) == rendered(QIcon(Resources::imagePath(name)));
}

} // namespace

// Holds the temporary home and the fake workspace as members, so both live for the whole run.
// home_ is declared first, so it is built before the workspace.
class TestPBContent : public QObject {
    Q_OBJECT

    TempHome home_;
    // Platform receives this same shared object in initTestCase, so the tests can fill its
    // appIcons, fileTypeIcons and folder entries directly and must clear them afterwards.
    std::shared_ptr<FakeWorkspace> workspace_ = std::make_shared<FakeWorkspace>();

    // The folder the shared DataManager saves into under the temporary data home; path checks and
    // preview URLs in later tests are built from it.
    QString dataFolder() const { return home_.dataHome() + QStringLiteral("/Quillbox/data"); }

private slots:
    // Runs before every other slot. The workspace must be installed before any record looks up an
    // icon, and checking savePath confirms that the data files written later land under the
    // temporary home.
    void initTestCase()
    {
        Platform::setWorkspace(workspace_);
        QCOMPARE(DataManager::sharedManager().savePath(), dataFolder());
    }

    // Contrasts the two ways of making records. makeOfType gives a blank record with an empty
    // uuid, date 0 and no data. createInstance gives the current date and a fresh upper-case uuid
    // that differs on every call.
    void kindsAndNewRecords()
    {
        for (qint64 kind : {PBContent::Text, PBContent::File, PBContent::Image, PBContent::Url}) {
            const auto made = PBContent::makeOfType(kind);
            QVERIFY(made);
            QCOMPARE(made->type(), kind);
            QCOMPARE(made->uuid(), QString());
            QCOMPARE(made->date(), 0.0);
            QCOMPARE(made->dataArray(), std::nullopt);

            // The date is in seconds as a double. Bracketing it between clock readings taken
            // before and after, with 1 ms of slack, allows for the record reading the clock at a
            // slightly different instant: readings of 1000.000 and 1000.002 accept any date from
            // 0.999 to 1000.003 thousand seconds.
            const double before = QDateTime::currentMSecsSinceEpoch() / 1000.0;
            const auto fresh = newOfKind(kind);
            const double after = QDateTime::currentMSecsSinceEpoch() / 1000.0;
            QCOMPARE(fresh->type(), kind);
            QVERIFY(fresh->date() >= before - 0.001 && fresh->date() <= after + 0.001);
            // 36 characters are the 32 hex digits plus 4 hyphens of the canonical uuid text, and
            // the next check requires all letters to be upper case.
            QCOMPARE(fresh->uuid().size(), 36);
            QCOMPARE(fresh->uuid(), fresh->uuid().toUpper());
            QVERIFY(!QUuid::fromString(fresh->uuid()).isNull());
            QVERIFY(fresh->uuid() != newOfKind(kind)->uuid());
        }
        // Any value outside the four kinds, here 4 and -1, makes makeOfType return null rather
        // than a record.
        QVERIFY(!PBContent::makeOfType(4));
        QVERIFY(!PBContent::makeOfType(-1));
        QCOMPARE(PBTextContent::supportPasteboardTypes(),
                 QStringList({PasteboardTypes::RTF, PasteboardTypes::RTFD, PasteboardTypes::HTML,
                              PasteboardTypes::String}));
        QCOMPARE(PBImageContent::supportPasteboardTypes(),
                 QStringList({PasteboardTypes::PDF, PasteboardTypes::TIFF, PasteboardTypes::PNG}));
        QCOMPARE(PBFileContent::supportPasteboardTypes(), QStringList{PasteboardTypes::FileURL});
        QCOMPARE(PBURLContent::supportPasteboardTypes(), QStringList{PasteboardTypes::URL});
        // Comparing addresses shows that supportPasteboardTypes hands back a reference to one
        // stored list, the same object on each call, rather than building a new one.
        QCOMPARE(&PBTextContent::supportPasteboardTypes(),
                 &PBTextContent::supportPasteboardTypes());
    }

    // Each row gives a data path list that either fits the stored naming pattern (uuid stem, first
    // extension by type, then " N.data" from 2 in the data folder) or breaks it in one way. The
    // test expects every list back exactly, with std::nullopt kept distinct from an empty list.
    void fieldsRoundTrip_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<std::optional<QStringList>>("paths");

        const QString u = QStringLiteral("0F3C2A9E-1B7D-4C8E-9A2B-3D4E5F60718A");
        const QString f = QStringLiteral("/home/me/.local/share/Quillbox/data/");
        using Paths = std::optional<QStringList>;
        QTest::newRow("stored pattern")
            << u << Paths(QStringList{f + u + ".rtf", f + u + " 2.data", f + u + " 3.data"});
        QTest::newRow("one file") << u << Paths(QStringList{f + u + ".png"});
        QTest::newRow("no files") << u << Paths(QStringList());
        QTest::newRow("none") << u << Paths();
        QTest::newRow("lower-case uuid")
            << u.toLower() << Paths(QStringList{f + u.toLower() + ".txt"});
        QTest::newRow("other stem than the uuid")
            << u << Paths(QStringList{f + "0F3C2A9E-1B7D-4C8E-9A2B-3D4E5F607180.txt"});
        QTest::newRow("unknown extension") << u << Paths(QStringList{f + u + ".jpg"});
        QTest::newRow("numbers out of order")
            << u << Paths(QStringList{f + u + ".txt", f + u + " 3.data"});
        QTest::newRow("number with a leading zero")
            << u << Paths(QStringList{f + u + ".txt", f + u + " 02.data"});
        QTest::newRow("number with a sign")
            << u << Paths(QStringList{f + u + ".txt", f + u + " +2.data"});
        QTest::newRow("later file elsewhere")
            << u << Paths(QStringList{f + u + ".txt", "/tmp/" + u + " 2.data"});
        QTest::newRow("no folder") << u << Paths(QStringList{u + ".txt"});
        QTest::newRow("root folder")
            << u << Paths(QStringList{"/" + u + ".txt", "/" + u + " 2.data"});
        QTest::newRow("text uuid")
            << QStringLiteral("not a uuid") << Paths(QStringList{"/x/y.data"});
        // An empty uuid paired with a list holding one null path: both must come back unchanged.
        QTest::newRow("empty uuid") << QString() << Paths(QStringList{QString()});
    }

    // Round-trips every plain field through its setter. An empty title must stay an empty string
    // rather than become std::nullopt, and app accepts std::nullopt and an empty string as two
    // different values.
    void fieldsRoundTrip()
    {
        QFETCH(QString, uuid);
        QFETCH(std::optional<QStringList>, paths);
        const auto content = PBContent::makeOfType(PBContent::Text);
        content->setUuid(uuid);
        content->setDataPathArray(paths);
        content->setDate(1234.5);
        content->setTitle(QString());
        content->setApp(QStringLiteral("org.example.Editor"));
        content->setKeyword(QStringLiteral("words"));
        content->setPasteboardTypes({PasteboardTypes::String});
        QCOMPARE(content->uuid(), uuid);
        QCOMPARE(content->dataPathArray(), paths);
        QCOMPARE(content->date(), 1234.5);
        QCOMPARE(content->title(), std::optional<QString>(QString()));
        // An empty QString and a null QString compare equal, so this line is what shows that the
        // stored title was not turned into a null string.
        QVERIFY(!content->title()->isNull());
        QCOMPARE(content->app(), std::optional<QString>(u"org.example.Editor"_qs));
        QCOMPARE(content->keyword(), std::optional<QString>(u"words"_qs));
        QCOMPARE(content->pasteboardTypes(), QStringList{PasteboardTypes::String});

        content->setApp(std::nullopt);
        content->setTitle(std::nullopt);
        QCOMPARE(content->app(), std::nullopt);
        QCOMPARE(content->title(), std::nullopt);
        content->setApp(QString());
        QCOMPARE(content->app(), std::optional<QString>(QString()));
    }

    // Rows are the raw bytes of a stored column, with '|' between paths. They cover the stored
    // pattern, every first extension, two-digit numbers, empty entries, broken numbering, other
    // folders, and bytes that are not plain ASCII or not valid UTF-8.
    void dataPathsFromTheColumn_data()
    {
        QTest::addColumn<QByteArray>("column");
        const QByteArray u = "0F3C2A9E-1B7D-4C8E-9A2B-3D4E5F60718A";
        const QByteArray f = "/home/me/.local/share/Quillbox/data/";
        QTest::newRow("stored pattern")
            << QByteArray(f + u + ".rtf|" + f + u + " 2.data|" + f + u + " 3.data");
        QTest::newRow("one file") << QByteArray(f + u + ".png");
        QTest::newRow("every extension")
            << QByteArray(f + u + ".pdf|" + f + u + ".tiff|" + f + u + ".html");
        // Builds the column with a lambda that is called at once: ".data" for the first file, then
        // " 2.data" through " 11.data", so the suffix numbers run into two digits.
        QTest::newRow("eleven files") << [&] {
            QByteArray column = f + u + ".data";
            for (int i = 2; i <= 11; ++i) {
                column += "|" + f + u + " " + QByteArray::number(i) + ".data";
            }
            return column;
        }();
        // An empty column splits into one empty entry, not into an empty list, so the expected
        // list here is a single empty string.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("empty entries") << QByteArray("||");
        QTest::newRow("bar at the end") << QByteArray(f + u + ".txt|");
        QTest::newRow("lower-case stem") << QByteArray(f + u.toLower() + ".txt");
        QTest::newRow("unknown extension") << QByteArray(f + u + ".jpg");
        QTest::newRow("extension beyond ASCII") << QByteArray(f + u + ".t\xc3\xa9xt");
        QTest::newRow("no extension") << QByteArray(f + u + ".");
        QTest::newRow("numbers out of order") << QByteArray(f + u + ".txt|" + f + u + " 3.data");
        QTest::newRow("number with a leading zero")
            << QByteArray(f + u + ".txt|" + f + u + " 02.data");
        QTest::newRow("later file without a number")
            << QByteArray(f + u + ".txt|" + f + u + " .data");
        QTest::newRow("later file of another folder")
            << QByteArray(f + u + ".txt|/tmp/" + u + " 2.data");
        QTest::newRow("later file with more after it")
            << QByteArray(f + u + ".txt|" + f + u + " 2.data.data");
        QTest::newRow("no folder") << QByteArray(u + ".txt");
        QTest::newRow("root folder") << QByteArray("/" + u + ".txt|/" + u + " 2.data");
        QTest::newRow("folder beyond ASCII") << QByteArray("/home/j\xc3\xbcrgen/\xe2\x9c\x93/" + u +
                                                           ".txt|/home/j\xc3\xbcrgen/"
                                                           "\xe2\x9c\x93/" +
                                                           u + " 2.data");
        QTest::newRow("folder of invalid UTF-8")
            << QByteArray("/home/\xff\xfe\xe2/" + u + ".txt|/home/\xff\xfe\xe2/" + u + " 2.data");
        QTest::newRow("byte-order mark first") << QByteArray("\xef\xbb\xbf/d/" + u + ".txt");
    }

    // A record's data paths read from the column's text are those of the list the text splits
    // into.
    void dataPathsFromTheColumn()
    {
        // The expected list comes from decoding the whole column and splitting it on '|', with
        // empty parts kept: "||" gives three empty strings. Whatever shortcut setDataPathsUtf8
        // takes for the stored pattern must agree with that plain split.
        QFETCH(QByteArray, column);
        const auto expected = PBContent::makeOfType(PBContent::Text);
        expected->setDataPathArray(utf8Text(column).split(QLatin1Char('|')));
        const auto content = PBContent::makeOfType(PBContent::Text);
        content->setDataPathsUtf8(column);
        QCOMPARE(content->dataPathArray(), expected->dataPathArray());
        // Twice: the second meets the folder already known.
        const auto again = PBContent::makeOfType(PBContent::Text);
        again->setDataPathsUtf8(column);
        QCOMPARE(again->dataPathArray(), expected->dataPathArray());
    }

    // A uuid text a character away from the canonical form is kept as it is.
    void nearlyCanonicalUuidsKeepTheirText()
    {
        // Checks that a uuid set as text or as UTF-8 bytes comes back as exactly the same text.
        const QString canonical = QStringLiteral("0F3C2A9E-1B7D-4C8E-9A2B-3D4E5F60718A");
        const auto content = PBContent::makeOfType(PBContent::Text);
        content->setUuid(canonical);
        QCOMPARE(content->uuid(), canonical);
        content->setUuidUtf8(canonical.toUtf8());
        QCOMPARE(content->uuid(), canonical);
        // U+0141 and U+0146 end in the bytes of "A" and "F".
        for (const QChar other :
             {u'G', u'a', u'f', u'-', u' ', u'/', u':', u'@', u'\u0141', u'\u0146'}) {
            for (qsizetype i = 0; i < canonical.size(); ++i) {
                QString text = canonical;
                text[i] = other;
                if (text == canonical) {
                    continue;
                }
                content->setUuid(text);
                QCOMPARE(content->uuid(), text);
                content->setUuidUtf8(text.toUtf8());
                QCOMPARE(content->uuid(), text);
            }
        }
    }

    // Rows give keyword bytes for arena-built records: a plain keyword, an empty keyword that must
    // stay distinct from none, text beyond ASCII, a leading byte-order mark, invalid UTF-8, and 40
    // KiB of 'k' followed by a two-byte character.
    void recordsInAnArena_data()
    {
        QTest::addColumn<qint64>("kind");
        QTest::addColumn<std::optional<QByteArray>>("keyword");
        using Bytes = std::optional<QByteArray>;
        QTest::newRow("text") << qint64(PBContent::Text) << Bytes("some words");
        QTest::newRow("empty, not none") << qint64(PBContent::File) << Bytes("");
        QTest::newRow("none") << qint64(PBContent::Image) << Bytes();
        QTest::newRow("beyond ASCII")
            << qint64(PBContent::Url) << Bytes("\u00fc \u2713 \U0001F600");
        QTest::newRow("byte-order mark first") << qint64(PBContent::Text)
                                               << Bytes("\xEF\xBB\xBF"
                                                        "a");
        QTest::newRow("invalid UTF-8") << qint64(PBContent::Text) << Bytes("a\xff\xfe b");
        QTest::newRow("longer than a block")
            << qint64(PBContent::Text) << Bytes(QByteArray(40 * 1024, 'k') + "\u00e9");
    }

    // A record placed in an arena reads like one built field by field on the heap.
    void recordsInAnArena()
    {
        // Each record is built through a cursor on an arena, and both the cursor and the arena are
        // destroyed when the inner block ends, before the record is read. The record must
        // therefore not depend on the arena still existing.
        QFETCH(qint64, kind);
        QFETCH(std::optional<QByteArray>, keyword);
        ContentPtr content;
        {
            RecordArena arena;
            RecordArena::Cursor cursor(arena);
            // Maps an absent keyword to std::nullopt and a present one, even an empty one, to a
            // view, so the none and empty rows reach makeOfType differently.
            const std::optional<QByteArrayView> view =
                keyword ? std::optional<QByteArrayView>(*keyword) : std::nullopt;
            content = PBContent::makeOfType(kind, cursor, view);
            // The arena overload also rejects an unknown kind and returns null.
            QVERIFY(!PBContent::makeOfType(4, cursor, view));
        }
        QVERIFY(content);
        QCOMPARE(content->type(), kind);
        // The expected keyword is decoded with the same utf8Text helper, so invalid bytes and a
        // byte-order mark are held to one decoding rule.
        QCOMPARE(content->keyword(),
                 keyword ? std::optional<QString>(utf8Text(*keyword)) : std::nullopt);
        const QString u = QStringLiteral("0F3C2A9E-1B7D-4C8E-9A2B-3D4E5F60718A");
        // Setters must still replace fields of an arena-built record: a canonical uuid, a non-uuid
        // text, a new keyword, and then no keyword.
        content->setUuidUtf8(u.toUtf8());
        QCOMPARE(content->uuid(), u);
        content->setUuidUtf8("not \u00e0 uuid");
        QCOMPARE(content->uuid(), u"not \u00e0 uuid"_qs);
        content->setKeyword(u"new words"_qs);
        QCOMPARE(content->keyword(), std::optional<QString>(u"new words"_qs));
        content->setKeyword(std::nullopt);
        QCOMPARE(content->keyword(), std::nullopt);
    }

    // Records of one arena outlive it and go on any thread, in any order.
    void arenaRecordsOutliveTheirArena()
    {
        // Two threads, each with its own cursor on one shared arena, build 20000 records each,
        // with keywords t*20000+i in decimal. Each thread writes only to its own vector.
        constexpr int kPerThread = 20000;
        std::vector<ContentPtr> made[2];
        {
            RecordArena arena;
            std::thread builders[2];
            for (int t = 0; t < 2; ++t) {
                builders[t] = std::thread([&arena, &made, t] {
                    RecordArena::Cursor cursor(arena);
                    for (int i = 0; i < kPerThread; ++i) {
                        const QByteArray text = QByteArray::number(t * kPerThread + i);
                        made[t].push_back(PBContent::makeOfType(PBContent::Text, cursor, text));
                    }
                });
            }
            // Both builders are joined before the block ends, so the arena is destroyed only after
            // every record has been made.
            for (std::thread& builder : builders) {
                builder.join();
            }
        }
        // A third thread, not one of the builders, drops records in an interleaved order. Counting
        // i down from 19999 by 2 resets the odd indexes of the first vector. Erasing the first
        // 10000 entries of the second vector leaves its front at keyword 20000+10000 = 30000.
        std::thread([&made] {
            for (int i = kPerThread - 1; i >= 0; i -= 2) {
                made[0][i].reset();
            }
            made[1].erase(made[1].begin(), made[1].begin() + kPerThread / 2);
        }).join();
        // The even records of the first vector must still read their own keywords: index 0 reads
        // "0", index 2 reads "2", and so on.
        for (int i = 0; i < kPerThread; i += 2) {
            QCOMPARE(made[0][i]->keyword(), std::optional<QString>(QString::number(i)));
        }
        QCOMPARE(made[1].front()->keyword(),
                 std::optional<QString>(QString::number(kPerThread + kPerThread / 2)));
        // The remaining records are released here on the main thread, after their arena is gone.
        made[0].clear();
        made[1].clear();
    }

    // A dropped list's records that nothing else holds go on a worker; those with derived
    // values or observers go back to the main thread, and those held elsewhere stay.
    void releaseAwayFreesUntouchedRecordsOnAWorker()
    {
        // Limits the global pool to one thread and keeps that thread waiting on the latch, so no
        // work queued by releaseAway can run until count_down. The test can then show that
        // releaseAway frees nothing on the calling thread. The old thread limit is put back at the
        // end.
        QThreadPool& pool = *QThreadPool::globalInstance();
        const int threads = pool.maxThreadCount();
        pool.setMaxThreadCount(1);
        std::latch open(1);
        pool.start([&open] { open.wait(); }); // the worker is busy until the latch opens

        ContentList list;
        RecordArena arena;
        {
            RecordArena::Cursor cursor(arena);
            // Indexes 0 to 5 are arena records and index 6 is a heap record. Index 1 then gets a
            // computed description, index 2 gets an observer, and index 3 gets an extra owner.
            for (int i = 0; i < 6; ++i) {
                list.append(PBContent::makeOfType(PBContent::Text, cursor, QByteArray("words")));
            }
        }
        list.append(record(PBContent::Text, {PasteboardTypes::String}, {"a"}, u"heap"_qs));
        (void)list[1]->desc();
        Subscription observer = list[2]->observeMarked([](bool) {});
        const ContentPtr held = list[3];
        std::vector<std::weak_ptr<PBContent>> weak(list.cbegin(), list.cend());
        const auto gone = [&weak](std::initializer_list<std::size_t> indexes) {
            return std::all_of(indexes.begin(), indexes.end(),
                               [&weak](std::size_t i) { return weak[i].expired(); });
        };
        const auto anyGone = [&weak] {
            return std::any_of(weak.cbegin(), weak.cend(),
                               [](const auto& w) { return w.expired(); });
        };
        PBContent::releaseAway(list); // a copy: `list` still holds every record
        QVERIFY(!anyGone());
        // Moving the list gives releaseAway the only other references, yet none of the records may
        // expire yet, because the single worker is still blocked.
        PBContent::releaseAway(std::move(list));
        QVERIFY(!anyGone()); // nothing goes here

        open.count_down();
        // The worker frees the untouched ones while this thread takes no events.
        QDeadlineTimer deadline(10000);
        while (!gone({0, 4, 5, 6}) && !deadline.hasExpired()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        QVERIFY(gone({0, 4, 5, 6}));
        // Records 1 and 2 are still alive because their release waits for the main thread's event
        // loop, and the sleep loop above processed no events.
        QVERIFY(!weak[1].expired());
        QVERIFY(!weak[2].expired());
        // QTRY_VERIFY processes events while it polls, which lets the main-thread release of
        // records 1 and 2 run.
        QTRY_VERIFY(gone({1, 2}));
        QVERIFY(!weak[3].expired());
        QCOMPARE(held->keyword(), std::optional<QString>(u"words"_qs));
        // Waits for the pool to drain before restoring its thread limit, so no queued release
        // outlives the test.
        pool.waitForDone();
        pool.setMaxThreadCount(threads);
    }

    // observeMarked calls back at once with the current value, as the leading true shows. Every
    // later setMarked is reported, even when the value does not change, as the two falses show.
    // Once the Subscription is destroyed, the final true is not heard.
    void markedIsObservable()
    {
        const auto content = PBContent::makeOfType(PBContent::Text);
        content->setMarked(true);
        QList<bool> heard;
        {
            Subscription subscription =
                content->observeMarked([&heard](bool marked) { heard.append(marked); });
            content->setMarked(false);
            content->setMarked(false);
        }
        content->setMarked(true);
        QCOMPARE(heard, QList<bool>({true, false, false}));
        QVERIFY(content->marked());
    }

    // Rows show that equality looks only at kind, first pasteboard type and first data block.
    // Uuid, keyword, later types and later blocks are ignored. A record with no types or no data
    // equals nothing, not even itself.
    void equality_data()
    {
        QTest::addColumn<ContentPtr>("a");
        QTest::addColumn<ContentPtr>("b");
        QTest::addColumn<bool>("equal");

        using namespace PasteboardTypes;
        const auto text = PBContent::Text;
        QTest::newRow("same first type and bytes, later ones differ")
            << record(text, {RTF, String}, {"{\\rtf1 a}", "a"})
            << record(text, {RTF, HTML}, {"{\\rtf1 a}", "<b>a</b>"}, u"other"_qs) << true;
        QTest::newRow("different first type")
            << record(text, {RTF}, {"abc"}) << record(text, {String}, {"abc"}) << false;
        QTest::newRow("different first bytes")
            << record(text, {String}, {"abc"}) << record(text, {String}, {"abd"}) << false;
        QTest::newRow("another kind") << record(text, {String}, {"http://a.b"})
                                      << record(PBContent::Url, {String}, {"http://a.b"}) << false;
        QTest::newRow("empty first blocks")
            << record(text, {String}, {""}) << record(text, {String}, {""}) << true;
        QTest::newRow("no types") << record(text, {}, {"abc"}) << record(text, {}, {"abc"})
                                  << false;
        QTest::newRow("no data") << record(text, {String}, {}) << record(text, {String}, {})
                                 << false;
        auto self = record(text, {}, {});
        QTest::newRow("itself without types") << self << self << false;
    }

    void equality()
    {
        QFETCH(ContentPtr, a);
        QFETCH(ContentPtr, b);
        QFETCH(bool, equal);
        // record() gives each record a fresh uuid, so the uuids differ unless both columns hold
        // the same object. That rules out equality coming from a shared uuid.
        QVERIFY(a->uuid() != b->uuid() || a == b);
        // Equality is checked in both directions, so it must be symmetric.
        QCOMPARE(a->isEqualToContent(*b), equal);
        QCOMPARE(b->isEqualToContent(*a), equal);
    }

    // desc is the display text and summary is the extension's desc. For text and URL records, desc
    // trims whitespace from both ends of the keyword but keeps the inner tab. For files, desc is
    // the decoded local path, while the summary stays the keyword unchanged.
    void descAndSummary_data()
    {
        QTest::addColumn<ContentPtr>("content");
        QTest::addColumn<std::optional<QString>>("desc");
        QTest::addColumn<std::optional<QString>>("summary");

        using namespace PasteboardTypes;
        using Text = std::optional<QString>;
        QTest::newRow("text") << record(PBContent::Text, {String}, {" \n hello\tworld \n"},
                                        u" \n hello\tworld \n"_qs)
                              << Text(u"hello\tworld"_qs) << Text(u"hello\tworld"_qs);
        QTest::newRow("text without keyword")
            << record(PBContent::Text, {String}, {"x"}, std::nullopt) << Text() << Text();
        QTest::newRow("url") << record(PBContent::Url, {String}, {"www.a.b "}, u"www.a.b "_qs)
                             << Text(u"www.a.b"_qs) << Text(u"www.a.b"_qs);
        QTest::newRow("file") << record(PBContent::File, {FileURL}, {"file:///tmp/a%20b.txt"},
                                        u"file:///tmp/a b.txt"_qs)
                              << Text(u"/tmp/a b.txt"_qs) << Text(u"file:///tmp/a b.txt"_qs);
        // A file URL that does not decode to a path, through invalid UTF-8 or a bad percent
        // escape, gives no desc, while the summary still carries the empty keyword.
        QTest::newRow("file of invalid UTF-8")
            << record(PBContent::File, {FileURL}, {"file:///tmp/\xff"}, u""_qs) << Text()
            << Text(u""_qs);
        QTest::newRow("file of a bad escape")
            << record(PBContent::File, {FileURL}, {"file:///tmp/%FF"}, u""_qs) << Text()
            << Text(u""_qs);
        const QString bom(QChar(0xFEFF));
        QTest::newRow("file url beginning with a byte-order mark")
            << record(PBContent::File, {FileURL},
                      {"\xEF\xBB\xBF"
                       "file:///tmp/a"},
                      bom + u"file:///tmp/a"_qs)
            << Text(bom + u"/tmp/a"_qs) << Text(bom + u"file:///tmp/a"_qs);
        QTest::newRow("file url beginning with an escaped byte-order mark")
            << record(PBContent::File, {FileURL}, {"%EF%BB%BF/tmp/a"}, bom + u"/tmp/a"_qs)
            << Text(bom + u"/tmp/a"_qs) << Text(bom + u"/tmp/a"_qs);
        // An image desc is "W×H", a space, a newline, then the byte count: a 3×2 PNG shows its
        // size and real byte length.
        QTest::newRow("image") << record(PBContent::Image, {PNG}, {TestData::pngBytes(3, 2)},
                                         u""_qs)
                               << Text(QStringLiteral("3\u00d72 \n") +
                                       QString::number(TestData::pngBytes(3, 2).size()) + " B")
                               << Text(u""_qs);
        // Bytes that do not decode as an image fall back to 128×128, and 3000 bytes show as "2
        // KB", not 3.
        QTest::newRow("image that is none")
            << record(PBContent::Image, {PNG}, {QByteArray(3000, 'x')}, u""_qs)
            << Text(QStringLiteral("128\u00d7128 \n2 KB")) << Text(u""_qs);
        QTest::newRow("image without data")
            << record(PBContent::Image, {}, {}, u""_qs)
            << Text(QStringLiteral("128\u00d7128 \n0 B")) << Text(u""_qs);
    }

    // The extension copies app, uuid, date and marked from the record. A second call returns the
    // same shared object, and for file records filePath must equal desc.
    void descAndSummary()
    {
        QFETCH(ContentPtr, content);
        QFETCH(std::optional<QString>, desc);
        QFETCH(std::optional<QString>, summary);
        content->setApp(QStringLiteral("org.example.App"));
        content->setMarked(true);
        QCOMPARE(content->desc(), desc);
        const auto extension = content->contentExtension();
        QCOMPARE(extension->desc, summary);
        QCOMPARE(extension->app, content->app());
        QCOMPARE(extension->uuid, std::optional<QString>(content->uuid()));
        QCOMPARE(extension->date, content->date());
        QVERIFY(extension->marked);
        QCOMPARE(content->contentExtension(), extension);
        if (content->type() == PBContent::File) {
            QCOMPARE(std::static_pointer_cast<PBFileContent>(content)->filePath(), desc);
        }
    }

    // desc and the extension are computed once and then kept. A later keyword change leaves desc
    // at "first", and an extension taken before setMarked(true) still reads unmarked.
    void derivedValuesStayCached()
    {
        const auto content = record(PBContent::Text, {PasteboardTypes::String}, {"a"}, u"first"_qs);
        QCOMPARE(content->desc(), std::optional<QString>(u"first"_qs));
        content->setKeyword(QStringLiteral("second"));
        QCOMPARE(content->desc(), std::optional<QString>(u"first"_qs));
        const auto summary = content->contentExtension();
        content->setMarked(true);
        QVERIFY(!content->contentExtension()->marked);
    }

    // A record made by makeOfType and given a uuid and a mark has no app, so its extension's app
    // is std::nullopt, while marked and uuid carry over.
    void summaryOfStoredMarkedRecord()
    {
        const auto content = PBContent::makeOfType(PBContent::Text);
        content->setUuid(QStringLiteral("0F3C2A9E-1B7D-4C8E-9A2B-3D4E5F60718A"));
        content->setMarked(true);
        content->setKeyword(QStringLiteral("k"));
        const auto extension = content->contentExtension();
        QVERIFY(extension->marked);
        QCOMPARE(extension->uuid, std::optional<QString>(content->uuid()));
        QCOMPARE(extension->app, std::nullopt);
    }

    // Rows fix the size icon() reports from the app icon's available sizes: 32, 64, 256, 512 give
    // 256; sizes all below 128 give 128; exactly 128 gives 128; a 129×64 first entry is reported
    // as is even with 512 after it; a 0×0 first entry or no sizes give 128.
    void biggestImage_data()
    {
        QTest::addColumn<QIcon>("appIcon");
        QTest::addColumn<QSizeF>("size");

        QTest::newRow("32, 64, 256, 512") << iconWithWidths({32, 64, 256, 512}) << QSizeF(256, 256);
        QTest::newRow("16, 32") << iconWithWidths({16, 32}) << QSizeF(128, 128);
        QTest::newRow("exactly 128") << iconWithWidths({128}) << QSizeF(128, 128);
        QTest::newRow("129 first")
            << QIcon(new SizesEngine({QSize(129, 64), QSize(512, 512)})) << QSizeF(129, 64);
        QTest::newRow("width 0 first")
            << QIcon(new SizesEngine({QSize(0, 0), QSize(512, 512)})) << QSizeF(128, 128);
        QTest::newRow("no representations") << QIcon(new SizesEngine({})) << QSizeF(128, 128);
    }

    // Text and URL records show the app's own icon, with the same cache key, and report the row's
    // size. The entry is removed afterwards so later tests see no app icon.
    void biggestImage()
    {
        QFETCH(QIcon, appIcon);
        QFETCH(QSizeF, size);
        workspace_->appIcons.insert(QStringLiteral("org.example.Editor"), appIcon);
        for (qint64 kind : {PBContent::Text, PBContent::Url}) {
            const auto content = record(kind, {PasteboardTypes::String}, {"a"});
            content->setApp(QStringLiteral("org.example.Editor"));
            const ContentImage icon = content->icon();
            QCOMPARE(icon.icon.cacheKey(), appIcon.cacheKey());
            QCOMPARE(icon.size, size);
        }
        workspace_->appIcons.clear();
    }

    // An empty app string and an app the workspace does not know both give the missing-app image.
    // No app at all, an undecodable image, and a file that does not exist give the missing-file
    // image.
    void missingIcons_data()
    {
        QTest::addColumn<ContentPtr>("content");
        QTest::addColumn<QString>("resource");

        using namespace PasteboardTypes;
        auto emptyApp = record(PBContent::Text, {String}, {"a"});
        emptyApp->setApp(QString());
        auto unknownApp = record(PBContent::Url, {String}, {"a"});
        unknownApp->setApp(QStringLiteral("org.example.Gone"));
        QTest::newRow("text with empty app") << emptyApp << QStringLiteral("icon_miss_app");
        QTest::newRow("url of unknown app") << unknownApp << QStringLiteral("icon_miss_app");
        QTest::newRow("text without app")
            << record(PBContent::Text, {String}, {"a"}) << QStringLiteral("icon_miss_file");
        QTest::newRow("image that is none")
            << record(PBContent::Image, {PNG}, {"nope"}) << QStringLiteral("icon_miss_file");
        QTest::newRow("file that is gone")
            << record(PBContent::File, {FileURL}, {"file:///nonexistent/quillbox/x.txt"})
            << QStringLiteral("icon_miss_file");
    }

    // Every fallback icon reports 128×128.
    void missingIcons()
    {
        QFETCH(ContentPtr, content);
        QFETCH(QString, resource);
        QVERIFY(showsResource(content->icon(), resource));
        QCOMPARE(content->icon().size, QSizeF(128, 128));
    }

    // Decoded sizes keep the aspect ratio with the longer side at most 256: 2880×1800 gives
    // 256×1800*256/2880 = 256×160, and 300×1200 gives 300*256/1200 = 64 by 256. The 200×150 image
    // stays as it is.
    void imageIcon_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSize>("decoded");
        QTest::addColumn<bool>("stored"); // its data on disk only, as once inserted
        for (const bool stored : {false, true}) {
            const char* where = stored ? "stored" : "in memory";
            QTest::addRow("small, %s", where) << QSize(200, 150) << QSize(200, 150) << stored;
            // A screenshot is decoded no larger than any view shows it; its size stays its own.
            QTest::addRow("wide screenshot, %s", where)
                << QSize(2880, 1800) << QSize(256, 160) << stored;
            QTest::addRow("tall, %s", where) << QSize(300, 1200) << QSize(64, 256) << stored;
        }
    }

    // For stored rows the PNG is saved through the DataManager and the record is rebuilt with only
    // its types and paths, so the icon has to come from the file.
    void imageIcon()
    {
        QFETCH(QSize, image);
        QFETCH(QSize, decoded);
        QFETCH(bool, stored);
        auto content = record(PBContent::Image, {PasteboardTypes::PNG},
                              {TestData::pngBytes(image.width(), image.height(), Qt::blue)});
        if (stored) {
            const QStringList paths =
                DataManager::sharedManager()
                    .saveDataOfContent(content->uuid(), content->pasteboardTypes(),
                                       content->dataArray())
                    .value();
            content = PBContent::makeOfType(PBContent::Image);
            content->setPasteboardTypes({PasteboardTypes::PNG});
            content->setDataPathArray(paths);
        }
        const ContentImage icon = content->icon();
        // The reported size is the image's own size, while the icon holds a single decoded size.
        // Sampling a pixel at (10, 10) confirms that real blue pixels were decoded.
        QCOMPARE(icon.size, QSizeF(image));
        QCOMPARE(icon.icon.availableSizes(), QList<QSize>{decoded});
        QCOMPARE(icon.icon.pixmap(decoded).toImage().pixelColor(10, 10), QColor(Qt::blue));
        QVERIFY(content->desc()->startsWith(
            QStringLiteral("%1×%2 \n").arg(image.width()).arg(image.height())));
    }

    // A stored image's icon comes only from a regular file the data folder holds.
    void storedImageIconReadsOnlyItsOwnFiles()
    {
        // The PNG is written outside the data folder, and a symbolic link to it is placed inside
        // the data folder. Both paths must give the missing-file image, so a path that merely lies
        // in the folder is not enough.
        const QByteArray png = TestData::pngBytes(40, 30, Qt::red);
        QTemporaryDir elsewhere;
        const QString outside = elsewhere.filePath(QStringLiteral("outside.png"));
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(png) == png.size());
        file.close();
        const QString link = dataFolder() + QStringLiteral("/LINKED.png");
        QVERIFY(QFile::link(outside, link));
        for (const QString& path : {outside, link}) {
            const auto content = PBContent::makeOfType(PBContent::Image);
            content->setPasteboardTypes({PasteboardTypes::PNG});
            content->setDataPathArray(QStringList{path});
            QVERIFY2(showsResource(content->icon(), QStringLiteral("icon_miss_file")),
                     qPrintable(path));
        }
        // Removes the link so later tests find no extra file in the data folder.
        QVERIFY(QFile::remove(link));
    }

    // The store reads no PDF: the icon comes from the renderer the application installs.
    void pdfImageIcon()
    {
        // Without an installed renderer, a PDF-first record shows the missing-file image at
        // 128×128.
        const QByteArray pdf = "%PDF-1.4 page";
        const auto withoutRenderer = record(PBContent::Image, {PasteboardTypes::PDF}, {pdf});
        QVERIFY(showsResource(withoutRenderer->icon(), QStringLiteral("icon_miss_file")));
        QCOMPARE(withoutRenderer->icon().size, QSizeF(128, 128));

        QImage page(60, 85, QImage::Format_RGB32);
        page.fill(Qt::green);
        QList<QByteArray> asked;
        QStringList askedFiles;
        // The renderer records the bytes and path it is asked about. It returns a 60×85 green page
        // with a 595×842 page size, which becomes the icon's reported size in place of the pixel
        // size.
        PdfImageHook::install(
            [&](const PdfImageHook::Source& pdf) -> std::optional<PdfImageHook::Page> {
                asked << pdf.bytes;
                askedFiles << pdf.path;
                return PdfImageHook::Page{page, QSizeF(595, 842)};
            });
        const auto content = record(PBContent::Image, {PasteboardTypes::PDF, PasteboardTypes::PNG},
                                    {pdf, TestData::pngBytes(10, 10)});
        const ContentImage icon = content->icon();
        // Only the first data block, the PDF, is passed to the renderer; the PNG after it is not
        // consulted.
        QCOMPARE(asked, QList<QByteArray>{pdf});
        QCOMPARE(icon.size, QSizeF(595, 842));
        QCOMPARE(icon.icon.pixmap(QSize(60, 85)).toImage().pixelColor(5, 5), QColor(Qt::green));
        QVERIFY(content->desc()->startsWith(QStringLiteral("595×842 \n")));
        // A PNG first is decoded as before, without the renderer.
        const auto png =
            record(PBContent::Image, {PasteboardTypes::PNG}, {TestData::pngBytes(30, 20)});
        QCOMPARE(png->icon().size, QSizeF(30, 20));
        QCOMPARE(asked.size(), 1);
        // A stored record's file goes to the renderer by name: the store reads none of it.
        const QString stored = home_.path() + QStringLiteral("/stored.pdf");
        QVERIFY(TestData::writeFile(stored, pdf));
        const auto loaded = PBContent::makeOfType(PBContent::Image);
        loaded->setUuid(TestData::newUuid());
        loaded->setPasteboardTypes({PasteboardTypes::PDF});
        loaded->setDataPathArray(QStringList{stored});
        QCOMPARE(loaded->icon().size, QSizeF(595, 842));
        QCOMPARE(askedFiles.last(), stored);
        QVERIFY(asked.last().isEmpty());

        // A renderer that returns std::nullopt leaves the missing-file image. Installing an empty
        // function then removes the hook so later tests render no PDFs.
        PdfImageHook::install([](const PdfImageHook::Source&) { return std::nullopt; });
        const auto unreadable = record(PBContent::Image, {PasteboardTypes::PDF}, {pdf});
        QVERIFY(showsResource(unreadable->icon(), QStringLiteral("icon_miss_file")));
        PdfImageHook::install({});
    }

    // Image records keep no pixels: their icons live in one cache that keeps to its budget.
    void imageIconsStayWithinTheCacheBudget()
    {
        // Each 256×256 icon is taken to cost 256*256*4 = 262144 bytes. With a budget of 64 MiB,
        // for example, needed is 2*67108864/262144+1 = 513 records, enough to overflow the cache
        // twice.
        ImageIconCache& cache = ImageIconCache::shared();
        const QByteArray png = TestData::pngBytes(256, 256, Qt::blue);
        std::vector<ContentPtr> contents;
        // Enough 256-pixel icons for twice the budget.
        const qsizetype needed = 2 * cache.budget() / (256 * 256 * 4) + 1;
        for (qsizetype i = 0; i < needed; ++i) {
            contents.push_back(record(PBContent::Image, {PasteboardTypes::PNG}, {png}));
            // iconIfReady returns nothing until icon() has decoded the image, and returns it right
            // after. After every insert the cache's total cost must stay within the budget.
            QVERIFY(!contents.back()->iconIfReady());
            QCOMPARE(contents.back()->icon().size, QSizeF(256, 256));
            QVERIFY(contents.back()->iconIfReady());
            QVERIFY(cache.cost() <= cache.budget());
        }
        // Fewer cached entries than records means entries were evicted; the first record's icon is
        // gone while the last one's remains.
        QVERIFY(cache.count() < needed);
        // The oldest went first, and comes back decoded anew.
        QVERIFY(!contents.front()->iconIfReady());
        QVERIFY(contents.back()->iconIfReady());
        const ContentImage again = contents.front()->icon();
        QCOMPARE(again.icon.pixmap(QSize(256, 256)).toImage().pixelColor(10, 10), QColor(Qt::blue));
        // Every caller of a cached icon gets the same one.
        QCOMPARE(contents.front()->icon().icon.cacheKey(), again.icon.cacheKey());
        // Other kinds are ready at once.
        QVERIFY(record(PBContent::Text, {PasteboardTypes::String}, {"x"})->iconIfReady());
    }

    // The text of a PDF record, made on the main thread, asks the renderer for nothing (reading
    // a page tree alone costs up to seconds): the page's size comes with the icon, drawn on a
    // worker, and until then the text tells the length alone.
    void pdfTextWaitsForTheIcon()
    {
        int asked = 0;
        PdfImageHook::install(
            [&](const PdfImageHook::Source&) -> std::optional<PdfImageHook::Page> {
                ++asked;
                // A page too costly to draw: its size alone.
                return PdfImageHook::Page{QImage(), QSizeF(612, 792)};
            });
        const auto content = record(PBContent::Image, {PasteboardTypes::PDF}, {"%PDF-1.4 page"});
        // 13 is the byte length of "%PDF-1.4 page", so before any icon exists desc is only the
        // size text, and the renderer has not been called.
        QCOMPARE(content->desc(), StringAdd::stringWithSize(13));
        QCOMPARE(asked, 0);
        // The page comes back with a null image, so the icon is the missing-file image. The
        // renderer is called exactly once, and desc is then rebuilt with the page size 612×792,
        // unlike the cached desc of text records.
        QVERIFY(showsResource(content->icon(), QStringLiteral("icon_miss_file")));
        QCOMPARE(asked, 1);
        QVERIFY(content->desc()->startsWith(QStringLiteral("612×792 \n")));
        PdfImageHook::install({});
    }

    void fileIcons()
    {
        // Builds a real file "notes.tar.gz" and a folder whose name has a space. The fake
        // workspace maps only the "gz" suffix and supplies a folder icon, so the icon must come
        // from the last suffix.
        const QString folder = home_.path() + QStringLiteral("/files");
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/sub folder")));
        QFile file(folder + QStringLiteral("/notes.tar.gz"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QIcon gz = iconWithWidths({16, 512});
        workspace_->fileTypeIcons.insert(QStringLiteral("gz"), gz);
        workspace_->folder = iconWithWidths({256});

        const QString fileUrl = QUrl::fromLocalFile(file.fileName()).toString(QUrl::FullyEncoded);
        const auto fileRecord =
            record(PBContent::File, {PasteboardTypes::FileURL}, {fileUrl.toUtf8()});
        // The gz icon's largest size, 512, becomes the record's reported size. The folder icon
        // with its single 256 size gives 256.
        QCOMPARE(fileRecord->icon().icon.cacheKey(), gz.cacheKey());
        QCOMPARE(fileRecord->icon().size, QSizeF(512, 512));

        const QString folderUrl = QUrl::fromLocalFile(folder + QStringLiteral("/sub folder"))
                                      .toString(QUrl::FullyEncoded);
        QVERIFY(folderUrl.contains(QStringLiteral("%20")));
        const auto folderRecord =
            record(PBContent::File, {PasteboardTypes::FileURL}, {folderUrl.toUtf8()});
        QCOMPARE(folderRecord->icon().icon.cacheKey(), workspace_->folder.cacheKey());
        QCOMPARE(folderRecord->icon().size, QSizeF(256, 256));

        // Cached: the icon stays after the file is gone.
        QVERIFY(QFile::remove(file.fileName()));
        // After the file is deleted the same icon comes back, so it was kept from the first lookup
        // rather than looked up again.
        QCOMPARE(fileRecord->icon().icon.cacheKey(), gz.cacheKey());
        workspace_->fileTypeIcons.clear();
        workspace_->folder = QIcon();
    }

    // Text and image records preview their first stored path only when it lies in the data folder,
    // and give std::nullopt without paths or for a path elsewhere. URL records never preview. File
    // records preview their decoded path, and a bad escape such as %zz gives none.
    void previewItemURL()
    {
        using namespace PasteboardTypes;
        const QStringList paths = {dataFolder() + QStringLiteral("/A.txt"),
                                   dataFolder() + QStringLiteral("/A 2.data")};
        for (qint64 kind : {PBContent::Text, PBContent::Image}) {
            const auto content = record(kind, {String}, {"a"});
            QCOMPARE(content->previewItemURL(), std::nullopt);
            content->setDataPathArray(paths);
            QCOMPARE(content->previewItemURL(),
                     std::optional<QUrl>(QUrl::fromLocalFile(paths.first())));
            // A stored path elsewhere is no file of ours to preview.
            content->setDataPathArray(QStringList{QStringLiteral("/etc/passwd")});
            QCOMPARE(content->previewItemURL(), std::nullopt);
        }
        const auto url = record(PBContent::Url, {URL}, {"http://a.b"});
        url->setDataPathArray(paths);
        QCOMPARE(url->previewItemURL(), std::nullopt);
        const auto file = record(PBContent::File, {FileURL}, {"file:///tmp/a%20b.txt"});
        QCOMPARE(file->previewItemURL(),
                 std::optional<QUrl>(QUrl::fromLocalFile(u"/tmp/a b.txt"_qs)));
        const auto badFile = record(PBContent::File, {FileURL}, {"file:///tmp/%zz"});
        QCOMPARE(badFile->previewItemURL(), std::nullopt);
    }

    // The first file's extension follows the first type: RTFD and RTF give rtf, PDF pdf, PNG png,
    // TIFF tiff, HTML html, and String, FileURL and URL give txt. Unknown or missing types give
    // data. Later blocks are named " N.data" from 2 up, and zero blocks give no files.
    void dataFileNames_data()
    {
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("names");

        using namespace PasteboardTypes;
        QTest::newRow("rtfd") << QStringList{RTFD} << 1 << QStringList{"U.rtf"};
        QTest::newRow("private type first") << QStringList{"com.example.private", String, RTF} << 3
                                            << QStringList{"U.data", "U 2.data", "U 3.data"};
        QTest::newRow("pdf") << QStringList{PDF, PNG} << 2 << QStringList{"U.pdf", "U 2.data"};
        QTest::newRow("png") << QStringList{PNG} << 1 << QStringList{"U.png"};
        QTest::newRow("tiff") << QStringList{TIFF} << 1 << QStringList{"U.tiff"};
        QTest::newRow("html") << QStringList{HTML} << 1 << QStringList{"U.html"};
        QTest::newRow("rtf") << QStringList{RTF} << 1 << QStringList{"U.rtf"};
        QTest::newRow("string") << QStringList{String} << 1 << QStringList{"U.txt"};
        QTest::newRow("file url") << QStringList{FileURL} << 1 << QStringList{"U.txt"};
        QTest::newRow("url") << QStringList{URL} << 1 << QStringList{"U.txt"};
        QTest::newRow("no types") << QStringList{} << 2 << QStringList{"U.data", "U 2.data"};
        QTest::newRow("no data") << QStringList{String} << 0 << QStringList{};
        QTest::newRow("eleven") << QStringList{String} << 11
                                << QStringList{"U.txt",    "U 2.data",  "U 3.data", "U 4.data",
                                               "U 5.data", "U 6.data",  "U 7.data", "U 8.data",
                                               "U 9.data", "U 10.data", "U 11.data"};
    }

    // Block i holds i*7 copies of 'a'+i, so block 0 is empty and block 2 is 14 'c's; the empty
    // first block checks that empty data is still written.
    void dataFileNames()
    {
        QFETCH(QStringList, types);
        QFETCH(int, count);
        QFETCH(QStringList, names);
        QList<QByteArray> data;
        for (int i = 0; i < count; ++i) {
            data.append(QByteArray(i * 7, char('a' + i)));
        }
        const auto content = record(PBContent::Text, types, data);
        const QStringList paths =
            DataManager::sharedManager()
                .saveDataOfContent(content->uuid(), content->pasteboardTypes(),
                                   content->dataArray())
                .value();
        QStringList expected;
        for (const QString& name : names) {
            QString file = name;
            // 'U' in the row names stands for the uuid. The replace runs on a copy, and a
            // generated uuid cannot contain 'U' because its letters are only A to F.
            expected.append(dataFolder() + '/' + file.replace(QLatin1Char('U'), content->uuid()));
        }
        QCOMPARE(paths, expected);
        // The data folder must be owner-only (0700) and each data file owner read-write only
        // (0600).
        QCOMPARE(fileMode(dataFolder()), 0700);
        for (int i = 0; i < count; ++i) {
            QFile file(paths.at(i));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), data.at(i));
            QCOMPARE(fileMode(paths.at(i)), 0600);
        }

        // A record loaded from its row reads the same data back.
        const auto loaded = PBContent::makeOfType(PBContent::Text);
        // A record rebuilt from uuid, types and paths, as a stored row would give them, must
        // return the same paths and read back the same blocks.
        loaded->setUuid(content->uuid());
        loaded->setPasteboardTypes(types);
        loaded->setDataPathArray(paths);
        QCOMPARE(loaded->dataPathArray(), std::optional<QStringList>(paths));
        QCOMPARE(loaded->dataArray(), std::optional<QList<QByteArray>>(data));

        // Deleting removes every file. The second call below meets files that are already gone and
        // must not fail.
        DataManager::sharedManager().deleteDataOfContent(loaded->dataPathArray(), loaded->uuid());
        for (const QString& path : paths) {
            QVERIFY(!QFile::exists(path));
        }
        // Already gone: ignored.
        DataManager::sharedManager().deleteDataOfContent(loaded->dataPathArray(), loaded->uuid());
    }

    // Saves three blocks and then deletes the middle file before a fresh record reads them.
    void dataIsReadOnceAndKeepsPositions()
    {
        const auto content = record(
            PBContent::Text, {PasteboardTypes::RTF, PasteboardTypes::HTML, PasteboardTypes::String},
            {"rtf", "html", "plain"});
        const QStringList paths =
            DataManager::sharedManager()
                .saveDataOfContent(content->uuid(), content->pasteboardTypes(),
                                   content->dataArray())
                .value();
        QVERIFY(QFile::remove(paths.at(1)));

        const auto loaded = PBContent::makeOfType(PBContent::Text);
        loaded->setUuid(content->uuid());
        loaded->setPasteboardTypes(content->pasteboardTypes());
        loaded->setDataPathArray(paths);
        // The missing file reads as an empty block that keeps its position, so the third block
        // stays third. Equality still holds because only the first type and block count.
        const QList<QByteArray> expected = {"rtf", QByteArray(), "plain"};
        QCOMPARE(loaded->dataArray(), std::optional<QList<QByteArray>>(expected));
        QVERIFY(loaded->isEqualToContent(*content));

        // Read once: removing the files now changes nothing for this record.
        DataManager::sharedManager().deleteDataOfContent(loaded->dataPathArray(), loaded->uuid());
        // The blocks were read when first asked for, so deleting the files afterwards does not
        // change what this record returns.
        QCOMPARE(loaded->dataArray(), std::optional<QList<QByteArray>>(expected));

        const auto gone = PBContent::makeOfType(PBContent::Image);
        gone->setPasteboardTypes({PasteboardTypes::PNG});
        gone->setDataPathArray(paths);
        // When every file is gone, each slot reads as an empty block and the image record falls
        // back to the missing-file image.
        QCOMPARE(gone->dataArray(),
                 std::optional<QList<QByteArray>>({QByteArray(), QByteArray(), QByteArray()}));
        QVERIFY(showsResource(gone->icon(), QStringLiteral("icon_miss_file")));
    }

    // dataWithPath returns std::nullopt for a path that does not exist and for a folder, and an
    // engaged empty array for an empty file.
    void dataWithPath()
    {
        const QString path = dataFolder() + QStringLiteral("/blob");
        QVERIFY(!DataManager::sharedManager().dataWithPath(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCOMPARE(DataManager::sharedManager().dataWithPath(path),
                 std::optional<QByteArray>(QByteArray()));
        QVERIFY(QFile::remove(path));
        QVERIFY(!DataManager::sharedManager().dataWithPath(dataFolder()));
    }

    // A DataManager whose folder's parents are missing still reports that path but creates
    // nothing. A folder whose parent exists is created with mode 0700.
    void dataFolderIsMadeWithoutParents()
    {
        const QString missing = home_.path() + QStringLiteral("/no/such/data");
        DataManager manager(missing);
        QCOMPARE(manager.savePath(), missing);
        QVERIFY(!QFileInfo::exists(missing));

        const QString folder = home_.path() + QStringLiteral("/data2");
        DataManager other(folder);
        QCOMPARE(other.savePath(), folder);
        QCOMPARE(fileMode(folder), 0700);

        // A folder left open to others by an earlier version is closed.
        const QString open = home_.path() + QStringLiteral("/data3");
        QVERIFY(QDir().mkdir(open));
        // Sets the folder to 0755 (owner rwx, group and others r-x), which constructing a
        // DataManager on it must tighten to 0700.
        QVERIFY(QFile::setPermissions(open, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::ExeOther));
        QCOMPARE(fileMode(open), 0755);
        QCOMPARE(DataManager(open).savePath(), open);
        QCOMPARE(fileMode(open), 0700);
    }

    // In each of 200 rounds, three fresh records of different kinds share one set of saved files.
    // Two threads released together compute every derived value first, and the many rounds give
    // the threads many chances to overlap.
    void concurrentFirstComputation()
    {
        using namespace PasteboardTypes;
        workspace_->appIcons.insert(QStringLiteral("org.example.Editor"), iconWithWidths({512}));
        const auto source = record(PBContent::Text, {RTF, String}, {"{\\rtf1 x}", "x"});
        const QStringList paths =
            DataManager::sharedManager()
                .saveDataOfContent(source->uuid(), source->pasteboardTypes(), source->dataArray())
                .value();
        for (int round = 0; round < 200; ++round) {
            std::vector<ContentPtr> contents;
            for (qint64 kind : {PBContent::Text, PBContent::File, PBContent::Image}) {
                auto content = PBContent::makeOfType(kind);
                content->setUuid(source->uuid());
                content->setPasteboardTypes(source->pasteboardTypes());
                content->setDataPathArray(paths);
                content->setKeyword(QStringLiteral(" x "));
                content->setApp(QStringLiteral("org.example.Editor"));
                contents.push_back(std::move(content));
            }
            struct Seen {
                std::shared_ptr<PBContent_Extension> extension;
                std::optional<QString> desc;
                qint64 iconKey = 0;
                std::optional<QList<QByteArray>> data;
            };
            // Each side writes only its own vector, so the results need no locking and are
            // compared after the join.
            std::vector<Seen> seen[2];
            std::latch start(2);
            // Both threads wait on the latch and start together, so their first calls to each
            // derived value race.
            auto work = [&](int side) {
                start.arrive_and_wait();
                for (const auto& content : contents) {
                    seen[side].push_back({content->contentExtension(), content->desc(),
                                          content->icon().icon.cacheKey(), content->dataArray()});
                }
            };
            std::thread other(work, 1);
            work(0);
            other.join();
            for (std::size_t i = 0; i < contents.size(); ++i) {
                // Both threads must get the same extension object and icon cache key, not merely
                // equal values, so whichever thread computes first, the other receives that same
                // result.
                QCOMPARE(seen[0][i].extension, seen[1][i].extension);
                QCOMPARE(seen[0][i].desc, seen[1][i].desc);
                QCOMPARE(seen[0][i].iconKey, seen[1][i].iconKey);
                QCOMPARE(seen[0][i].data, seen[1][i].data);
                // The data must match the two saved blocks, whatever the record's kind.
                QCOMPARE(seen[0][i].data, std::optional<QList<QByteArray>>({"{\\rtf1 x}", "x"}));
            }
        }
        // Removes the shared files and the app icon so later tests start without them.
        DataManager::sharedManager().deleteDataOfContent(source->dataPathArray(), source->uuid());
        workspace_->appIcons.clear();
    }
};

// A Q_OBJECT class declared in a .cpp needs the moc output included at the end of the file, as the
// next line does.
QUILLBOX_TEST_MAIN(TestPBContent)
#include "tst_pbcontent.moc"
