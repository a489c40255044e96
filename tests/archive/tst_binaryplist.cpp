/*
 * Tests the binary property list reader and writer against each other and against bytes built by
 * hand. Round trips and exact object encodings pin down the writer's output. rawPlist assembles
 * files object by object, with a correct offset table and a 32-byte trailer, and setByte changes a
 * single byte. Together they let each malformed row break one rule, which the reader must refuse
 * with a non-empty error. Other tests try every truncation and many single-byte changes. The rest
 * probe the reader's depth, byte and element bounds, including bounds the caller passes in Limits.
 */
#include "archive/BinaryPlistReader.h"
#include "archive/BinaryPlistWriter.h"
#include "tests/common/TestData.h"
#include "tests/common/TestMain.h"

#include <QFile>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

using Type = PlistValue::Type;

// fromHex skips characters that are not hex digits, so a space can group bytes for reading without
// changing the result.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Reads `size` bytes starting at `at`, most significant first; for example, the bytes 01 00 give
// 256. There is no bounds check, so callers must pass positions inside the file.
quint64 bigEndian(const QByteArray& bytes, qsizetype at, int size)
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i) {
        value = (value << 8) | static_cast<uchar>(bytes[at + i]);
    }
    return value;
}

struct Trailer {
    int offsetSize;
    int refSize;
    quint64 count;
    quint64 top;
    quint64 tableOffset;
};

// The trailer is the file's last 32 bytes: six unused bytes, then the offset size at 6 and the
// reference size at 7. Three 8-byte big-endian numbers follow: the object count, the top object's
// index and the offset table's position.
Trailer trailerOf(const QByteArray& file)
{
    const qsizetype t = file.size() - 32;
    return {static_cast<uchar>(file[t + 6]), static_cast<uchar>(file[t + 7]),
            bigEndian(file, t + 8, 8), bigEndian(file, t + 16, 8), bigEndian(file, t + 24, 8)};
}

// The bytes of the objects of a file written for `value`, without header and tables.
QByteArray objectBytes(const PlistValue& value)
{
    const QByteArray file = BinaryPlistWriter::write(value);
    // The 8-byte header comes right before the first object, and the offset table starts right
    // after the last one, so this slice holds exactly the objects.
    return file.mid(8, static_cast<qsizetype>(trailerOf(file).tableOffset) - 8);
}

// A file of the given raw objects, with correct tables; `refSize` and `offsetSize` as given.
QByteArray rawPlist(const QList<QByteArray>& objects, int refSize = 1, int offsetSize = 1,
                    quint64 top = 0)
{
    // Each offset is taken before its object is appended, so it points at that object's first
    // byte.
    QByteArray file("bplist00");
    QList<quint64> offsets;
    for (const QByteArray& object : objects) {
        offsets.append(static_cast<quint64>(file.size()));
        file.append(object);
    }
    const quint64 tableOffset = static_cast<quint64>(file.size());
    for (quint64 offset : offsets) {
        // Offsets are written big-endian in offsetSize bytes. Higher bytes are dropped, so an
        // offset wider than that gets a wrong table entry.
        for (int i = offsetSize - 1; i >= 0; --i) {
            file.append(static_cast<char>((offset >> (8 * i)) & 0xFF));
        }
    }
    // Six zero bytes, two size bytes and three 8-byte numbers make the 32-byte trailer that
    // trailerOf reads.
    file.append(6, '\0');
    file.append(static_cast<char>(offsetSize));
    file.append(static_cast<char>(refSize));
    for (quint64 v : {static_cast<quint64>(objects.size()), top, tableOffset}) {
        for (int i = 7; i >= 0; --i) {
            file.append(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
    }
    return file;
}

QByteArray setByte(QByteArray file, qsizetype at, char value)
{
    // A negative position counts from the end, so -1 is the last byte. The file is taken by value,
    // so the caller's copy stays unchanged.
    file[at < 0 ? file.size() + at : at] = value;
    return file;
}

// Covers every value kind the writer handles, including a non-ASCII string. The keys are not in
// sorted order, and dictionaryKeepsKeyOrder checks that this order survives.
PlistValue sample()
{
    return PlistValue::dictionary({
        {QStringLiteral("name"), PlistValue::string(QStringLiteral("Quillbox"))},
        {QStringLiteral("numbers"),
         PlistValue::array(
             {PlistValue::integer(1), PlistValue::integer(-7), PlistValue::real(2.5)})},
        {QStringLiteral("flag"), PlistValue::boolean(true)},
        {QStringLiteral("ref"), PlistValue::uid(3)},
        {QStringLiteral("blob"), PlistValue::data(QByteArray("\x00\x01\x02", 3))},
        {QStringLiteral("text"), PlistValue::string(QStringLiteral("y年M月d日"))},
    });
}

} // namespace

class TestBinaryPlist : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<PlistValue>("value");
        QTest::newRow("false") << PlistValue::boolean(false);
        QTest::newRow("true") << PlistValue::boolean(true);
        QTest::newRow("zero") << PlistValue::integer(0);
        QTest::newRow("int max") << PlistValue::integer(std::numeric_limits<qint64>::max());
        QTest::newRow("int min") << PlistValue::integer(std::numeric_limits<qint64>::min());
        QTest::newRow("4-byte unsigned") << PlistValue::integer(0xFFFFFFFFll);
        QTest::newRow("real") << PlistValue::real(3.14);
        QTest::newRow("negative zero") << PlistValue::real(-0.0);
        QTest::newRow("infinity") << PlistValue::real(std::numeric_limits<double>::infinity());
        QTest::newRow("NaN") << PlistValue::real(std::nan(""));
        QTest::newRow("empty string") << PlistValue::string(QString());
        QTest::newRow("ASCII 15") << PlistValue::string(QStringLiteral("fifteen chars!!"));
        QTest::newRow("UTF-16") << PlistValue::string(QStringLiteral("grüße 😀"));
        // With 70000 characters, the length no longer fits in two bytes, so the string's count
        // needs a wider integer.
        QTest::newRow("long UTF-16") << PlistValue::string(QString(70000, QChar(0x263A)));
        QTest::newRow("data") << PlistValue::data(QByteArray(300, '\xAB'));
        QTest::newRow("empty data") << PlistValue::data(QByteArray());
        QTest::newRow("UID 0") << PlistValue::uid(0);
        QTest::newRow("UID max") << PlistValue::uid(0xFFFFFFFFu);
        QTest::newRow("empty array") << PlistValue::array({});
        QTest::newRow("empty dictionary") << PlistValue::dictionary({});
        QTest::newRow("nested") << sample();
        PlistValue::Array many;
        for (int i = 0; i < 1000; ++i) {
            many.push_back(PlistValue::integer(i * 1000));
        }
        QTest::newRow("1000 integers") << PlistValue::array(many);
        // One integer wrapped kMaxDepth - 1 times gives a chain of kMaxDepth values from top to
        // leaf. "nesting too deep" below has one level more.
        PlistValue deep = PlistValue::integer(1);
        for (int i = 0; i < BinaryPlistReader::kMaxDepth - 1; ++i) {
            deep = PlistValue::array({deep});
        }
        QTest::newRow("deepest allowed") << deep;
    }

    void roundTrip()
    {
        QFETCH(PlistValue, value);
        QString error;
        // Passing the error text lets a failed row print the reader's reason.
        const auto back = BinaryPlistReader::read(BinaryPlistWriter::write(value), &error);
        QVERIFY2(back.has_value(), qPrintable(error));
        QVERIFY(*back == value);
    }

    void dictionaryKeepsKeyOrder()
    {
        const auto back = BinaryPlistReader::read(BinaryPlistWriter::write(sample()));
        QVERIFY(back);
        QStringList keys;
        for (const auto& entry : back->toDictionary()) {
            keys.append(entry.first);
        }
        QCOMPARE(keys, (QStringList{"name", "numbers", "flag", "ref", "blob", "text"}));
    }

    void objectEncoding_data()
    {
        QTest::addColumn<PlistValue>("value");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("false") << PlistValue::boolean(false) << hex("08");
        QTest::newRow("true") << PlistValue::boolean(true) << hex("09");
        // Integer widths by value: 0 and 255 take one byte after the marker, 256 takes two, 100000
        // four, and 2^32 eight. Negative values always take eight bytes, even -1.
        QTest::newRow("int 0") << PlistValue::integer(0) << hex("1000");
        QTest::newRow("int 255") << PlistValue::integer(255) << hex("10ff");
        QTest::newRow("int 256") << PlistValue::integer(256) << hex("110100");
        QTest::newRow("int 100000") << PlistValue::integer(100000) << hex("12000186a0");
        QTest::newRow("int 2^32") << PlistValue::integer(0x100000000ll)
                                  << hex("130000000100000000");
        QTest::newRow("int -1") << PlistValue::integer(-1) << hex("13ffffffffffffffff");
        QTest::newRow("int -256") << PlistValue::integer(-256) << hex("13ffffffffffffff00");
        QTest::newRow("real 1.5") << PlistValue::real(1.5) << hex("233ff8000000000000");
        QTest::newRow("real 0") << PlistValue::real(0) << hex("230000000000000000");
        QTest::newRow("ASCII") << PlistValue::string(QStringLiteral("abc")) << hex("53616263");
        QTest::newRow("empty string") << PlistValue::string(QString()) << hex("50");
        // Fifteen characters no longer fit in the marker itself, so the count follows as a
        // separate integer object; "abc" shows the short form.
        QTest::newRow("ASCII 15") << PlistValue::string(QStringLiteral("0123456789abcde"))
                                  << hex("5f100f303132333435363738396162636465");
        // One non-ASCII character makes the whole string UTF-16. The count is in UTF-16 units, so
        // the emoji counts as two.
        QTest::newRow("one non-ASCII")
            << PlistValue::string(QStringLiteral("aé")) << hex("62006100e9");
        QTest::newRow("surrogate pair counts two")
            << PlistValue::string(QStringLiteral("😀")) << hex("62d83dde00");
        QTest::newRow("data") << PlistValue::data(QByteArray("\x01\x02", 2)) << hex("420102");
        QTest::newRow("UID 1") << PlistValue::uid(1) << hex("8001");
        QTest::newRow("UID 255") << PlistValue::uid(255) << hex("80ff");
        QTest::newRow("UID 256") << PlistValue::uid(256) << hex("810100");
        QTest::newRow("UID 65536") << PlistValue::uid(65536) << hex("8300010000");
        QTest::newRow("array") << PlistValue::array({PlistValue::boolean(true)}) << hex("a10109");
        // Both array references point at one stored string, so the objects are the array and a
        // single "x".
        QTest::newRow("equal scalars stored once")
            << PlistValue::array({PlistValue::string("x"), PlistValue::string("x")})
            << hex("a201015178");
        // All key references come before all value references. The value "a" reuses the object
        // already stored for the key "a".
        QTest::newRow("dictionary: keys, then values")
            << PlistValue::dictionary(
                   {{"a", PlistValue::integer(1)}, {"b", PlistValue::string("a")}})
            << hex("d2010203015161516210 01");
    }

    void objectEncoding()
    {
        QFETCH(PlistValue, value);
        QFETCH(QByteArray, bytes);
        // Spaced hex makes a mismatch readable byte by byte in the failure output.
        QCOMPARE(objectBytes(value).toHex(' '), bytes.toHex(' '));
    }

    void trailer()
    {
        const QByteArray file = BinaryPlistWriter::write(sample());
        QVERIFY(file.startsWith("bplist00"));
        QCOMPARE(file.mid(file.size() - 32, 6), QByteArray(6, '\0'));
        const Trailer t = trailerOf(file);
        QCOMPARE(t.top, 0u);
        QCOMPARE(t.offsetSize, 1);
        QCOMPARE(t.refSize, 1);
        // Nothing lies between the objects, the table and the trailer: the table holds count
        // entries of offsetSize bytes, and the trailer ends the file.
        QCOMPARE(static_cast<quint64>(file.size()), t.tableOffset + t.count * t.offsetSize + 32);
    }

    void smallestTableSizes_data()
    {
        // Each row builds objects - 1 integers and one data object inside an array. Counting the
        // array, the file holds objects + 1 objects.
        QTest::addColumn<int>("objects");
        QTest::addColumn<int>("dataBytes");
        QTest::addColumn<int>("refSize");
        QTest::addColumn<int>("offsetSize");
        QTest::newRow("small") << 10 << 0 << 1 << 1;
        // 255 objects still fit one-byte references, but the offsets pass 255, so offsets take two
        // bytes.
        QTest::newRow("255 objects") << 254 << 0 << 1 << 2;
        // With 256 objects, the count itself no longer fits in a byte, so references grow to two
        // bytes even though the highest index is 255.
        QTest::newRow("256 objects") << 255 << 0 << 2 << 2;
        // The 70000 data bytes push the offsets past two bytes; the next width used is four, since
        // the reader refuses three ("offset size 3").
        QTest::newRow("offsets past 65535") << 2 << 70000 << 1 << 4;
        QTest::newRow("65536 objects") << 65535 << 0 << 4 << 4;
    }

    void smallestTableSizes()
    {
        QFETCH(int, objects);
        QFETCH(int, dataBytes);
        QFETCH(int, refSize);
        QFETCH(int, offsetSize);
        PlistValue::Array elements;
        for (int i = 0; i < objects - 1; ++i) {
            elements.push_back(PlistValue::integer(i));
        }
        elements.push_back(PlistValue::data(QByteArray(dataBytes, 'x')));
        const QByteArray file = BinaryPlistWriter::write(PlistValue::array(elements));
        const Trailer t = trailerOf(file);
        // The array itself is one more object than the row's count, hence objects + 1.
        QCOMPARE(t.count, static_cast<quint64>(objects + 1));
        QCOMPARE(t.refSize, refSize);
        QCOMPARE(t.offsetSize, offsetSize);
        QVERIFY(BinaryPlistReader::read(file));
    }

    // Re-writing what Foundation wrote gives its bytes back where it stored each object once.
    void foundationBytes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain string") << "mw-plainString.plist";
        QTest::newRow("scalar types") << "kiler129-scalarTypes.bin.plist";
    }

    // Byte-for-byte equality pins down the writer's object order, table widths and trailer against
    // files made by another writer.
    void foundationBytes()
    {
        QFETCH(QString, name);
        QFile file(TestData::path("keyed-archives/" + name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const auto plist = BinaryPlistReader::read(bytes);
        QVERIFY(plist);
        QCOMPARE(BinaryPlistWriter::write(*plist).toHex(' '), bytes.toHex(' '));
    }

    void foundationFixturesRead_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("1") << "mw-plainString.plist";
        QTest::newRow("2") << "mw-note.plist";
        QTest::newRow("3") << "kiler129-scalarTypes.bin.plist";
        QTest::newRow("4") << "bpylist2-null_archive.plist";
        QTest::newRow("5")
            << "scf-macOS-10.14-DateIntervalFormatter-ValuesSetWithoutTemplate.archive";
    }

    void foundationFixturesRead()
    {
        QFETCH(QString, name);
        QFile file(TestData::path("keyed-archives/" + name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString error;
        const auto plist = BinaryPlistReader::read(file.readAll(), &error);
        QVERIFY2(plist, qPrintable(error));
        QVERIFY(plist->is(Type::Dictionary));
        // Each fixture is a keyed archive, so its top object must be a dictionary with this
        // archiver name.
        QCOMPARE(plist->value("$archiver")->toString(), QStringLiteral("NSKeyedArchiver"));
    }

    void fourByteRealReads()
    {
        // The writer stores reals in eight bytes (see "real 1.5"), so only a file built by hand
        // tests the four-byte form.
        const auto value = BinaryPlistReader::read(rawPlist({hex("223fc00000")}));
        QVERIFY(value);
        QCOMPARE(value->toReal(), 1.5);
    }

    void malformed_data()
    {
        QTest::addColumn<QByteArray>("file");
        // Three objects sit at offsets 8, 11 and 12, the table starts at 14 and the trailer at 17,
        // in a 49-byte file; so t is 17. Reading this base first shows that each row below fails
        // because of its own change.
        const QByteArray good = rawPlist({hex("a20102"), hex("09"), hex("5161")});
        QVERIFY(BinaryPlistReader::read(good));
        const qsizetype t = good.size() - 32;

        QTest::newRow("empty") << QByteArray();
        QTest::newRow("header only") << QByteArray("bplist00");
        QTest::newRow("other magic") << setByte(good, 7, '1');
        QTest::newRow("XML plist") << QByteArray("<?xml version=\"1.0\"?><plist><true/></plist>"
                                                 "                                      ");
        // The extra byte moves the trailer one byte later, so every trailer field is read one byte
        // off.
        QTest::newRow("byte appended") << good + '\0';
        // Dropping byte 9 shifts the later objects, the table and the trailer one byte toward the
        // start. The file becomes 48 bytes, and the recorded offsets no longer match the objects.
        QTest::newRow("byte removed from objects") << good.left(9) + good.mid(10);
        // t and t + 5 are among the six trailer bytes that must stay zero.
        QTest::newRow("unused trailer byte set") << setByte(good, t, 1);
        QTest::newRow("sort version set") << setByte(good, t + 5, 1);
        // Offset sizes 0 and 3, and reference sizes 0 and 5, are widths the reader does not
        // accept.
        QTest::newRow("offset size 0") << setByte(good, t + 6, 0);
        QTest::newRow("offset size 3") << setByte(good, t + 6, 3);
        QTest::newRow("reference size 0") << setByte(good, t + 7, 0);
        QTest::newRow("reference size 5") << setByte(good, t + 7, 5);
        // t + 15 is the low byte of the object count (bytes t + 8 to t + 15). A 0 leaves no
        // objects, and a 4 claims one more object than the table holds. 0x80 at t + 8 sets the
        // count's top bit.
        QTest::newRow("count 0") << setByte(good, t + 15, 0);
        QTest::newRow("count too big") << setByte(good, t + 15, 4);
        QTest::newRow("count absurd") << setByte(good, t + 8, '\x80');
        // t + 23 is the low byte of the top index, and 3 points past objects 0 to 2.
        QTest::newRow("top out of range") << setByte(good, t + 23, 3);
        QTest::newRow("top absurd") << setByte(good, t + 16, '\xff');
        // t + 31 is the low byte of the table position. 0x7f is 127, past the 49-byte file, and 4
        // lies inside the 8-byte header.
        QTest::newRow("table offset past the trailer") << setByte(good, t + 31, '\x7f');
        QTest::newRow("table offset in the header") << setByte(good, t + 31, 4);
        QTest::newRow("table offset absurd") << setByte(good, t + 24, '\xff');
        // The one-byte offset table runs from t - 3 to t - 1. Writing 2 into the first entry puts
        // an object inside the header. Writing t - 2, which is 15, into the last entry points it
        // into the table itself.
        QTest::newRow("object offset in the header") << setByte(good, t - 3, 2);
        QTest::newRow("object offset in the table")
            << setByte(good, t - 1, static_cast<char>(t - 2));
        // rawPlist defaults to one-byte references and offsets, with object 0 as the top.
        QTest::newRow("reference out of range") << rawPlist({hex("a103"), hex("09")});
        QTest::newRow("reference size too small for count")
            << rawPlist(QList<QByteArray>(256, hex("09")));
        // None of these ever reaches a leaf, so the reader must report them instead of following
        // them.
        QTest::newRow("array contains itself") << rawPlist({hex("a100"), hex("09")});
        QTest::newRow("cycle through two arrays") << rawPlist({hex("a101"), hex("a100")});
        QTest::newRow("dictionary value is itself") << rawPlist({hex("d10100"), hex("5161")});
        QList<QByteArray> deep;
        // kMaxDepth arrays, each referring to the next, end in one leaf: one level deeper than
        // "deepest allowed". The one-byte references from char(i + 1) hold only while kMaxDepth is
        // at most 255.
        for (int i = 0; i < BinaryPlistReader::kMaxDepth; ++i) {
            deep.append(QByteArray(1, '\xa1') + char(i + 1));
        }
        deep.append(hex("09"));
        QTest::newRow("nesting too deep") << rawPlist(deep);
        // The count follows as an 8-byte integer: first a huge value, then one with the top bit
        // set.
        QTest::newRow("array count absurd") << rawPlist({hex("af13000000ffffffffff01")});
        QTest::newRow("array count negative") << rawPlist({hex("af13ffffffffffffffff01")});
        QTest::newRow("array past the objects") << rawPlist({hex("a501")});
        // After the extended-count marker, the next object must be an integer. A string, a 16-byte
        // integer or nothing at all is refused.
        QTest::newRow("count not an integer") << rawPlist({hex("5f5161")});
        QTest::newRow("count of 16 bytes")
            << rawPlist({hex("5f1400000000000000000000000000000001")});
        QTest::newRow("count missing") << rawPlist({hex("5f")});
        // Each declared length runs past the bytes left before the table, so the read must fail
        // rather than run into the table.
        QTest::newRow("ASCII past the objects") << rawPlist({hex("5561")});
        QTest::newRow("ASCII with byte 0x80") << rawPlist({hex("5280ff")});
        QTest::newRow("UTF-16 odd length") << rawPlist({hex("61d8")});
        QTest::newRow("UTF-16 count absurd") << rawPlist({hex("6f137fffffffffffffff")});
        QTest::newRow("data past the objects") << rawPlist({hex("4f1010")});
        QTest::newRow("integer truncated") << rawPlist({hex("1301")});
        QTest::newRow("16-byte integer") << rawPlist({hex("1400000000000000000000000000000001")});
        QTest::newRow("real of 2 bytes") << rawPlist({hex("213c00")});
        QTest::newRow("real truncated") << rawPlist({hex("233ff0")});
        // These are kinds the format defines but the reader refuses, along with one unassigned
        // marker.
        QTest::newRow("null") << rawPlist({hex("00")});
        QTest::newRow("fill") << rawPlist({hex("0f")});
        QTest::newRow("date") << rawPlist({hex("330000000000000000")});
        QTest::newRow("UTF-8 string") << rawPlist({hex("7161")});
        QTest::newRow("set") << rawPlist({hex("c10109")});
        QTest::newRow("unused marker 0x9") << rawPlist({hex("90")});
        QTest::newRow("UID of 9 bytes") << rawPlist({hex("88000000000000000001")});
        // UIDs up to 0xFFFFFFFF read back (see "UID max"), so one bit more must fail.
        QTest::newRow("UID past 32 bits") << rawPlist({hex("870000000100000000")});
        QTest::newRow("UID truncated") << rawPlist({hex("8300")});
        QTest::newRow("dictionary key not a string") << rawPlist({hex("d10101"), hex("09")});
        QTest::newRow("dictionary key repeated")
            << rawPlist({hex("d201010202"), hex("5161"), hex("09")});
        QTest::newRow("dictionary past the objects") << rawPlist({hex("d301")});
    }

    void malformed()
    {
        QFETCH(QByteArray, file);
        QString error;
        // A refusal must also come with an explanation, not just an empty result.
        QVERIFY(!BinaryPlistReader::read(file, &error));
        QVERIFY(!error.isEmpty());
    }

    void everyTruncationFails()
    {
        const QByteArray file = BinaryPlistWriter::write(sample());
        // Every prefix is tried, from the empty one up to one byte short of the whole file.
        for (qsizetype n = 0; n < file.size(); ++n) {
            QVERIFY2(!BinaryPlistReader::read(file.left(n)), qPrintable(QString::number(n)));
        }
    }

    // Whatever a changed byte does, the reader answers; what it answers must be a plist that
    // our writer can store and read back.
    void everyChangedByteIsSafe()
    {
        const QByteArray file = BinaryPlistWriter::write(sample());
        for (qsizetype at = 0; at < file.size(); ++at) {
            // These six values cover zero, small values, the sign bit and all ones. A changed file
            // may still read; whatever it gives must survive a rewrite and a second read.
            for (int value : {0x00, 0x01, 0x0F, 0x7F, 0x80, 0xFF}) {
                const auto plist = BinaryPlistReader::read(setByte(file, at, char(value)));
                if (plist) {
                    QVERIFY(BinaryPlistReader::read(BinaryPlistWriter::write(*plist)));
                }
            }
        }
    }

    void oversizedFileRefused()
    {
        // Header, marker, length, table and trailer come on top of kMaxBytes data bytes, so the
        // file goes over the bound. 64 bytes fewer leaves room for that overhead.
        const QByteArray big = BinaryPlistWriter::write(
            PlistValue::data(QByteArray(BinaryPlistReader::kMaxBytes, 'x')));
        QVERIFY(!BinaryPlistReader::read(big));
        const QByteArray fits = BinaryPlistWriter::write(
            PlistValue::data(QByteArray(BinaryPlistReader::kMaxBytes - 64, 'x')));
        QVERIFY(BinaryPlistReader::read(fits));
    }

    // Shared containers are read once, however often they are referred to.
    void sharedContainersStayCheap()
    {
        QList<QByteArray> objects;
        const int levels = 30;
        for (int i = 0; i < levels; ++i) {
            // Both references of each array point at the next array. Expanded as a tree, the top
            // would reach 2^30 leaves; read once, the 30 arrays place only 60 elements.
            objects.append(QByteArray(1, '\xa2') + char(i + 1) + char(i + 1));
        }
        objects.append(hex("09"));
        const auto value = BinaryPlistReader::read(rawPlist(objects));
        QVERIFY(value);
        QCOMPARE(value->toArray().size(), 2u);
    }

    // Elements count each time they are placed, the same value or not, and the bound holds
    // for the whole read, whichever containers the elements sit in.
    void elementsAreBounded_data()
    {
        QTest::addColumn<quint64>("first");  // elements of the first inner array
        QTest::addColumn<quint64>("second"); // and of the second
        QTest::addColumn<bool>("read");
        const quint64 max = BinaryPlistReader::kMaxElements;
        // The two inner arrays hold (max - 2) / 2 each, and the outer array adds 2, so the total
        // reaches max when max is even.
        QTest::newRow("at the bound") << (max - 2) / 2 << (max - 2) / 2 << true;
        QTest::newRow("one array over it") << max << quint64(0) << false;
        // Each half stays under the bound alone, but together with the outer array's 2 the total
        // comes to max + 2.
        QTest::newRow("two arrays over it together") << max / 2 << max / 2 << false;
    }

    void elementsAreBounded()
    {
        QFETCH(quint64, first);
        QFETCH(quint64, second);
        QFETCH(bool, read);
        // Each array refers to one value again and again; the value is written once.
        const QByteArray bytes = BinaryPlistWriter::write(PlistValue::array(
            {PlistValue::array(PlistValue::Array(first, PlistValue::boolean(true))),
             PlistValue::array(PlistValue::Array(second, PlistValue::boolean(false)))}));
        QCOMPARE(bool(BinaryPlistReader::read(bytes)), read);
    }

    // A reader of larger files of its own kind sets its own bounds, above or below the usual.
    void theCallersLimitsHold_data()
    {
        QTest::addColumn<qsizetype>("maxBytes");
        QTest::addColumn<quint64>("maxElements");
        QTest::addColumn<bool>("read");
        const qsizetype bytes = BinaryPlistReader::kMaxBytes;
        const quint64 max = BinaryPlistReader::kMaxElements;
        QTest::newRow("the usual bounds") << bytes << max << false;
        QTest::newRow("twice the elements") << bytes << 2 * max << true;
        QTest::newRow("fewer bytes than the file") << qsizetype(64) << 2 * max << false;
    }

    void theCallersLimitsHold()
    {
        QFETCH(qsizetype, maxBytes);
        QFETCH(quint64, maxElements);
        QFETCH(bool, read);
        // One element more than the default bound, so only a caller's larger maxElements lets the
        // file read.
        const quint64 count = BinaryPlistReader::kMaxElements + 1;
        const QByteArray bytes = BinaryPlistWriter::write(
            PlistValue::array(PlistValue::Array(count, PlistValue::boolean(true))));
        // The file must be larger than 64 bytes, so that the 64-byte row fails on size alone.
        QVERIFY(bytes.size() > 64);
        BinaryPlistReader::Limits limits;
        limits.maxBytes = maxBytes;
        limits.maxElements = maxElements;
        const auto value = BinaryPlistReader::read(bytes, limits);
        QCOMPARE(bool(value), read);
        if (read) {
            QCOMPARE(value->toArray().size(), count);
        }
    }
};

QUILLBOX_TEST_GUILESS_MAIN(TestBinaryPlist)
#include "tst_binaryplist.moc"
