/*
 * Table-driven checks of MimeTypeMapping, which translates between clipboard MIME names and
 * PasteboardTypes names. typeForMime and mimeForType cover the name mapping in each direction,
 * parseUriList and urlFromMozUrl cover decoding of the two URL formats, and items turns a whole
 * offer into PasteboardItems. isMarkedSecret and the Concealed marker cover the password-manager
 * hint. An offer is an ordered list of MIME names with optional data, where no data means the type
 * was offered but could not be read. The tests run without a GUI.
 */
#include "platform/PasteboardTypes.h"
#include "platform/linux/MimeTypeMapping.h"
#include "tests/common/TestMain.h"

#include <QStringEncoder>
#include <QTest>

using Offer = QList<MimeEntry>;
using Written = QList<std::pair<QString, QByteArray>>;

class TestMimeTypeMapping : public QObject {
    Q_OBJECT
private slots:
    void typeForMime_data();
    void typeForMime();
    void mimeForType_data();
    void mimeForType();
    void uriList_data();
    void uriList();
    void mozUrl_data();
    void mozUrl();
    void items_data();
    void items();
    void secretHint_data();
    void secretHint();
};

void TestMimeTypeMapping::typeForMime_data()
{
    QTest::addColumn<QString>("mime");
    QTest::addColumn<QString>("type");
    QTest::newRow("plain") << "text/plain" << PasteboardTypes::String;
    // The charset parameter is matched ignoring case and the space after the semicolon.
    QTest::newRow("plain utf-8") << "text/plain;charset=utf-8" << PasteboardTypes::String;
    QTest::newRow("plain UTF-8 spaced") << "text/plain; charset=UTF-8" << PasteboardTypes::String;
    // Any charset other than UTF-8 makes the name private, returned unchanged.
    QTest::newRow("plain utf-16 is private") << "text/plain;charset=utf-16"
                                             << "text/plain;charset=utf-16";
    QTest::newRow("html") << "text/html" << PasteboardTypes::HTML;
    QTest::newRow("text/rtf") << "text/rtf" << PasteboardTypes::RTF;
    QTest::newRow("application/rtf") << "application/rtf" << PasteboardTypes::RTF;
    QTest::newRow("richtext") << "text/richtext" << PasteboardTypes::RTF;
    QTest::newRow("png") << "image/png" << PasteboardTypes::PNG;
    QTest::newRow("tiff") << "image/tiff" << PasteboardTypes::TIFF;
    QTest::newRow("pdf") << "application/pdf" << PasteboardTypes::PDF;
    QTest::newRow("uri-list") << "text/uri-list" << PasteboardTypes::FileURL;
    QTest::newRow("moz-url") << "text/x-moz-url" << PasteboardTypes::URL;
    // Unknown names map to themselves, keeping their original case.
    QTest::newRow("private") << "application/x-quillbox-test"
                             << "application/x-quillbox-test";
    QTest::newRow("private keeps case") << "application/X-Mixed"
                                        << "application/X-Mixed";
    // Selection meta targets, legacy X text targets and the password hint all give an empty
    // string: none of them is a pasteboard type.
    for (const char* meta : {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "UTF8_STRING",
                             "STRING", "TEXT", "COMPOUND_TEXT", "x-kde-passwordManagerHint"}) {
        QTest::newRow(meta) << meta << QString();
    }
}

void TestMimeTypeMapping::typeForMime()
{
    QFETCH(QString, mime);
    QFETCH(QString, type);
    QCOMPARE(MimeTypeMapping::typeForMime(mime), type);
}

void TestMimeTypeMapping::mimeForType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<Written>("written");
    // String is written twice with the same bytes, under the bare and the charset-qualified name.
    QTest::newRow("string") << PasteboardTypes::String << QByteArray("hi")
                            << Written{{"text/plain", "hi"}, {"text/plain;charset=utf-8", "hi"}};
    QTest::newRow("html") << PasteboardTypes::HTML << QByteArray("<b>")
                          << Written{{"text/html", "<b>"}};
    QTest::newRow("rtf") << PasteboardTypes::RTF << QByteArray("{\\rtf1}")
                         << Written{{"text/rtf", "{\\rtf1}"}};
    QTest::newRow("png") << PasteboardTypes::PNG << QByteArray("P") << Written{{"image/png", "P"}};
    QTest::newRow("tiff") << PasteboardTypes::TIFF << QByteArray("T")
                          << Written{{"image/tiff", "T"}};
    QTest::newRow("pdf") << PasteboardTypes::PDF << QByteArray("%PDF")
                         << Written{{"application/pdf", "%PDF"}};
    // A file URL becomes a CRLF-terminated uri-list line plus a gnome-copied-files body: the
    // "copy" action line, then the URL without a trailing newline.
    QTest::newRow("file url") << PasteboardTypes::FileURL << QByteArray("file:///tmp/a%20b")
                              << Written{
                                     {"text/uri-list", "file:///tmp/a%20b\r\n"},
                                     {"x-special/gnome-copied-files", "copy\nfile:///tmp/a%20b"}};
    // A URL becomes text/x-moz-url in UTF-16LE without a BOM: the URL, a newline, and an empty
    // title.
    QTest::newRow("url") << PasteboardTypes::URL << QByteArray("https://example.org/")
                         << Written{{"text/x-moz-url",
                                     QByteArray(QStringEncoder(QStringConverter::Utf16LE)
                                                    .encode(u"https://example.org/\n"))}};
    QTest::newRow("private") << "com.example.private" << QByteArray("x")
                             << Written{{"com.example.private", "x"}};
}

void TestMimeTypeMapping::mimeForType()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, data);
    QFETCH(Written, written);
    QCOMPARE(MimeTypeMapping::mimeForType(type, data), written);
}

void TestMimeTypeMapping::uriList_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("uris");
    // parseUriList accepts CRLF or LF and skips lines starting with # as well as blank lines;
    // empty input gives an empty list.
    QTest::newRow("crlf") << QByteArray("file:///a\r\nfile:///b\r\n")
                          << QStringList{"file:///a", "file:///b"};
    QTest::newRow("no trailing break")
        << QByteArray("file:///a\r\nfile:///b") << QStringList{"file:///a", "file:///b"};
    QTest::newRow("lf only") << QByteArray("file:///a\nfile:///b\n")
                             << QStringList{"file:///a", "file:///b"};
    QTest::newRow("comments and blank lines")
        << QByteArray("# copied\r\nfile:///a\r\n\r\n#file:///x\r\nfile:///b\r\n")
        << QStringList{"file:///a", "file:///b"};
    QTest::newRow("empty") << QByteArray() << QStringList{};
}

void TestMimeTypeMapping::uriList()
{
    QFETCH(QByteArray, data);
    QFETCH(QStringList, uris);
    QCOMPARE(MimeTypeMapping::parseUriList(data), uris);
}

void TestMimeTypeMapping::mozUrl_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<bool>("found");
    // text/x-moz-url holds the URL on the first line and a title on the second; the expected URL
    // is the first line's UTF-8 bytes, with ä left as is.
    const QString text = QStringLiteral("https://example.org/ä?q=1\nExample ✓");
    QStringEncoder le(QStringConverter::Utf16LE);
    QStringEncoder be(QStringConverter::Utf16BE);
    QStringEncoder bom(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QByteArray url = QStringLiteral("https://example.org/ä?q=1").toUtf8();
    QTest::newRow("utf-8") << text.toUtf8() << url << true;
    QTest::newRow("utf-8 url only") << url << url << true;
    // The same text as UTF-8, UTF-16LE, UTF-16BE, with a BOM, or NUL-terminated must all yield the
    // same URL.
    QTest::newRow("utf-16le") << QByteArray(le.encode(text)) << url << true;
    QTest::newRow("utf-16be") << QByteArray(be.encode(text)) << url << true;
    QTest::newRow("utf-16 with bom") << QByteArray(bom.encode(text)) << url << true;
    QTest::newRow("utf-16 nul-terminated") << QByteArray(le.encode(text + QChar(0))) << url << true;
    // The CR before the line break is not part of the URL.
    QTest::newRow("crlf") << QByteArray("https://a.example/\r\nA")
                          << QByteArray("https://a.example/") << true;
    QTest::newRow("empty") << QByteArray() << QByteArray() << false;
    // An empty first line means no URL, even when a title follows.
    QTest::newRow("title only") << QByteArray("\nTitle") << QByteArray() << false;
    // Round trip: the bytes mimeForType writes for a URL must decode back to it.
    QTest::newRow("what a copy-back writes")
        << MimeTypeMapping::mimeForType(PasteboardTypes::URL, url).first().second << url << true;
}

void TestMimeTypeMapping::mozUrl()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, url);
    QFETCH(bool, found);
    // An optional result; its value is compared only when a URL is expected.
    const auto result = MimeTypeMapping::urlFromMozUrl(data);
    QCOMPARE(result.has_value(), found);
    if (found) {
        QCOMPARE(*result, url);
    }
}

namespace {

// Builds an item with the types in the given order; nullopt adds a type with no data.
PasteboardItem item(const QList<std::pair<QString, std::optional<QByteArray>>>& entries)
{
    PasteboardItem result;
    for (const auto& [type, data] : entries) {
        result.append(type, data);
    }
    return result;
}

} // namespace

void TestMimeTypeMapping::items_data()
{
    QTest::addColumn<Offer>("offer");
    QTest::addColumn<QList<PasteboardItem>>("items");
    using PT = QString;
    const PT s = PasteboardTypes::String;
    const PT f = PasteboardTypes::FileURL;

    QTest::newRow("nothing") << Offer{} << QList<PasteboardItem>{};
    QTest::newRow("only meta targets")
        << Offer{{"TARGETS", "x"}, {"TIMESTAMP", "1"}, {"SAVE_TARGETS", ""}}
        << QList<PasteboardItem>{};
    // UTF8_STRING is dropped as a legacy target. Both text/plain names map to String, and the
    // first one offered wins.
    QTest::newRow("gtk text: duplicates keep the first")
        << Offer{{"TIMESTAMP", "t"},
                 {"TARGETS", "t"},
                 {"UTF8_STRING", "legacy"},
                 {"text/plain", "first"},
                 {"text/plain;charset=utf-8", "second"}}
        << QList<PasteboardItem>{item({{s, "first"}})};
    QTest::newRow("html with text in offer order")
        << Offer{{"text/html", "<b>hi</b>"}, {"text/plain", "hi"}}
        << QList<PasteboardItem>{item({{PasteboardTypes::HTML, "<b>hi</b>"}, {s, "hi"}})};
    // text/rtf and text/richtext both map to RTF; only the first offered is kept.
    QTest::newRow("libreoffice rtf names")
        << Offer{{"text/rtf", "{\\rtf1 a}"}, {"text/richtext", "{\\rtf1 b}"}, {"text/plain", "a"}}
        << QList<PasteboardItem>{item({{PasteboardTypes::RTF, "{\\rtf1 a}"}, {s, "a"}})};
    // A type whose read failed stays listed with nullopt, so the item still announces it.
    QTest::newRow("failed type is listed without data")
        << Offer{{"image/png", std::nullopt}, {"text/plain", ""}}
        << QList<PasteboardItem>{item({{PasteboardTypes::PNG, std::nullopt}, {s, ""}})};
    QTest::newRow("private type passes through")
        << Offer{{"application/x-private", "\x01\x02"}}
        << QList<PasteboardItem>{item({{"application/x-private", "\x01\x02"}})};
    // Each URI becomes its own item. The gnome-copied-files and uri-list entries describe the same
    // URIs, and the remaining types, such as String, go only on the first item.
    QTest::newRow("uri-list: one item per uri, the first carries the rest")
        << Offer{{"x-special/gnome-copied-files", "copy\nfile:///a\nfile:///b"},
                 {"text/uri-list", "file:///a\r\nfile:///b\r\n"},
                 {"text/plain", "/a\n/b"}}
        << QList<PasteboardItem>{item({{f, "file:///a"}, {s, "/a\n/b"}}), item({{f, "file:///b"}})};
    // The "cut" action line is not taken as a URI.
    QTest::newRow("gnome-copied-files alone")
        << Offer{{"x-special/gnome-copied-files", "cut\nfile:///a\nfile:///b"}}
        << QList<PasteboardItem>{item({{f, "file:///a"}}), item({{f, "file:///b"}})};
    // A URI that is not file: is typed URL, not FileURL, and still gets its own item.
    QTest::newRow("uri-list of web links")
        << Offer{{"text/uri-list", "https://a.example/\r\nfile:///b\r\n"}}
        << QList<PasteboardItem>{item({{PasteboardTypes::URL, "https://a.example/"}}),
                                 item({{f, "file:///b"}})};
    // A failed uri-list gives a single item whose FileURL has no data.
    QTest::newRow("uri-list failed") << Offer{{"text/uri-list", std::nullopt}, {"text/plain", "x"}}
                                     << QList<PasteboardItem>{item({{f, std::nullopt}, {s, "x"}})};
    QTest::newRow("moz-url holds the url")
        << Offer{{"text/x-moz-url", "https://a.example/\nA"}, {"text/plain", "https://a.example/"}}
        << QList<PasteboardItem>{
               item({{PasteboardTypes::URL, "https://a.example/"}, {s, "https://a.example/"}})};
    // Unlike the row where one type was read, nothing delivered means no item at all.
    QTest::newRow("nothing delivered is no item")
        << Offer{{"image/png", std::nullopt}, {"text/plain", std::nullopt}}
        << QList<PasteboardItem>{};
    QByteArray manyUris;
    QList<PasteboardItem> firstUris;
    // 500 URIs over MaxItems; only the first MaxItems items are expected back.
    for (int i = 0; i < MimeTypeMapping::MaxItems + 500; ++i) {
        const QByteArray uri = "file:///tmp/" + QByteArray::number(i);
        manyUris += uri + "\r\n";
        if (i < MimeTypeMapping::MaxItems) {
            firstUris.append(item({{f, uri}}));
        }
    }
    QTest::newRow("uri-list longer than the cap")
        << Offer{{"text/uri-list", manyUris}} << firstUris;
    // The hint type never becomes an item type, and the value "public" does not conceal.
    QTest::newRow("hint type is not a type")
        << Offer{{"text/plain", "pw"}, {"x-kde-passwordManagerHint", "public"}}
        << QList<PasteboardItem>{item({{s, "pw"}})};
}

void TestMimeTypeMapping::items()
{
    QFETCH(Offer, offer);
    QFETCH(QList<PasteboardItem>, items);
    const QList<PasteboardItem> result = MimeTypeMapping::items(offer);
    // Types are compared first, so a failure prints the two type lists before the full item
    // comparison.
    QCOMPARE(result.size(), items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        QCOMPARE(result.at(i).types(), items.at(i).types());
        QVERIFY(result.at(i) == items.at(i));
    }
}

void TestMimeTypeMapping::secretHint_data()
{
    QTest::addColumn<QString>("mime");
    QTest::addColumn<std::optional<QByteArray>>("hint");
    QTest::addColumn<bool>("concealed");
    const QString kde = QStringLiteral("x-kde-passwordManagerHint");
    // "secret" counts in any case, between whitespace, or followed by one NUL; "secrets" and an
    // empty value do not.
    QTest::newRow("secret") << kde << std::optional<QByteArray>("secret") << true;
    QTest::newRow("other value") << kde << std::optional<QByteArray>("public") << false;
    // Password managers write the hint in more than one way; every one of them is a secret.
    QTest::newRow("secret with a line break")
        << kde << std::optional<QByteArray>("secret\n") << true;
    QTest::newRow("secret in capitals") << kde << std::optional<QByteArray>("SECRET") << true;
    QTest::newRow("secret between spaces")
        << kde << std::optional<QByteArray>(" \tSecret\r\n") << true;
    QTest::newRow("type name in another case") << QStringLiteral("x-kde-passwordmanagerhint")
                                               << std::optional<QByteArray>("secret") << true;
    QTest::newRow("secret with a NUL")
        << kde << std::optional<QByteArray>(QByteArray("secret\0", 7)) << true;
    QTest::newRow("secrets") << kde << std::optional<QByteArray>("secrets") << false;
    QTest::newRow("empty") << kde << std::optional<QByteArray>("") << false;
    // A hint offered but not read is treated as secret.
    QTest::newRow("offered but not delivered") << kde << std::optional<QByteArray>() << true;
}

void TestMimeTypeMapping::secretHint()
{
    QFETCH(QString, mime);
    QFETCH(std::optional<QByteArray>, hint);
    QFETCH(bool, concealed);
    // Two URIs and plain text make items return exactly two items, so the hint's effect is checked
    // on each of them.
    const Offer offer{
        {mime, hint}, {"text/uri-list", "file:///a\r\nfile:///b\r\n"}, {"text/plain", "pw"}};
    QCOMPARE(MimeTypeMapping::isMarkedSecret(offer), concealed);
    const QList<PasteboardItem> result = MimeTypeMapping::items(offer);
    QCOMPARE(result.size(), 2);
    for (const auto& item : result) {
        // The hint type must be absent from every item, under any spelling, and each item carries
        // Concealed exactly when the offer is marked secret.
        QVERIFY(!item.types().contains(mime, Qt::CaseInsensitive));
        QCOMPARE(item.types().contains(PasteboardTypes::Concealed), concealed);
    }
}

// Supplies a main that needs no GUI.
QUILLBOX_TEST_GUILESS_MAIN(TestMimeTypeMapping)
#include "tst_mimetypemapping.moc"
