/*
 * Checks RtfReader::read, which parses RTF bytes into a QTextDocument and returns false for data
 * that does not start as RTF. Real files are read from the test data folder by fixture and
 * compared line by line. formatOf and blockFormatOf look up the character or paragraph format
 * around a given piece of text. Table-driven rows feed small hand-made inputs through plainText to
 * pin down escapes, code pages, skipped groups and broken input. The last tests bound nesting
 * depth, document size and the handling of truncated files.
 */
#include "richtext/RtfReader.h"
#include "tests/common/TestData.h"
#include "tests/common/TestMain.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

namespace {

QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(QUILLBOX_TEST_DATA "/rtf/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        // qFatal stops the whole run, so a missing data file cannot pass as an empty document.
        qFatal("missing fixture %s", qPrintable(name));
    }
    return file.readAll();
}

QString plainText(const QByteArray& rtf)
{
    QTextDocument document;
    if (!RtfReader::read(rtf, document)) {
        // Rejected input yields this marker instead of an empty string, so rows can tell it apart
        // from RTF with no text.
        return QStringLiteral("<not rtf>");
    }
    // The raw text keeps no-break spaces and line separators; paragraphs end in new lines.
    return document.toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
}

// The format of the fragment that holds `text`, and whether one does.
std::optional<QTextCharFormat> formatOf(const QTextDocument& document, const QString& text)
{
    // Returns the first fragment in document order whose text contains the search. A fragment is a
    // run of one format, so the text must not straddle a format change and must not appear earlier
    // in another run.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.text().contains(text)) {
                return fragment.charFormat();
            }
        }
    }
    return std::nullopt;
}

std::optional<QTextBlockFormat> blockFormatOf(const QTextDocument& document, const QString& text)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Matches against the block's whole text, so the first paragraph containing the text wins.
        if (block.text().contains(text)) {
            return block.blockFormat();
        }
    }
    return std::nullopt;
}

} // namespace

class TestRtfReader : public QObject {
    Q_OBJECT

private slots:
    void libreOfficeDocument()
    {
        QTextDocument document;
        QVERIFY(RtfReader::read(fixture(QStringLiteral("libreoffice-styles.rtf")), document));
        // toPlainText turns paragraph ends into new lines, so each line here is one paragraph of
        // the file.
        const QStringList lines = document.toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0),
                 QStringLiteral("Plain start, bold words, italic words, underlined words and "
                                "both."));
        QCOMPARE(lines.value(1), QStringLiteral("Red text then blue text."));
        QCOMPARE(lines.value(2), QStringLiteral("small eight large twenty"));
        QCOMPARE(lines.value(3),
                 QStringLiteral("日本語のテキスト、Ελληνικά, Русский текст, emoji 😀 end."));
        QCOMPARE(lines.value(4),
                 QStringLiteral("Quotes “curly” – dash and {braces} \\ backslash."));

        QCOMPARE(formatOf(document, QStringLiteral("bold words"))->fontWeight(), int(QFont::Bold));
        QCOMPARE(formatOf(document, QStringLiteral("Plain start"))->fontWeight(),
                 int(QFont::Normal));
        QVERIFY(formatOf(document, QStringLiteral("italic words"))->fontItalic());
        QVERIFY(!formatOf(document, QStringLiteral("bold words"))->fontItalic());
        QVERIFY(formatOf(document, QStringLiteral("underlined"))->fontUnderline());
        const QTextCharFormat both = *formatOf(document, QStringLiteral("both"));
        QVERIFY(both.fontItalic() && both.fontWeight() == QFont::Bold);
        QCOMPARE(formatOf(document, QStringLiteral("Red text"))->foreground().color(),
                 QColor(0xc0, 0, 0));
        QCOMPARE(formatOf(document, QStringLiteral("blue text"))->foreground().color(),
                 QColor(0, 0x70, 0xc0));
        // RTF gives font sizes in half-points, so the reader must halve them to reach these point
        // sizes.
        QCOMPARE(formatOf(document, QStringLiteral("small eight"))->fontPointSize(), 8.0);
        QCOMPARE(formatOf(document, QStringLiteral("large twenty"))->fontPointSize(), 20.0);
        // Style sheet names, the generator and the document title never show.
        QVERIFY(!document.toPlainText().contains(QStringLiteral("Normal")));
        QVERIFY(!document.toPlainText().contains(QStringLiteral("LibreOffice")));
        QVERIFY(!document.toPlainText().contains(QStringLiteral("Styles")));
    }

    void macTextEditDocument()
    {
        QTextDocument document;
        QVERIFY(RtfReader::read(fixture(QStringLiteral("macos-textedit.rtf")), document));
        const QStringList lines = document.toPlainText().split(QLatin1Char('\n'));
        // The final empty string is the empty paragraph that follows the file's last paragraph
        // mark.
        QCOMPARE(
            lines,
            QStringList({QStringLiteral("Heading in red"),
                         QStringLiteral("Plain “quoted” text – with Tom’s apostrophe"),
                         QStringLiteral("\t•\tfirst bullet"), QStringLiteral("\t•\tsecond bullet"),
                         QStringLiteral("から after Japanese"),
                         QStringLiteral("😀 emoji and € euro"), QStringLiteral("a link"),
                         QStringLiteral("italic and {braces} and \\backslash"), QString()}));

        const QTextCharFormat heading = *formatOf(document, QStringLiteral("Heading"));
        QCOMPARE(heading.fontWeight(), int(QFont::Bold));
        QCOMPARE(heading.fontPointSize(), 18.0);
        QCOMPARE(heading.foreground().color(), QColor(204, 0, 0));
        QCOMPARE(heading.fontFamilies().toStringList(), QStringList{"Helvetica-Bold"});
        const QTextCharFormat plain = *formatOf(document, QStringLiteral("Plain"));
        QCOMPARE(plain.fontWeight(), int(QFont::Normal));
        QCOMPARE(plain.fontPointSize(), 12.0);
        // Text in the default colour carries no foreground brush at all, rather than an explicit
        // black.
        QVERIFY(!plain.hasProperty(QTextFormat::ForegroundBrush));
        // A system font whose name begins with a dot is not asked for.
        QVERIFY(
            formatOf(document, QStringLiteral("emoji"))->fontFamilies().toStringList().isEmpty());

        const QTextCharFormat link = *formatOf(document, QStringLiteral("a link"));
        QVERIFY(link.isAnchor());
        // The target comes from the HYPERLINK field instruction, and the shown text from the field
        // result.
        QCOMPARE(link.anchorHref(), QStringLiteral("https://example.org/page"));
        QVERIFY(link.fontUnderline());
        QCOMPARE(link.foreground().color(), QColor(0, 0, 255));
        // The fragment after the italic word is neither an anchor nor italic, so neither the link
        // nor the italic carries over.
        QVERIFY(!formatOf(document, QStringLiteral(" and {braces}"))->isAnchor());
        QVERIFY(formatOf(document, QStringLiteral("italic"))->fontItalic());
        QVERIFY(!formatOf(document, QStringLiteral(" and {braces}"))->fontItalic());

        const QTextBlockFormat bullet = *blockFormatOf(document, QStringLiteral("first bullet"));
        // RTF margins are in twips, and dividing by 15 gives pixels at 96 per inch. So 420 twips
        // become a left margin of 28 with a hanging first line at -28.
        QCOMPARE(bullet.leftMargin(), 420 / 15.0);
        QCOMPARE(bullet.textIndent(), -420 / 15.0);
        QCOMPARE(blockFormatOf(document, QStringLiteral("Heading"))->leftMargin(), 0.0);
    }

    void olderMacDocument()
    {
        QTextDocument document;
        QVERIFY(RtfReader::read(fixture(QStringLiteral("macos-older.rtf")), document));
        // The file ends with a paragraph mark, so the text ends in a new line.
        QCOMPARE(document.toPlainText(), QStringLiteral("// copied from an editor\nlet x = 1\n"));
        QCOMPARE(formatOf(document, QStringLiteral("copied"))->foreground().color(),
                 QColor(0, 116, 0));
        QCOMPARE(formatOf(document, QStringLiteral("let"))->fontPointSize(), 11.0);
    }

    void escapesAndGroups_data()
    {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<QString>("text");

        QTest::newRow("fallback count 1 by default")
            << QByteArray("{\\rtf1 a\\u8364?b}") << QStringLiteral("a€b");
        QTest::newRow("fallback of two")
            << QByteArray("{\\rtf1\\uc2 \\u8364??b}") << QStringLiteral("€b");
        // A hex escape counts as a single fallback character.
        QTest::newRow("fallback as hex escape")
            << QByteArray("{\\rtf1\\u8364\\'80b}") << QStringLiteral("€b");
        QTest::newRow("fallback count ends at a group")
            << QByteArray("{\\rtf1\\uc3\\u8364{b}c}") << QStringLiteral("€bc");
        QTest::newRow("uc is restored by the group")
            << QByteArray("{\\rtf1{\\uc0\\u8364}\\u8364?x}") << QStringLiteral("€€x");
        // Negative values are 16-bit units written signed: -3913 + 65536 = 61623, which is 0xF0B7.
        QTest::newRow("negative unit")
            << QByteArray("{\\rtf1\\uc0\\u-3913 }") << QString(QChar(0xF0B7));
        // 55357 and 56832 are the high and low halves of one surrogate pair and join into a single
        // character.
        QTest::newRow("surrogate pair")
            << QByteArray("{\\rtf1\\uc0\\u55357 \\u56832 }") << QStringLiteral("😀");
        QTest::newRow("lone high surrogate")
            << QByteArray("{\\rtf1\\uc0\\u55357 x}") << QStringLiteral("\uFFFDx");
        QTest::newRow("lone low surrogate")
            << QByteArray("{\\rtf1\\uc0\\u56832 x}") << QStringLiteral("\uFFFDx");
        // Lone surrogates and values beyond 16 bits become U+FFFD, and the x after them is kept.
        QTest::newRow("unit out of range")
            << QByteArray("{\\rtf1\\uc0\\u99999999999 x}") << QStringLiteral("\uFFFDx");
        // Hex escapes are decoded with the code page of the current font's \fcharset, two bytes
        // per character here.
        QTest::newRow("shift-jis by font")
            << QByteArray(
                   "{\\rtf1\\ansi{\\fonttbl\\f0\\fcharset128 Osaka;}\\f0 \\'82\\'a9\\'82\\'e7}")
            << QStringLiteral("から");
        // The second byte, 0x5c, is a backslash in ASCII, but here it only completes the two-byte
        // character.
        QTest::newRow("shift-jis trail byte in ascii")
            << QByteArray("{\\rtf1{\\fonttbl{\\f0\\fcharset128 X;}}\\f0 \\'83\\'5c}")
            << QStringLiteral("ソ");
        // With no font charset, \ansicpg gives the code page for hex escapes.
        QTest::newRow("document code page")
            << QByteArray("{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}") << QStringLiteral("При");
        QTest::newRow("default font's charset")
            << QByteArray("{\\rtf1\\deff0{\\fonttbl{\\f0\\fcharset204 X;}}\\'cf}")
            << QStringLiteral("П");
        QTest::newRow("mac roman") << QByteArray("{\\rtf1\\mac \\'8a}") << QStringLiteral("ä");
        QTest::newRow("raw 8-bit text")
            << QByteArray("{\\rtf1\\ansi caf\xe9}") << QStringLiteral("café");
        // An unsupported code page number falls back, so \'e9 still decodes to é.
        QTest::newRow("unknown code page falls back")
            << QByteArray("{\\rtf1\\ansicpg99999 \\'e9}") << QStringLiteral("é");
        // An escape without hex digits drops only the \' itself, and the letters after it stay as
        // text.
        QTest::newRow("bad hex escape is dropped")
            << QByteArray("{\\rtf1 a\\'zzb}") << QStringLiteral("azzb");
        QTest::newRow("ignorable destination")
            << QByteArray("{\\rtf1 a{\\*\\unknown hidden}b}") << QStringLiteral("ab");
        QTest::newRow("field result inside a skipped group stays hidden")
            << QByteArray("{\\rtf1 a{\\*\\x {\\fldrslt hidden}}b}") << QStringLiteral("ab");
        // \info, \stylesheet and \pict are skipped whole, along with their nested groups.
        QTest::newRow("skipped known destinations")
            << QByteArray("{\\rtf1{\\info{\\title T}}{\\stylesheet{\\s0 Normal;}}"
                          "{\\pict\\pngblip 89504e47}x}")
            << QStringLiteral("x");
        // The space ends \bin3, and the next three bytes, all closing braces, are raw data. The
        // fourth brace closes the group, so b lies outside it.
        QTest::newRow("bin data is skipped")
            << QByteArray("{\\rtf1 a{\\*\\blob\\bin3 }}}}b}") << QStringLiteral("ab");
        // The two skipped bytes are braces that would otherwise open and close a group.
        QTest::newRow("bin in text is skipped")
            << QByteArray("{\\rtf1 a\\bin2 {}b}") << QStringLiteral("ab");
        // A count larger than the rest of the input swallows everything after it, leaving only a.
        QTest::newRow("huge bin") << QByteArray("{\\rtf1 a\\bin999999999999 b}")
                                  << QStringLiteral("a");
        // A negative count skips nothing.
        QTest::newRow("negative bin") << QByteArray("{\\rtf1 a\\bin-5 b}") << QStringLiteral("ab");
        // \- is an optional hyphen and vanishes, while \~ and \_ become the no-break space and the
        // no-break hyphen.
        QTest::newRow("symbols")
            << QByteArray("{\\rtf1 a\\~b\\-c\\_d\\emdash\\endash\\bullet\\lquote\\rquote"
                          "\\ldblquote\\rdblquote}")
            << QStringLiteral("a\u00A0bc\u2011d—–•‘’“”");
        QTest::newRow("tab, line and par")
            << QByteArray("{\\rtf1 a\\tab b\\line c\\par d}") << QStringLiteral("a\tb\u2028c\nd");
        // A backslash before a raw line break acts as \par.
        QTest::newRow("backslash newline")
            << QByteArray("{\\rtf1 a\\\nb}") << QStringLiteral("a\nb");
        // Only the first space after a control word is its delimiter; the second is text.
        QTest::newRow("word delimiter space is eaten")
            << QByteArray("{\\rtf1\\b  two}") << QStringLiteral(" two");
        QTest::newRow("line breaks in the file are not text")
            << QByteArray("{\\rtf1 a\r\nb\nc}") << QStringLiteral("abc");
        QTest::newRow("hyperlink without quotes")
            << QByteArray("{\\rtf1{\\field{\\*\\fldinst HYPERLINK http://a.example/}"
                          "{\\fldrslt shown}}}")
            << QStringLiteral("shown");
        QTest::newRow("leading white space")
            << QByteArray(" \r\n{\\rtf1 x}") << QStringLiteral("x");
        // Files written by other programs that are cut off or broken.
        QTest::newRow("truncated after a word")
            << QByteArray("{\\rtf1 abc\\b") << QStringLiteral("abc");
        QTest::newRow("truncated in a hex escape")
            << QByteArray("{\\rtf1 abc\\'8") << QStringLiteral("abc8");
        QTest::newRow("truncated after backslash")
            << QByteArray("{\\rtf1 abc\\") << QStringLiteral("abc");
        QTest::newRow("truncated in the font table")
            << QByteArray("{\\rtf1{\\fonttbl\\f0 Hel") << QString();
        QTest::newRow("missing closing braces") << QByteArray("{\\rtf1{{{x") << QStringLiteral("x");
        QTest::newRow("extra closing braces")
            << QByteArray("{\\rtf1 a}}}b}") << QStringLiteral("ab");
        // A control word this long is dropped together with its parameter 5, and the space after
        // it is its delimiter.
        QTest::newRow("word longer than 32 letters")
            << QByteArray("{\\rtf1 a\\" + QByteArray(100, 'x') + "5 b}") << QStringLiteral("ab");
        // Overflowing parameters and colour indexes past the table are ignored rather than failing
        // the read.
        QTest::newRow("huge parameter")
            << QByteArray("{\\rtf1\\fs99999999999999999999 x}") << QStringLiteral("x");
        QTest::newRow("colour index out of table")
            << QByteArray("{\\rtf1\\cf99 x}") << QStringLiteral("x");
        // The explicit length keeps the embedded NUL byte in the data, and the reader drops it.
        QTest::newRow("nul bytes") << QByteArray("{\\rtf1 a\0b}", 11) << QStringLiteral("ab");
    }

    void escapesAndGroups()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(QString, text);
        QCOMPARE(plainText(rtf), text);
    }

    void notRtf_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        // RTF must open the data, preceded by white space at most; here it comes after other text.
        QTest::newRow("plain text") << QByteArray("hello {\\rtf1 x}");
        QTest::newRow("html") << QByteArray("<html><body>x</body></html>");
        QTest::newRow("flat rtfd") << QByteArray("rtfd\0\0\0\0\3\0\0\0", 12);
        QTest::newRow("brace only") << QByteArray("{");
    }

    void notRtf()
    {
        QFETCH(QByteArray, bytes);
        QTextDocument document;
        // Even on rejection, the earlier contents are cleared.
        document.setPlainText(QStringLiteral("old"));
        QVERIFY(!RtfReader::read(bytes, document));
        QVERIFY(document.isEmpty());
    }

    void replacesTheWholeDocument()
    {
        QTextDocument document;
        QVERIFY(RtfReader::read("{\\rtf1 first\\par second}", document));
        // A second read replaces the text of the first rather than appending to it.
        QVERIFY(RtfReader::read("{\\rtf1 third}", document));
        QCOMPARE(document.toPlainText(), QStringLiteral("third"));
    }

    void groupsRestoreFormatting()
    {
        QTextDocument document;
        // \fs48 is 48 half-points, which gives the 24 points checked below. \b0 ends bold, and
        // \plain resets strike-out along with the rest of the character format.
        QVERIFY(
            RtfReader::read("{\\rtf1 a{\\b\\i\\fs48 b}c\\b d\\b0 e\\strike f\\plain g}", document));
        QCOMPARE(document.toPlainText(), QStringLiteral("abcdefg"));
        QCOMPARE(formatOf(document, QStringLiteral("b"))->fontWeight(), int(QFont::Bold));
        QCOMPARE(formatOf(document, QStringLiteral("b"))->fontPointSize(), 24.0);
        QCOMPARE(formatOf(document, QStringLiteral("c"))->fontWeight(), int(QFont::Normal));
        QCOMPARE(formatOf(document, QStringLiteral("c"))->fontPointSize(), 12.0);
        QCOMPARE(formatOf(document, QStringLiteral("d"))->fontWeight(), int(QFont::Bold));
        QVERIFY(formatOf(document, QStringLiteral("f"))->fontStrikeOut());
        QVERIFY(!formatOf(document, QStringLiteral("g"))->fontStrikeOut());
    }

    void paragraphAlignment()
    {
        QTextDocument document;
        QVERIFY(
            RtfReader::read("{\\rtf1\\qc centred\\par\\pard right\\qr\\par\\pard left}", document));
        QCOMPARE(blockFormatOf(document, QStringLiteral("centred"))->alignment(), Qt::AlignHCenter);
        // A paragraph's properties hold for the whole paragraph, even when set after its text.
        QCOMPARE(blockFormatOf(document, QStringLiteral("right"))->alignment(), Qt::AlignRight);
        // \pard resets paragraph properties, so the last paragraph returns to left alignment.
        QCOMPARE(blockFormatOf(document, QStringLiteral("left"))->alignment(), Qt::AlignLeft);
    }

    // Hostile files end quickly, with bounded documents.
    void deepNesting()
    {
        // Far deeper than any real file, yet the reader must still return the text and restore the
        // outer formatting afterwards.
        const int depth = 200000;
        const QByteArray rtf =
            "{\\rtf1 a" + QByteArray(depth, '{') + "\\b deep" + QByteArray(depth, '}') + "b}";
        QCOMPARE(plainText(rtf), QStringLiteral("adeepb"));
        // Beyond the depth limit the braces still pair up: later text is outside again.
        QTextDocument document;
        QVERIFY(RtfReader::read(rtf, document));
        QCOMPARE(formatOf(document, QStringLiteral("b"))->fontWeight(), int(QFont::Normal));
        // Braces left open to the end of the input still yield the text inside them.
        QCOMPARE(plainText("{\\rtf1" + QByteArray(depth, '{') + "x"), QStringLiteral("x"));
    }

    void documentSizeIsBounded()
    {
        const QByteArray manyParagraphs = "{\\rtf1 " + QByteArray("\\par ").repeated(300000) + "}";
        QTextDocument paragraphs;
        QVERIFY(RtfReader::read(manyParagraphs, paragraphs));
        // 300000 paragraph marks are cut to maxParagraphs blocks rather than giving one block per
        // mark.
        QCOMPARE(paragraphs.blockCount(), int(RtfReader::maxParagraphs));

        const QByteArray manyCharacters =
            "{\\rtf1 " + QByteArray(RtfReader::maxCharacters + 1000, 'x') + "}";
        QTextDocument characters;
        QVERIFY(RtfReader::read(manyCharacters, characters));
        // characterCount includes the document's final paragraph separator, hence the -1.
        QCOMPARE(characters.characterCount() - 1, int(RtfReader::maxCharacters));
    }

    // Every prefix of a real file is read without a fault.
    void everyPrefixOfARealFile()
    {
        const QByteArray rtf = fixture(QStringLiteral("macos-textedit.rtf"));
        // Every length from 0 to the full size is read and the result ignored, so the test passes
        // as long as every read returns.
        for (qsizetype length = 0; length <= rtf.size(); ++length) {
            QTextDocument document;
            RtfReader::read(rtf.left(length), document);
        }
    }
};

QUILLBOX_TEST_GUILESS_MAIN(TestRtfReader)
#include "tst_rtfreader.moc"
