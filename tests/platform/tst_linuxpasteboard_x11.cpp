#include "platform/PasteboardTypes.h"
#include "platform/linux/LinuxPasteboard.h"
#include "tests/common/TestData.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

// The other application: `xclip` for one target, or this executable started with
// --own-clipboard <mime>=<file>... (a target written <mime>! is offered but never delivered).
namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const QByteArray& name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection,
                              xcb_intern_atom(connection, 0, uint16_t(name.size()), name.data()),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// A plain X client owning CLIPBOARD with exactly the given targets, so that a target can be
// offered and then refused (a Qt owner answers every request).
int ownClipboard(int argc, char** argv)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        return 2;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    const xcb_atom_t clipboard = internAtom(connection, "CLIPBOARD");
    const xcb_atom_t targets = internAtom(connection, "TARGETS");

    QHash<xcb_atom_t, std::optional<QByteArray>> offered;
    std::vector<xcb_atom_t> targetList{targets};
    for (int i = 2; i < argc; ++i) {
        const QByteArray argument = argv[i];
        std::optional<QByteArray> data;
        QByteArray mime = argument;
        if (argument.endsWith('!')) {
            mime.chop(1);
        } else {
            const qsizetype split = argument.indexOf('=');
            QFile file(QString::fromLocal8Bit(argument.mid(split + 1)));
            if (split < 0 || !file.open(QIODevice::ReadOnly)) {
                return 2;
            }
            mime = argument.left(split);
            data = file.readAll();
        }
        const xcb_atom_t atom = internAtom(connection, mime);
        offered.insert(atom, data);
        targetList.push_back(atom);
    }

    xcb_set_selection_owner(connection, window, clipboard, XCB_CURRENT_TIME);
    xcb_flush(connection);
    std::fputs("ready\n", stdout);
    std::fflush(stdout);

    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_CLEAR) {
            std::free(event);
            break; // another application owns the clipboard now
        }
        if (type == XCB_SELECTION_REQUEST) {
            const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
            xcb_selection_notify_event_t notify{};
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.time = request->time;
            notify.requestor = request->requestor;
            notify.selection = request->selection;
            notify.target = request->target;
            notify.property = XCB_ATOM_NONE;
            const xcb_atom_t property =
                request->property == XCB_ATOM_NONE ? request->target : request->property;
            if (request->target == targets) {
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property,
                                    XCB_ATOM_ATOM, 32, uint32_t(targetList.size()),
                                    targetList.data());
                notify.property = property;
            } else if (const auto data = offered.value(request->target)) {
                xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request->requestor, property,
                                    request->target, 8, uint32_t(data->size()), data->constData());
                notify.property = property;
            }
            xcb_send_event(connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&notify));
            xcb_flush(connection);
        }
        std::free(event);
    }
    xcb_disconnect(connection);
    return 0;
}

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

    void copyBackReachesOtherApplicationsTogether();
    void fileCopyBackOffersFileManagerTypes();
    void foreignCopyAfterOursCountsOnce();
    void readsOwnContentBeforeTheEventLoopRuns();

private:
    QString writeFile(const QByteArray& bytes);
    void startOwner(const QString& program, const QStringList& arguments);
    void takeClipboard(const QString& program, const QStringList& arguments);
    QByteArray xclipRead(const QString& target);
    static void compareItems(const QList<PasteboardItem>& items, const ExpectedItems& expected);

    QTemporaryDir dir_;
    std::unique_ptr<LinuxPasteboard> pasteboard_;
    std::vector<std::unique_ptr<QProcess>> owners_;
    int files_ = 0;
};

void TestLinuxPasteboardX11::initTestCase()
{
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
}

void TestLinuxPasteboardX11::cleanupTestCase()
{
    for (auto& owner : owners_) {
        owner->kill();
        owner->waitForFinished(5000);
    }
    owners_.clear();
}

QString TestLinuxPasteboardX11::writeFile(const QByteArray& bytes)
{
    const QString path = dir_.filePath(QString::number(++files_));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write the test file");
    }
    return path;
}

void TestLinuxPasteboardX11::startOwner(const QString& program, const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(program, arguments);
    QVERIFY2(process->waitForStarted(5000), qPrintable(program));
    owners_.push_back(std::move(process));
}

// Starts another owner and waits until the pasteboard has seen its copy.
void TestLinuxPasteboardX11::takeClipboard(const QString& program, const QStringList& arguments)
{
    const qint64 before = pasteboard_->changeCount();
    startOwner(program, arguments);
    QTRY_COMPARE_WITH_TIMEOUT(pasteboard_->changeCount(), before + 1, 10000);
}

// Reads one target as another application does, with our event loop serving it.
QByteArray TestLinuxPasteboardX11::xclipRead(const QString& target)
{
    QProcess xclip;
    QSignalSpy finished(&xclip, &QProcess::finished);
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-o"), QStringLiteral("-t"), target});
    if (!finished.wait(10000)) {
        xclip.kill();
        xclip.waitForFinished();
        return QByteArray("<xclip did not finish>");
    }
    return xclip.readAllStandardOutput();
}

void TestLinuxPasteboardX11::compareItems(const QList<PasteboardItem>& items,
                                          const ExpectedItems& expected)
{
    QCOMPARE(items.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QStringList types;
        for (const auto& entry : expected.at(i)) {
            types.append(entry.type);
        }
        QCOMPARE(items.at(i).types().join(QLatin1Char(' ')), types.join(QLatin1Char(' ')));
        for (const auto& entry : expected.at(i)) {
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
    QTest::newRow("plain text (UTF8_STRING)")
        << "UTF8_STRING" << QByteArray("Grüße")
        << ExpectedItems{{{PasteboardTypes::String, QByteArray("Grüße")}}};
    QTest::newRow("plain text (text/plain)")
        << "text/plain" << QByteArray("hello")
        << ExpectedItems{{{PasteboardTypes::String, QByteArray("hello")}}};
    QTest::newRow("png") << "image/png" << png << ExpectedItems{{{PasteboardTypes::PNG, png}}};
    QTest::newRow("uri-list of two files")
        << "text/uri-list" << QByteArray("# two files\r\nfile:///tmp/a%20b\r\nfile:///tmp/c\r\n")
        << ExpectedItems{{{PasteboardTypes::FileURL, QByteArray("file:///tmp/a%20b")}},
                         {{PasteboardTypes::FileURL, QByteArray("file:///tmp/c")}}};
    QTest::newRow("private type") << "application/x-quillbox-test"
                                  << QByteArray("\x00\x01private", 9)
                                  << ExpectedItems{{{"application/x-quillbox-test",
                                                     QByteArray("\x00\x01private", 9)}}};
    QTest::newRow("empty private type")
        << "application/x-quillbox-empty" << QByteArray()
        << ExpectedItems{{{"application/x-quillbox-empty", QByteArray("")}}};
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
}

void TestLinuxPasteboardX11::readsSeveralTargets_data()
{
    QTest::addColumn<Offer>("offer");
    QTest::addColumn<ExpectedItems>("expected");
    const QByteArray html = "<b>bold</b> text";
    QTest::newRow("html with text")
        << Offer{{"text/html", html}, {"text/plain", "bold text"}}
        << ExpectedItems{
               {{PasteboardTypes::HTML, html}, {PasteboardTypes::String, QByteArray("bold text")}}};
    QTest::newRow("file manager copy")
        << Offer{{"x-special/gnome-copied-files", "copy\nfile:///tmp/a\nfile:///tmp/b"},
                 {"text/uri-list", "file:///tmp/a\r\nfile:///tmp/b\r\n"},
                 {"text/plain", "/tmp/a\n/tmp/b"}}
        << ExpectedItems{{{PasteboardTypes::FileURL, QByteArray("file:///tmp/a")},
                          {PasteboardTypes::String, QByteArray("/tmp/a\n/tmp/b")}},
                         {{PasteboardTypes::FileURL, QByteArray("file:///tmp/b")}}};
    QTest::newRow("a type that fails to arrive is listed without data")
        << Offer{{"image/png", std::nullopt}, {"text/plain", "caption"}}
        << ExpectedItems{{{PasteboardTypes::PNG, std::nullopt},
                          {PasteboardTypes::String, QByteArray("caption")}}};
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
    QStringList arguments{QStringLiteral("--own-clipboard")};
    for (const auto& [mime, data] : offer) {
        arguments.append(data ? QString(mime + QLatin1Char('=') + writeFile(*data))
                              : QString(mime + QLatin1Char('!')));
    }
    takeClipboard(QCoreApplication::applicationFilePath(), arguments);
    compareItems(pasteboard_->items(), expected);
}

void TestLinuxPasteboardX11::copyBackReachesOtherApplicationsTogether()
{
    takeClipboard(QStringLiteral("xclip"),
                  {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                   QStringLiteral("clipboard"), QStringLiteral("-i"), writeFile("before")});
    const qint64 before = pasteboard_->changeCount();
    const QByteArray png = TestData::pngBytes();

    QCOMPARE(pasteboard_->clearContents(), before + 1);
    QVERIFY(pasteboard_->setData("Grüße", PasteboardTypes::String));
    QVERIFY(pasteboard_->setData("<i>Grüße</i>", PasteboardTypes::HTML));
    QVERIFY(pasteboard_->setData(png, PasteboardTypes::PNG));
    QVERIFY(pasteboard_->setData("\x01\x02", QStringLiteral("application/x-quillbox-test")));
    QCOMPARE(pasteboard_->changeCount(), before + 1);

    // The one read of the targets already sees every type: they were published at once.
    const QList<QByteArray> targets = xclipRead(QStringLiteral("TARGETS")).split('\n');
    for (const char* target : {"text/plain", "text/plain;charset=utf-8", "UTF8_STRING", "text/html",
                               "image/png", "application/x-quillbox-test"}) {
        QVERIFY2(targets.contains(target), target);
    }
    QCOMPARE(xclipRead(QStringLiteral("UTF8_STRING")), QByteArray("Grüße"));
    QCOMPARE(xclipRead(QStringLiteral("text/plain;charset=utf-8")), QByteArray("Grüße"));
    QCOMPARE(xclipRead(QStringLiteral("text/html")), QByteArray("<i>Grüße</i>"));
    QCOMPARE(xclipRead(QStringLiteral("image/png")), png);
    QCOMPARE(xclipRead(QStringLiteral("application/x-quillbox-test")), QByteArray("\x01\x02"));
    QCOMPARE(pasteboard_->changeCount(), before + 1);

    compareItems(pasteboard_->items(),
                 ExpectedItems{{{PasteboardTypes::String, QByteArray("Grüße")},
                                {PasteboardTypes::HTML, QByteArray("<i>Grüße</i>")},
                                {PasteboardTypes::PNG, png},
                                {"application/x-quillbox-test", QByteArray("\x01\x02")}}});
}

void TestLinuxPasteboardX11::fileCopyBackOffersFileManagerTypes()
{
    const qint64 before = pasteboard_->changeCount();
    pasteboard_->clearContents();
    pasteboard_->setData("file:///tmp/a%20b", PasteboardTypes::FileURL);

    const QList<QByteArray> targets = xclipRead(QStringLiteral("TARGETS")).split('\n');
    QVERIFY(targets.contains("text/uri-list"));
    QVERIFY(targets.contains("x-special/gnome-copied-files"));
    QCOMPARE(xclipRead(QStringLiteral("text/uri-list")), QByteArray("file:///tmp/a%20b\r\n"));
    QCOMPARE(xclipRead(QStringLiteral("x-special/gnome-copied-files")),
             QByteArray("copy\nfile:///tmp/a%20b"));
    QCOMPARE(pasteboard_->changeCount(), before + 1);
    compareItems(pasteboard_->items(),
                 ExpectedItems{{{PasteboardTypes::FileURL, QByteArray("file:///tmp/a%20b")}}});
}

void TestLinuxPasteboardX11::foreignCopyAfterOursCountsOnce()
{
    pasteboard_->clearContents();
    pasteboard_->setData("ours", PasteboardTypes::String);
    QCOMPARE(xclipRead(QStringLiteral("UTF8_STRING")), QByteArray("ours"));

    const qint64 before = pasteboard_->changeCount();
    startOwner(QStringLiteral("xclip"),
               {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                QStringLiteral("-i"), writeFile("theirs")});
    QTRY_COMPARE_WITH_TIMEOUT(pasteboard_->changeCount(), before + 1, 10000);
    compareItems(pasteboard_->items(),
                 ExpectedItems{{{PasteboardTypes::String, QByteArray("theirs")}}});
    QCOMPARE(xclipRead(QStringLiteral("UTF8_STRING")), QByteArray("theirs"));
    QCOMPARE(pasteboard_->changeCount(), before + 1);
}

void TestLinuxPasteboardX11::readsOwnContentBeforeTheEventLoopRuns()
{
    const qint64 before = pasteboard_->changeCount();
    pasteboard_->clearContents();
    pasteboard_->setData("first", PasteboardTypes::String);
    compareItems(pasteboard_->items(),
                 ExpectedItems{{{PasteboardTypes::String, QByteArray("first")}}});
    // A write after the content went out joins the same copy.
    pasteboard_->setData("", QStringLiteral("application/x-quillbox-empty"));
    QCOMPARE(xclipRead(QStringLiteral("application/x-quillbox-empty")), QByteArray());
    compareItems(pasteboard_->items(),
                 ExpectedItems{{{PasteboardTypes::String, QByteArray("first")},
                                {"application/x-quillbox-empty", QByteArray("")}}});
    QCOMPARE(pasteboard_->changeCount(), before + 1);
}

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--own-clipboard") == 0) {
        return ownClipboard(argc, argv);
    }
    QGuiApplication app(argc, argv);
    TestLinuxPasteboardX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_linuxpasteboard_x11.moc"
