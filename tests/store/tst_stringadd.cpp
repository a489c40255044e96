/*
 * Data-driven tests of StringAdd's static helpers: isUrl, decodeString for percent-decoding,
 * stringWithSize for byte counts and stringWithDate for relative dates. Each _data slot lists
 * inputs with the exact expected result, and its partner slot makes one call per row and compares
 * the two.
 */
#include "store/StringAdd.h"
#include "tests/common/TestMain.h"

#include <QTest>

class TestStringAdd : public QObject {
    Q_OBJECT

private slots:
    void isUrl_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("url");

        // isUrl judges the whole text, so a scheme other than lower-case http or https, an
        // upper-case www, a space, a fragment, trailing whitespace or text in front all give
        // false.
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("www. alone") << QStringLiteral("www.") << false;
        QTest::newRow("upper-case scheme") << QStringLiteral("HTTP://example.com") << false;
        QTest::newRow("ftp") << QStringLiteral("ftp://example.com") << false;
        QTest::newRow("space inside") << QStringLiteral("http://exa mple.com") << false;
        QTest::newRow("line break inside") << QStringLiteral("http://example.com/a\nb") << false;
        QTest::newRow("fragment") << QStringLiteral("http://example.com/a#top") << false;
        QTest::newRow("followed by space") << QStringLiteral("http://example.com ") << false;
        QTest::newRow("followed by line break") << QStringLiteral("http://example.com\n") << false;
        QTest::newRow("text before") << QStringLiteral("see http://example.com") << false;
        QTest::newRow("scheme without host") << QStringLiteral("http://") << false;
        QTest::newRow("port without digits") << QStringLiteral("http://example.com:") << false;
        QTest::newRow("port with letters") << QStringLiteral("http://example.com:80a") << false;
        QTest::newRow("underscore in host") << QStringLiteral("http://ex_ample.com") << false;
        QTest::newRow("upper-case www") << QStringLiteral("WWW.example.com") << false;
        QTest::newRow("www with space") << QStringLiteral("www.exa mple.com") << false;

        QTest::newRow("www host") << QStringLiteral("www.example-1.co.uk") << true;
        QTest::newRow("www and one letter") << QStringLiteral("www.x") << true;
        QTest::newRow("http host") << QStringLiteral("http://example.com") << true;
        QTest::newRow("https host, slash") << QStringLiteral("https://example.com/") << true;
        QTest::newRow("host with upper case") << QStringLiteral("https://Example.COM") << true;
        QTest::newRow("port and path")
            << QStringLiteral("http://example.com:8080/a/b-c_d.e") << true;
        // Every character listed here is accepted in the path.
        QTest::newRow("every listed path character")
            << QStringLiteral("https://h.io:1/x?y=1,2'+&%$=~*!():@\\z/") << true;
        QTest::newRow("empty segments") << QStringLiteral("http://example.com//a") << true;
        // Non-ASCII decimal digits count as a port, whereas a non-ASCII letter in the path, in the
        // next row, gives false.
        QTest::newRow("port in other digits")
            << QStringLiteral("http://example.com:\u0668\u0660") << true;
        QTest::newRow("letter beyond ASCII")
            << QStringLiteral("http://example.com/\u00e9") << false;
        // 16 characters repeated 100000 times give 1.6 million characters, and the link below has
        // over 200000; length alone does not change the answer, and a single trailing space still
        // gives false.
        QTest::newRow("long text")
            << QString(QStringLiteral("the copied text ").repeated(100000)) << false;
        QTest::newRow("long link")
            << QStringLiteral("https://example.com/") + QString(200000, QLatin1Char('a')) << true;
        QTest::newRow("long link, space at the end")
            << QStringLiteral("https://example.com/") + QString(200000, QLatin1Char('a')) +
                   QLatin1Char(' ')
            << false;
    }

    void isUrl()
    {
        QFETCH(QString, text);
        QFETCH(bool, url);
        QCOMPARE(StringAdd::isUrl(text), url);
    }

    void decodeString_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("decoded");

        // An escape is % and two hex digits of either case; the decoded bytes must form valid
        // UTF-8 and '+' is left as it is.
        QTest::newRow("no escapes")
            << QStringLiteral("plain text") << std::optional<QString>(u"plain text"_qs);
        QTest::newRow("space") << QStringLiteral("a%20b") << std::optional<QString>(u"a b"_qs);
        QTest::newRow("plus stays") << QStringLiteral("a+b") << std::optional<QString>(u"a+b"_qs);
        QTest::newRow("lower-case hex")
            << QStringLiteral("%c3%a9") << std::optional<QString>(u"\u00e9"_qs);
        QTest::newRow("file url") << QStringLiteral("file:///tmp/a%20b")
                                  << std::optional<QString>(u"file:///tmp/a b"_qs);
        QTest::newRow("escaped percent")
            << QStringLiteral("100%25") << std::optional<QString>(u"100%"_qs);
        QTest::newRow("non-ASCII unescaped")
            << QStringLiteral("caf\u00e9") << std::optional<QString>(u"caf\u00e9"_qs);
        QTest::newRow("escaped leading byte-order mark")
            << QStringLiteral("%EF%BB%BFa") << std::optional<QString>(u"\ufeffa"_qs);
        // A decoded mark is not stripped, and a raw U+FEFF after it passes through unchanged.
        QTest::newRow("two leading byte-order marks")
            << QStringLiteral("%EF%BB%BF\ufeffa") << std::optional<QString>(u"\ufeff\ufeffa"_qs);
        // An invalid byte, a cut-off sequence or a broken escape gives nullopt, not partly decoded
        // text.
        QTest::newRow("invalid UTF-8 byte") << QStringLiteral("a%FFb") << std::optional<QString>();
        QTest::newRow("cut UTF-8 sequence") << QStringLiteral("%C3") << std::optional<QString>();
        QTest::newRow("lone percent") << QStringLiteral("100%") << std::optional<QString>();
        QTest::newRow("one hex digit") << QStringLiteral("%2") << std::optional<QString>();
        QTest::newRow("not hex") << QStringLiteral("%zz") << std::optional<QString>();
    }

    void decodeString()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, decoded);
        QCOMPARE(StringAdd::decodeString(text), decoded);
    }

    void stringWithSize_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");

        QTest::newRow("0") << qint64(0) << QStringLiteral("0 B");
        QTest::newRow("1023") << qint64(1023) << QStringLiteral("1023 B");
        QTest::newRow("1024") << qint64(1024) << QStringLiteral("1 KB");
        // Each unit is 1024 of the one below and the value is rounded down: 1535 B is about 1.5
        // KB, shown as 1 KB.
        QTest::newRow("1535") << qint64(1535) << QStringLiteral("1 KB");
        QTest::newRow("1048575") << qint64(1048575) << QStringLiteral("1023 KB");
        QTest::newRow("1048576") << qint64(1048576) << QStringLiteral("1 MB");
        // 2500000 B is about 2.38 MB, rounded down to 2 MB.
        QTest::newRow("2500000") << qint64(2500000) << QStringLiteral("2 MB");
        QTest::newRow("1073741824") << qint64(1073741824) << QStringLiteral("1 GB");
        QTest::newRow("1099511627775") << qint64(1099511627775) << QStringLiteral("1023 GB");
        // 1024 to the fourth power is past the GB range and gives an empty string.
        QTest::newRow("1099511627776") << qint64(1099511627776) << QString();
    }

    void stringWithSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(StringAdd::stringWithSize(bytes), text);
    }

    void stringWithDate_data()
    {
        QTest::addColumn<QDateTime>("then");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("text");

        // Builds a local-time QDateTime from its fields, with seconds defaulting to 0.
        const auto at = [](int y, int mo, int d, int h, int mi, int s = 0) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
        };
        const QDateTime now = at(2024, 6, 15, 10, 30, 20);
        // Zero elapsed time still reads as 1 minute ago.
        QTest::newRow("now") << now << now << QStringLiteral("1 minute ago");
        QTest::newRow("one minute earlier")
            << at(2024, 6, 15, 10, 29, 50) << now << QStringLiteral("1 minute ago");
        QTest::newRow("two minutes earlier")
            << at(2024, 6, 15, 10, 28) << now << QStringLiteral("2 minutes ago");
        QTest::newRow("10:05 at 10:59") << at(2024, 6, 15, 10, 5) << at(2024, 6, 15, 10, 59)
                                        << QStringLiteral("54 minutes ago");
        // A time later than now, 10:45 against 10:30:20, also reads as 1 minute ago.
        QTest::newRow("later in the same hour")
            << at(2024, 6, 15, 10, 45) << now << QStringLiteral("1 minute ago");
        // Hours are counted by the hour fields: 09:59 at 10:00 is 1 hour ago after only one
        // minute, while 10:05 at 10:59 is still in minutes.
        QTest::newRow("09:59 at 10:00")
            << at(2024, 6, 15, 9, 59) << at(2024, 6, 15, 10, 0) << QStringLiteral("1 hour ago");
        QTest::newRow("10:59 at 11:01")
            << at(2024, 6, 15, 10, 59) << at(2024, 6, 15, 11, 1) << QStringLiteral("1 hour ago");
        // 10 − 7 gives 3 hours, though only 2 h 45 min have passed.
        QTest::newRow("three hours")
            << at(2024, 6, 15, 7, 45) << now << QStringLiteral("3 hours ago");
        QTest::newRow("the day before")
            << at(2024, 6, 14, 10, 30) << now << QStringLiteral("6-14  10:30");
        // A different day switches to month-day and time, with two spaces between, even when only
        // three minutes have passed.
        QTest::newRow("23:58 just after midnight")
            << at(2024, 6, 14, 23, 58) << at(2024, 6, 15, 0, 1) << QStringLiteral("6-14  23:58");
        QTest::newRow("same day, another month")
            << at(2024, 5, 15, 10, 30) << now << QStringLiteral("5-15  10:30");
        // A different year adds the year; month and day are not zero-padded, but hours and minutes
        // are.
        QTest::newRow("last year")
            << at(2019, 3, 7, 9, 5) << now << QStringLiteral("2019-3-7  09:05");
        QTest::newRow("new year's eve") << at(2023, 12, 31, 23, 59) << at(2024, 1, 1, 0, 0)
                                        << QStringLiteral("2023-12-31  23:59");
    }

    void stringWithDate()
    {
        QFETCH(QDateTime, then);
        QFETCH(QDateTime, now);
        QFETCH(QString, text);
        // stringWithDate takes seconds since the epoch as a double, so the milliseconds are
        // divided by 1000.
        const double seconds = static_cast<double>(then.toMSecsSinceEpoch()) / 1000.0;
        QCOMPARE(StringAdd::stringWithDate(seconds, now), text);
    }
};

QUILLBOX_TEST_GUILESS_MAIN(TestStringAdd)
#include "tst_stringadd.moc"
