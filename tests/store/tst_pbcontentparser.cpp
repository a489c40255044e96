/*
 * Runs pasteboard items, built from ordered (type, optional data) pairs, through
 * PBContentParser::contentWithPasteboardItem and checks the record it returns. A table gives each
 * item its expected kind, or -1 when no record may come back, along with the keyword and the list
 * of types kept. The decisions test checks every returned record against that table and also
 * checks the record's fixed fields. Other tests check that each call makes its own record. They
 * also check that the logged keyword line gives only a length: a global handler appends every
 * message to g_messages while a parse runs.
 */
#include "platform/PasteboardTypes.h"
#include "store/PBContentParser.h"
#include "tests/common/TestMain.h"

#include <QLoggingCategory>
#include <QTest>

namespace {

using Entry = std::pair<QString, std::optional<QByteArray>>;

// Entries are appended in list order, so the item's type order is the list order; a nullopt data
// appends the type with no data, which the parser then drops.
PasteboardItem itemOf(const QList<Entry>& entries)
{
    PasteboardItem item;
    for (const auto& [type, data] : entries) {
        item.append(type, data);
    }
    return item;
}

// Shared by the logging tests: each one clears it, installs recordMessage around the parse and
// puts the previous handler back.
QStringList g_messages;

// Keeps only the text and ignores the message type and context, so messages from every category
// land in g_messages.
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_messages.append(message);
}

// A type name the parser does not classify: alone it gives no record, but ahead of text it is
// still kept in the record's types.
const QString kPrivate = QStringLiteral("com.example.private");

} // namespace

class TestPBContentParser : public QObject {
    Q_OBJECT

private slots:
    void decisions_data()
    {
        QTest::addColumn<PasteboardItem>("item");
        QTest::addColumn<qint64>("kind"); // -1: no record
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("types");

        using namespace PasteboardTypes;
        // An empty optional, so the type is appended without any data.
        const std::optional<QByteArray> none;
        QTest::newRow("no types") << PasteboardItem() << qint64(-1) << QString() << QStringList();
        QTest::newRow("only a private type")
            << itemOf({{kPrivate, "x"}}) << qint64(-1) << QString() << QStringList();
        QTest::newRow("rtf and www text")
            << itemOf({{RTF, "{\\rtf1 www.exa-mple.com}"}, {String, "www.exa-mple.com"}})
            << qint64(PBContent::Url) << QStringLiteral("www.exa-mple.com")
            << QStringList{RTF, String};
        // Trailing whitespace, a space here or a line break below, stops the text from being a
        // URL, so it is Text and the keyword keeps the whitespace.
        QTest::newRow("url followed by space")
            << itemOf({{String, "http://example.com "}}) << qint64(PBContent::Text)
            << QStringLiteral("http://example.com ") << QStringList{String};
        QTest::newRow("url followed by line break")
            << itemOf({{String, "https://example.com\n"}}) << qint64(PBContent::Text)
            << QStringLiteral("https://example.com\n") << QStringList{String};
        QTest::newRow("plain url")
            << itemOf({{String, "https://example.com/a"}}) << qint64(PBContent::Url)
            << QStringLiteral("https://example.com/a") << QStringList{String};
        // Without plain text the keyword is the text of the rich representation, the first of
        // the item's types; the stored types and data stay as they came.
        QTest::newRow("html without plain text")
            << itemOf({{HTML, "<b>x</b> and <i>y</i>"}}) << qint64(PBContent::Text)
            << QStringLiteral("x and y") << QStringList{HTML};
        QTest::newRow("rtf without plain text")
            << itemOf({{RTF, "{\\rtf1\\ansi {\\b bold} words\\par next}"}})
            << qint64(PBContent::Text) << QStringLiteral("bold words\nnext") << QStringList{RTF};
        QTest::newRow("html before rtf")
            << itemOf({{HTML, "<p>from html</p>"}, {RTF, "{\\rtf1 from rtf}"}})
            << qint64(PBContent::Text) << QStringLiteral("from html") << QStringList{HTML, RTF};
        // The explicit length of 18 keeps the embedded zero bytes that a plain literal would cut
        // off at the first NUL.
        QTest::newRow("html of utf-16 with a byte-order mark")
            << itemOf({{HTML, QByteArray("\xFF\xFE<\0b\0>\0\xE9\0<\0/\0b\0>\0", 18)}})
            << qint64(PBContent::Text) << QStringLiteral("\u00e9") << QStringList{HTML};
        // The image shows up in the keyword as one object replacement character, U+FFFC, ahead of
        // the caption.
        QTest::newRow("html naming a local image")
            << itemOf({{HTML, "<img src=\"file:///etc/passwd\">caption"}})
            << qint64(PBContent::Text) << QStringLiteral("\ufffccaption") << QStringList{HTML};
        QTest::newRow("html of a link alone")
            << itemOf({{HTML, "<a href=\"https://a.example/x\">https://a.example/x</a>"}})
            << qint64(PBContent::Url) << QStringLiteral("https://a.example/x") << QStringList{HTML};
        // Unparsable RTF still gives a Text record, but its keyword is empty.
        QTest::newRow("damaged rtf without plain text")
            << itemOf({{RTF, "not rtf at all"}}) << qint64(PBContent::Text) << QString()
            << QStringList{RTF};
        QTest::newRow("png only") << itemOf({{PNG, "\x89PNG"}}) << qint64(PBContent::Image)
                                  << QString() << QStringList{PNG};
        // The first recognised type picks the kind: TIFF ahead of text gives Image with an empty
        // keyword, while text ahead of PNG gives Text.
        QTest::newRow("tiff before text")
            << itemOf({{TIFF, "II*"}, {String, "caption"}}) << qint64(PBContent::Image) << QString()
            << QStringList{TIFF, String};
        QTest::newRow("text before png")
            << itemOf({{String, "caption"}, {PNG, "\x89PNG"}}) << qint64(PBContent::Text)
            << QStringLiteral("caption") << QStringList{String, PNG};
        QTest::newRow("private first, then text")
            << itemOf({{kPrivate, "secret-format"}, {String, "hello"}}) << qint64(PBContent::Text)
            << QStringLiteral("hello") << QStringList{kPrivate, String};
        QTest::newRow("file url") << itemOf({{FileURL, "file:///tmp/a%20b"}})
                                  << qint64(PBContent::File) << QStringLiteral("file:///tmp/a b")
                                  << QStringList{FileURL};
        // %FF does not decode to valid UTF-8, so the kind stays File but the keyword is empty.
        QTest::newRow("file url of a bad escape")
            << itemOf({{FileURL, "file:///tmp/%FF"}}) << qint64(PBContent::File) << QString()
            << QStringList{FileURL};
        // A FileURL with no data still makes the kind File, yet it is dropped from the kept types
        // and the keyword is empty.
        QTest::newRow("file url without data")
            << itemOf({{FileURL, none}, {String, "x"}}) << qint64(PBContent::File) << QString()
            << QStringList{String};
        // With a URL type present, the keyword comes from the plain text and not from the link.
        QTest::newRow("url type with text")
            << itemOf({{URL, "https://a.b"}, {String, "A link"}}) << qint64(PBContent::Url)
            << QStringLiteral("A link") << QStringList{URL, String};
        QTest::newRow("url type alone") << itemOf({{URL, "https://a.b"}}) << qint64(PBContent::Url)
                                        << QString() << QStringList{URL};
        // Only a missing value drops a type; an empty byte array counts as data and is kept.
        QTest::newRow("type without data left out")
            << itemOf({{HTML, none}, {String, "text"}, {kPrivate, ""}}) << qint64(PBContent::Text)
            << QStringLiteral("text") << QStringList{String, kPrivate};
        QTest::newRow("type names holding a bar left out")
            << itemOf({{QStringLiteral("a|b"), "x"}, {String, "text"}, {QStringLiteral("|"), "y"}})
            << qint64(PBContent::Text) << QStringLiteral("text") << QStringList{String};
        // Once every type holding a bar is dropped nothing is left, so no record comes back.
        QTest::newRow("only a type name holding a bar")
            << itemOf({{String + QLatin1Char('|'), "text"}}) << qint64(-1) << QString()
            << QStringList();
        // A leading UTF-8 byte-order mark stays in the keyword as U+FEFF, in plain text and in
        // file URLs, whether the mark is written raw or percent-escaped.
        const QString bom(QChar(0xFEFF));
        QTest::newRow("text beginning with a byte-order mark")
            << itemOf({{String, "\xEF\xBB\xBFhi"}}) << qint64(PBContent::Text) << bom + u"hi"_qs
            << QStringList{String};
        QTest::newRow("file url beginning with a byte-order mark")
            << itemOf({{FileURL, "\xEF\xBB\xBF"
                                 "file:///tmp/a"}})
            << qint64(PBContent::File) << bom + u"file:///tmp/a"_qs << QStringList{FileURL};
        QTest::newRow("file url beginning with an escaped byte-order mark")
            << itemOf({{FileURL, "%EF%BB%BF/tmp/a%20b"}}) << qint64(PBContent::File)
            << bom + u"/tmp/a b"_qs << QStringList{FileURL};
        // A Concealed type stops the record even though plain text comes first.
        QTest::newRow("concealed") << itemOf({{String, "hunter2"}, {Concealed, "secret"}})
                                   << qint64(-1) << QString() << QStringList();
    }

    void decisions()
    {
        QFETCH(PasteboardItem, item);
        QFETCH(qint64, kind);
        QFETCH(QString, keyword);
        QFETCH(QStringList, types);

        const auto content = PBContentParser::contentWithPasteboardItem(item);
        // For the rows expecting no record, only the absence of a record is checked.
        if (kind < 0) {
            QVERIFY(!content);
            return;
        }
        QVERIFY(content);
        QCOMPARE(content->type(), kind);
        // Because the expected keyword is wrapped in an optional, an empty expected keyword
        // requires a present, empty keyword and not a missing one.
        QCOMPARE(content->keyword(), std::optional<QString>(keyword));
        QCOMPARE(content->pasteboardTypes(), types);
        const auto data = content->dataArray();
        QVERIFY(data);
        QCOMPARE(data->size(), types.size());
        for (qsizetype i = 0; i < types.size(); ++i) {
            // Each kept type must carry exactly the item's own data for that type, in the same
            // order as the kept types.
            QCOMPARE(data->at(i), *item.dataForType(types.at(i)));
        }
        // 36 is the length of a UUID in its hyphenated text form.
        QCOMPARE(content->uuid().size(), 36);
        QVERIFY(content->date() > 0);
        QCOMPARE(content->app(), std::nullopt);
        QCOMPARE(content->dataPathArray(), std::nullopt);
    }

    void everyItemGetsItsOwnRecord()
    {
        const auto item = itemOf({{PasteboardTypes::String, "same"}});
        const auto a = PBContentParser::contentWithPasteboardItem(item);
        const auto b = PBContentParser::contentWithPasteboardItem(item);
        QVERIFY(a != b);
        QVERIFY(a->uuid() != b->uuid());
        // The two records compare equal by content even though their uuids differ.
        QVERIFY(a->isEqualToContent(*b));
    }

    // The length logged is the text's, in UTF-16 units, whatever its characters and wherever
    // they fall in the text.
    void keywordLogCountsTheCharacters_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("ASCII") << QByteArray("plain words, no more than that");
        // é and ü take two UTF-8 bytes each and € takes three, yet each is one UTF-16 unit: the 12
        // bytes give "keyword: <8 characters>".
        QTest::newRow("two and three bytes") << QByteArray("caf\xC3\xA9 \xE2\x82\xAC \xC3\xBC");
        // Each emoji takes four UTF-8 bytes and becomes a surrogate pair, so it counts as two
        // units.
        QTest::newRow("four bytes: two units each")
            << QByteArray("\xF0\x9F\x98\x80 smile \xF0\x9F\x90\x88");
        QByteArray across;
        // 40 rounds, each adding 0 to 6 padding bytes ahead of one 9-byte run of four-, two- and
        // three-byte sequences.
        for (int i = 0; i < 40; ++i) {
            // Shifts every sequence across the eight-byte steps.
            across += QByteArray(i % 7, 'a') + "\xF0\x9F\x98\x80\xC3\xA9\xE2\x82\xAC";
        }
        QTest::newRow("sequences across every boundary") << across;
    }

    void keywordLogCountsTheCharacters()
    {
        QFETCH(QByteArray, text);
        // Turns on every quillbox category so the keyword line is written; the handler is
        // installed only around the single parse.
        QLoggingCategory::setFilterRules(QStringLiteral("quillbox.*=true"));
        g_messages.clear();
        const auto previous = qInstallMessageHandler(recordMessage);
        const auto content =
            PBContentParser::contentWithPasteboardItem(itemOf({{PasteboardTypes::String, text}}));
        qInstallMessageHandler(previous);
        QVERIFY(content);
        const QString expected =
            QStringLiteral("keyword: <%1 characters>").arg(QString::fromUtf8(text).size());
        // Exactly one line per parse must give the length.
        QCOMPARE(g_messages.count(expected), 1);
    }

    void keywordLogCarriesNoContent()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("quillbox.*=true"));
        g_messages.clear();
        const auto previous = qInstallMessageHandler(recordMessage);
        const auto content = PBContentParser::contentWithPasteboardItem(
            itemOf({{PasteboardTypes::String, "hunter2 is my password"}}));
        // This item carries Concealed, so it gives no record and must log no keyword line; only
        // the first parse is counted.
        PBContentParser::contentWithPasteboardItem(
            itemOf({{PasteboardTypes::String, "hunter3"}, {PasteboardTypes::Concealed, "secret"}}));
        qInstallMessageHandler(previous);
        QVERIFY(content);
        // "hunter2 is my password" is 22 UTF-16 units.
        QCOMPARE(g_messages.count(QStringLiteral("keyword: <22 characters>")), 1);
        for (const QString& message : std::as_const(g_messages)) {
            QVERIFY2(!message.contains(QStringLiteral("hunter")), qPrintable(message));
        }
    }
};

QUILLBOX_TEST_GUILESS_MAIN(TestPBContentParser)
#include "tst_pbcontentparser.moc"
