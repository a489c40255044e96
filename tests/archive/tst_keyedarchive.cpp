/*
 * Tests keyed archiving in both directions against stored fixture archives and hand-built property
 * lists. Unarchived fixtures are compared through describe, a compact text form that shows class
 * chains, mutability and whether each field is inlined. Archived values are compared with a
 * fixture's own plist after normalized sorts dictionary keys, both as a tree and after a binary
 * write and read. The helpers archiveOf, with, without and classRecord assemble small raw
 * archives, and single edits of these drive the malformed-input rows. Further tests cover refusals
 * by the archiver, object sharing, the depth limit and the allowed-class filter.
 */
#include "archive/BinaryPlistReader.h"
#include "archive/BinaryPlistWriter.h"
#include "archive/KeyedArchiver.h"
#include "archive/KeyedUnarchiver.h"
#include "tests/common/TestData.h"
#include "tests/common/TestMain.h"

#include <QFile>
#include <QTest>

#include <algorithm>

namespace {

using Kind = ArchiveValue::Kind;

// A compact text of a value: objects as Class(chain){key:object, key=inlined}, arrays as
// NSArray[...], mutable strings as M"...".
QString describe(const ArchiveValue& value)
{
    // The text is built by recursing into array elements and object fields, so QCOMPARE on two
    // strings shows exactly where two graphs differ.
    switch (value.kind()) {
    case Kind::Nil:
        return QStringLiteral("nil");
    case Kind::String:
        // The M prefix makes mutability part of the comparison, so a round trip that loses it
        // shows up as a text difference.
        return (value.isMutable() ? QStringLiteral("M\"") : QStringLiteral("\"")) +
               value.toString() + QLatin1Char('"');
    case Kind::Boolean:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Integer:
        return QString::number(value.toInteger());
    case Kind::Real:
        // Fifteen significant digits keep values such as 3.14 exact in the text, and the trailing
        // d tells a real from an integer: real(3.14) reads 3.14d, integer(3) reads 3.
        return QString::number(value.toReal(), 'g', 15) + QLatin1Char('d');
    case Kind::Data:
        // Only the first 8 bytes are shown in hex, so longer data is compared by that prefix
        // alone; the calendar fixture's time zone data relies on this.
        return QStringLiteral("<") + QString::fromLatin1(value.toData().left(8).toHex()) +
               QStringLiteral(">");
    case Kind::Array: {
        QStringList elements;
        for (const ArchiveValue& element : value.toArray()) {
            elements.append(describe(element));
        }
        // For arrays, mutability shows as the class name rather than as a prefix.
        return (value.isMutable() ? QStringLiteral("NSMutableArray[")
                                  : QStringLiteral("NSArray[")) +
               elements.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    case Kind::Object: {
        const auto object = value.toObject();
        QStringList fields;
        for (const ArchiveField& field : object->fields) {
            // A field holding integer 2025 reads date=2025 when inlined and date:2025 when stored
            // by reference, so inlining is compared as well.
            fields.append(field.key + (field.inlined ? QLatin1Char('=') : QLatin1Char(':')) +
                          describe(field.value));
        }
        fields.sort(); // key order carries no meaning
        // An object with an empty class chain, such as scalarTypes, reads as TestDummy() with
        // nothing in the parentheses.
        return object->className + QLatin1Char('(') + object->classes.join(QLatin1Char(',')) +
               QStringLiteral("){") + fields.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    }
    // Reached only if the kind matches no case, and then it gives an empty string.
    return {};
}

QByteArray fixture(const QString& name)
{
    QFile file(TestData::path(QStringLiteral("keyed-archives/") + name));
    // A file that cannot be opened yields an empty array instead of failing here, so the caller's
    // own check of the parse result reports it.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Dictionaries sorted by key, for comparisons in which key order carries no meaning.
PlistValue normalized(const PlistValue& value)
{
    // Arrays keep their element order; only their contents are normalized.
    if (value.is(PlistValue::Type::Array)) {
        PlistValue::Array elements;
        for (const PlistValue& element : value.toArray()) {
            elements.push_back(normalized(element));
        }
        return PlistValue::array(elements);
    }
    if (value.is(PlistValue::Type::Dictionary)) {
        PlistValue::Dictionary entries;
        for (const auto& [key, v] : value.toDictionary()) {
            entries.emplace_back(key, normalized(v));
        }
        // Only the keys are compared, and std::sort is not stable, so this assumes each dictionary
        // has no duplicate keys.
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        return PlistValue::dictionary(entries);
    }
    // Scalars, strings and UIDs come back unchanged.
    return value;
}

std::shared_ptr<ArchiveObject> object(const QString& className, const QStringList& classes,
                                      std::vector<ArchiveField> fields)
{
    // Each call makes a new object, so two calls to note() give two distinct objects, while copies
    // of one ArchiveValue share a pointer.
    auto o = std::make_shared<ArchiveObject>();
    o->className = className;
    o->classes = classes;
    o->fields = std::move(fields);
    return o;
}

// The objects of the fixtures, as their sources encode them.
ArchiveValue note()
{
    // The third member marks published and date as inlined, which matches the = shown for them in
    // the note fixture's expected text.
    return ArchiveValue::object(object(
        "Note", {"Note", "NSObject"},
        {{"title", ArchiveValue::string("Some cool title")},
         {"author", ArchiveValue::string("Michael Wright")},
         {"array", ArchiveValue::array({ArchiveValue::string("Hello, World!"),
                                        ArchiveValue::integer(42), ArchiveValue::boolean(true)})},
         {"published", ArchiveValue::boolean(true), true},
         {"date", ArchiveValue::integer(2025), true}}));
}

ArchiveValue scalarTypes()
{
    // Its class chain is left empty, which is how the scalar-types fixture appears after
    // unarchiving.
    return ArchiveValue::object(object("TestDummy", {},
                                       {{"typeInt", ArchiveValue::integer(42)},
                                        {"typeString", ArchiveValue::string("foo bar")},
                                        {"typeBool", ArchiveValue::boolean(true)},
                                        {"data", ArchiveValue::data("foobar")},
                                        {"typeFloat", ArchiveValue::real(3.14)}}));
}

ArchiveValue nullArchive()
{
    // The empty braces give a default ArchiveValue, which is nil, so this object has a nil field.
    return ArchiveValue::object(object("crap.Foo", {"crap.Foo", "NSCoder", "NSObject"},
                                       {{"title", ArchiveValue::string("yo")}, {"empty", {}}}));
}

PlistValue uid(quint32 value)
{
    return PlistValue::uid(value);
}

PlistValue str(const char* text)
{
    return PlistValue::string(QString::fromUtf8(text));
}

// The "$null" placeholder is put at index 0, so the caller's first object becomes UID 1, which is
// the default root. For example, archiveOf({obj, "v", classRecord("A")}) gives $objects ["$null",
// obj, "v", A], where UID 2 refers to "v" and UID 3 to the class record.
PlistValue archiveOf(PlistValue::Array objects, PlistValue root = PlistValue::uid(1))
{
    objects.insert(objects.begin(), str("$null"));
    return PlistValue::dictionary({{"$version", PlistValue::integer(100000)},
                                   {"$archiver", str("NSKeyedArchiver")},
                                   {"$top", PlistValue::dictionary({{"root", root}})},
                                   {"$objects", PlistValue::array(objects)}});
}

// Any entry with the same key is dropped and the new one is appended at the end, so the key stays
// unique but its position may move.
PlistValue with(const PlistValue& dictionary, const QString& key, const PlistValue& value)
{
    PlistValue::Dictionary entries;
    for (const auto& entry : dictionary.toDictionary()) {
        if (entry.first != key) {
            entries.push_back(entry);
        }
    }
    entries.emplace_back(key, value);
    return PlistValue::dictionary(entries);
}

// An absent key leaves a copy of the dictionary with the same entries.
PlistValue without(const PlistValue& dictionary, const QString& key)
{
    PlistValue::Dictionary entries;
    for (const auto& entry : dictionary.toDictionary()) {
        if (entry.first != key) {
            entries.push_back(entry);
        }
    }
    return PlistValue::dictionary(entries);
}

PlistValue classRecord(const char* name)
{
    // The class chain holds only the name and NSObject, which is enough for the unarchiver to
    // accept a plain object.
    return PlistValue::dictionary(
        {{"$classname", str(name)}, {"$classes", PlistValue::array({str(name), str("NSObject")})}});
}

} // namespace

class TestKeyedArchive : public QObject {
    Q_OBJECT

private slots:
    void foundationFixtures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain string") << "mw-plainString.plist"
                                      << "\"Some string!\"";
        QTest::newRow("note")
            << "mw-note.plist"
            << "Note(Note,NSObject){array:NSArray[\"Hello, World!\",42,true],author:\"Michael "
               "Wright\",date=2025,published=true,title:\"Some cool title\"}";
        QTest::newRow("scalar types")
            << "kiler129-scalarTypes.bin.plist"
            << "TestDummy(){data:<666f6f626172>,typeBool:true,typeFloat:3.14d,typeInt:42,"
               "typeString:\"foo bar\"}";
        QTest::newRow("nil field") << "bpylist2-null_archive.plist"
                                   << "crap.Foo(crap.Foo,NSCoder,NSObject){empty:nil,title:\"yo\"}";
        // The same locale object appears under two keys, so its text is written once and spliced
        // in twice.
        const QString locale = "NSLocale(NSLocale,NSObject){NS.identifier:\"ja-JP\"}";
        QTest::newRow("date interval formatter")
            << "scf-macOS-10.14-DateIntervalFormatter-ValuesSetWithoutTemplate.archive"
            << "NSDateIntervalFormatter(NSDateIntervalFormatter,NSFormatter,NSObject){"
               "NS.calendar:NSCalendar(NSCalendar,NSObject){NS.firstwkdy=1,"
               "NS.gstartdate:NSDate(NSDate,NSObject){NS.time=-13197600000d},"
               "NS.identifier:\"gregorian\",NS.locale:" +
                   locale +
                   ",NS.mindays=1,NS.timezone:NSTimeZone(NSTimeZone,NSObject){"
                   "NS.data:NSMutableData(NSMutableData,NSData,NSObject){NS.data=<545a696632000000>"
                   "},"
                   "NS.name:\"GMT\"}},"
                   "NS.dateStyle=3,NS.dateTemplate:\"\",NS.dateTemplateFromStyles:\"y年M月d日\","
                   "NS.locale:" +
                   locale +
                   ",NS.modified=true,NS.timeStyle=0,"
                   "NS.timeZone:NSTimeZone(NSTimeZone,NSObject){NS.data:nil,NS.name:\"GMT+0100\"},"
                   "NS.useTemplate=false}";
    }

    void foundationFixtures()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QString error;
        // Empty options, so no class filter applies; a parse failure fills error, which QVERIFY2
        // then prints.
        const auto root = KeyedUnarchiver::unarchive(fixture(name), {}, &error);
        QVERIFY2(root, qPrintable(error));
        QCOMPARE(describe(*root), expected);
    }

    // Archiving what the sources archived gives Foundation's "$objects", UID for UID.
    void layoutMatchesFoundation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<ArchiveValue>("value");
        QTest::newRow("plain string")
            << "mw-plainString.plist" << ArchiveValue::string("Some string!");
        QTest::newRow("note") << "mw-note.plist" << note();
        QTest::newRow("scalar types") << "kiler129-scalarTypes.bin.plist" << scalarTypes();
        QTest::newRow("nil field") << "bpylist2-null_archive.plist" << nullArchive();
    }

    void layoutMatchesFoundation()
    {
        QFETCH(QString, name);
        QFETCH(ArchiveValue, value);
        // archive returns the plist tree, while archivedData further down gives the binary form of
        // the same layout.
        const auto ours = KeyedArchiver::archive(value);
        QVERIFY(ours);
        const auto theirs = BinaryPlistReader::read(fixture(name));
        QVERIFY(theirs);
        // Both sides are normalized because dictionary key order may differ between writers while
        // UIDs must match exactly.
        QVERIFY(normalized(*ours) == normalized(*theirs));
        // And through our binary writer and reader.
        const auto back = BinaryPlistReader::read(KeyedArchiver::archivedData(value));
        QVERIFY(back);
        QVERIFY(normalized(*back) == normalized(*theirs));
    }

    void topLevel()
    {
        // Even an empty string gets an object of its own at UID 1 after "$null", which the
        // $objects check below confirms.
        const auto plist = KeyedArchiver::archive(ArchiveValue::string(QString()));
        QVERIFY(plist);
        QCOMPARE(plist->value("$archiver")->toString(), QStringLiteral("NSKeyedArchiver"));
        QVERIFY(plist->value("$version")->is(PlistValue::Type::Integer));
        QCOMPARE(plist->value("$version")->toInteger(), 100000);
        QVERIFY(*plist->value("$top") == PlistValue::dictionary({{"root", uid(1)}}));
        QVERIFY(*plist->value("$objects") == PlistValue::array({str("$null"), str("")}));
    }

    void mutableClasses()
    {
        // The second argument true marks the string and the array as mutable, so both need class
        // records.
        const ArchiveValue value = ArchiveValue::array({ArchiveValue::string("a", true)}, true);
        const auto plist = KeyedArchiver::archive(value);
        QVERIFY(plist);
        // The layout traced here is: array at UID 1, its string at 2, the string's class at 3, the
        // array's class at 4. A container's class record therefore comes after the objects its
        // fields lead to.
        const PlistValue expected = PlistValue::array({
            str("$null"),
            PlistValue::dictionary(
                {{"NS.objects", PlistValue::array({uid(2)})}, {"$class", uid(4)}}),
            PlistValue::dictionary({{"NS.string", str("a")}, {"$class", uid(3)}}),
            PlistValue::dictionary(
                {{"$classname", str("NSMutableString")},
                 {"$classes",
                  PlistValue::array({str("NSMutableString"), str("NSString"), str("NSObject")})}}),
            PlistValue::dictionary(
                {{"$classname", str("NSMutableArray")},
                 {"$classes",
                  PlistValue::array({str("NSMutableArray"), str("NSArray"), str("NSObject")})}}),
        });
        QVERIFY(*plist->value("$objects") == expected);
        // The binary round trip must also keep the mutability of both the string and the array.
        const auto back = KeyedUnarchiver::unarchive(KeyedArchiver::archivedData(value), {});
        QVERIFY(back);
        QCOMPARE(describe(*back), describe(value));
    }

    void roundTrip_data()
    {
        QTest::addColumn<ArchiveValue>("value");
        // A default ArchiveValue is nil, so this row checks a nil root.
        QTest::newRow("nil root") << ArchiveValue();
        QTest::newRow("empty string") << ArchiveValue::string(QString());
        QTest::newRow("number") << ArchiveValue::real(-1.25);
        QTest::newRow("data") << ArchiveValue::data("\x01\x02");
        QTest::newRow("empty array") << ArchiveValue::array({});
        QTest::newRow("note") << note();
        QTest::newRow("scalar types") << scalarTypes();
        QTest::newRow("nil field") << nullArchive();
        // The mutable list holds a second note next to inner, and these are distinct objects, so
        // no UID is shared between them.
        QTest::newRow("nested objects") << ArchiveValue::object(
            object("Outer", {"Outer", "NSObject"},
                   {{"inner", note()},
                    {"list", ArchiveValue::array({note(), scalarTypes()}, true)},
                    {"text", ArchiveValue::string("ü", true)}}));
    }

    void roundTrip()
    {
        QFETCH(ArchiveValue, value);
        QString error;
        const auto back =
            KeyedUnarchiver::unarchive(KeyedArchiver::archivedData(value), {}, &error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(describe(*back), describe(value));
    }

    void sharedObjectKeepsOneUid()
    {
        const ArchiveValue shared = scalarTypes();
        // Both elements are copies holding the same object pointer, so the archiver must write
        // that object only once.
        const ArchiveValue value = ArchiveValue::array({shared, shared});
        const auto plist = KeyedArchiver::archive(value);
        QVERIFY(plist);
        // Index 1 is the root array, and both of its elements point to UID 2, the one stored
        // object.
        const PlistValue& list = plist->value("$objects")->toArray()[1];
        QVERIFY(*list.value("NS.objects") == PlistValue::array({uid(2), uid(2)}));
        const auto back = KeyedUnarchiver::unarchive(*plist, {});
        QVERIFY(back);
        // Pointer equality: the unarchiver must give back one shared object, not two equal copies.
        QCOMPARE(back->toArray()[0].toObject(), back->toArray()[1].toObject());
    }

    void archiverRefuses_data()
    {
        QTest::addColumn<ArchiveValue>("value");
        // Each row is a value the archiver must refuse: no object, an empty class name, nil inside
        // an array, an object or nil marked inlined, and a field key starting with $.
        QTest::newRow("null object") << ArchiveValue::object(nullptr);
        QTest::newRow("object without class") << ArchiveValue::object(object("", {}, {}));
        QTest::newRow("nil in an array") << ArchiveValue::array({ArchiveValue()});
        QTest::newRow("inlined object")
            << ArchiveValue::object(object("A", {}, {{"x", note(), true}}));
        QTest::newRow("inlined nil") << ArchiveValue::object(object("A", {}, {{"x", {}, true}}));
        QTest::newRow("key starting with $")
            << ArchiveValue::object(object("A", {}, {{"$class", ArchiveValue::integer(1)}}));
    }

    void archiverRefuses()
    {
        QFETCH(ArchiveValue, value);
        QVERIFY(!KeyedArchiver::archive(value));
        // A refusal also shows in the binary form as empty data.
        QVERIFY(KeyedArchiver::archivedData(value).isEmpty());
    }

    void archiverRefusesCycles()
    {
        auto a = object("A", {}, {});
        // The object holds a shared pointer to itself, so archiving would loop without a check for
        // cycles.
        a->fields.push_back({"self", ArchiveValue::object(a)});
        QVERIFY(!KeyedArchiver::archive(ArchiveValue::object(a)));
        // Without clearing, the shared_ptr cycle would keep a alive after the test ends.
        a->fields.clear(); // breaks the reference cycle
    }

    void malformed_data()
    {
        QTest::addColumn<PlistValue>("archive");
        // The base archive is $objects ["$null", object, "v", class A], with field x at UID 2 and
        // $class at UID 3.
        const PlistValue good =
            archiveOf({PlistValue::dictionary({{"x", uid(2)}, {"$class", uid(3)}}), str("v"),
                       classRecord("A")});
        // Confirms that the unchanged base is accepted, so each row below fails only because of
        // its single edit.
        QVERIFY(KeyedUnarchiver::unarchive(good, {}));
        const PlistValue goodObjects = *good.value("$objects");
        // Replaces one entry of a copy of $objects: index 1 is the object, 2 is "v" and 3 is the
        // class record.
        auto objectsWith = [&](std::size_t index, const PlistValue& entry) {
            PlistValue::Array objects = goodObjects.toArray();
            objects[index] = entry;
            return with(good, "$objects", PlistValue::array(objects));
        };

        QTest::newRow("not a dictionary") << PlistValue::array({});
        QTest::newRow("other archiver") << with(good, "$archiver", str("NSArchiver"));
        QTest::newRow("no archiver") << without(good, "$archiver");
        QTest::newRow("other version") << with(good, "$version", PlistValue::integer(100001));
        QTest::newRow("version as text") << with(good, "$version", str("100000"));
        QTest::newRow("no objects") << without(good, "$objects");
        QTest::newRow("objects not a list") << with(good, "$objects", str("$null"));
        QTest::newRow("empty objects") << with(good, "$objects", PlistValue::array({}));
        QTest::newRow("first object not $null") << objectsWith(0, str("null"));
        QTest::newRow("no top") << without(good, "$top");
        QTest::newRow("no root") << with(good, "$top", PlistValue::dictionary({}));
        QTest::newRow("root not a UID")
            << with(good, "$top", PlistValue::dictionary({{"root", PlistValue::integer(1)}}));
        // $objects has four entries, indexes 0 to 3, so UID 4 is one past the end.
        QTest::newRow("root out of range")
            << with(good, "$top", PlistValue::dictionary({{"root", uid(4)}}));
        QTest::newRow("field UID out of range")
            << objectsWith(1, PlistValue::dictionary({{"x", uid(99)}, {"$class", uid(3)}}));
        // UID 1 is the object itself, so the field would contain its own object.
        QTest::newRow("field refers to itself")
            << objectsWith(1, PlistValue::dictionary({{"x", uid(1)}, {"$class", uid(3)}}));
        QTest::newRow("field inline dictionary") << objectsWith(
            1, PlistValue::dictionary({{"x", PlistValue::dictionary({})}, {"$class", uid(3)}}));
        QTest::newRow("field inline list") << objectsWith(
            1, PlistValue::dictionary({{"x", PlistValue::array({uid(2)})}, {"$class", uid(3)}}));
        QTest::newRow("no class") << objectsWith(1, PlistValue::dictionary({{"x", uid(2)}}));
        QTest::newRow("class not a UID")
            << objectsWith(1, PlistValue::dictionary({{"x", uid(2)}, {"$class", str("A")}}));
        // UID 0 is the "$null" placeholder, which is not a class record.
        QTest::newRow("class UID 0")
            << objectsWith(1, PlistValue::dictionary({{"x", uid(2)}, {"$class", uid(0)}}));
        QTest::newRow("class is the object")
            << objectsWith(1, PlistValue::dictionary({{"x", uid(2)}, {"$class", uid(1)}}));
        QTest::newRow("class out of range")
            << objectsWith(1, PlistValue::dictionary({{"x", uid(2)}, {"$class", uid(3000)}}));
        QTest::newRow("class record without name")
            << objectsWith(3, PlistValue::dictionary({{"$classes", PlistValue::array({})}}));
        QTest::newRow("class name not text")
            << objectsWith(3, PlistValue::dictionary({{"$classname", PlistValue::integer(1)}}));
        QTest::newRow("class chain not a list") << objectsWith(
            3, PlistValue::dictionary({{"$classname", str("A")}, {"$classes", str("A")}}));
        QTest::newRow("class chain with a number")
            << objectsWith(3, PlistValue::dictionary({{"$classname", str("A")},
                                                      {"$classes", PlistValue::array({uid(1)})}}));
        // The field refers to the class record at UID 3 as though it were an ordinary object.
        QTest::newRow("class record as an object")
            << objectsWith(1, PlistValue::dictionary({{"x", uid(3)}, {"$class", uid(3)}}));
        QTest::newRow("UID as an object") << objectsWith(2, uid(2));
        QTest::newRow("list as an object") << objectsWith(2, PlistValue::array({}));
        // Giving the object the NSArray class makes it an array, but it has no NS.objects key.
        QTest::newRow("array without NS.objects") << objectsWith(3, classRecord("NSArray"));
        QTest::newRow("array with inline elements")
            << archiveOf({PlistValue::dictionary(
                              {{"NS.objects", PlistValue::array({str("a")})}, {"$class", uid(2)}}),
                          classRecord("NSArray")});
        QTest::newRow("nil in an array")
            << archiveOf({PlistValue::dictionary(
                              {{"NS.objects", PlistValue::array({uid(0)})}, {"$class", uid(2)}}),
                          classRecord("NSArray")});
        // The mutable array's only element is UID 1, which is the array itself.
        QTest::newRow("array contains itself")
            << archiveOf({PlistValue::dictionary(
                              {{"NS.objects", PlistValue::array({uid(1)})}, {"$class", uid(2)}}),
                          classRecord("NSMutableArray")});
        QTest::newRow("mutable string without text") << archiveOf(
            {PlistValue::dictionary({{"$class", uid(2)}}), classRecord("NSMutableString")});
        QTest::newRow("mutable string text by UID")
            << archiveOf({PlistValue::dictionary({{"NS.string", uid(2)}, {"$class", uid(3)}}),
                          str("a"), classRecord("NSMutableString")});
        // Two objects referring to each other.
        QTest::newRow("cycle of two") << archiveOf(
            {PlistValue::dictionary({{"next", uid(2)}, {"$class", uid(3)}}),
             PlistValue::dictionary({{"next", uid(1)}, {"$class", uid(3)}}), classRecord("A")});
        // Object i points to i + 1 and the last points to UID 0, which is nil, and the class
        // record sits at UID depth + 1. For depth 3, the objects are UIDs 1 to 3 and the class is
        // at UID 4; here the depth is one more than the allowed limit.
        PlistValue::Array chain;
        const int depth = KeyedUnarchiver::kMaxDepth + 1;
        for (int i = 1; i <= depth; ++i) {
            chain.push_back(PlistValue::dictionary(
                {{"next", uid(i == depth ? 0 : quint32(i + 1))}, {"$class", uid(depth + 1)}}));
        }
        chain.push_back(classRecord("A"));
        QTest::newRow("object graph too deep") << archiveOf(chain);
    }

    void malformed()
    {
        QFETCH(PlistValue, archive);
        QString error;
        // Each refusal must also explain itself through a non-empty error.
        QVERIFY(!KeyedUnarchiver::unarchive(archive, {}, &error));
        QVERIFY(!error.isEmpty());
        // The same archive written as binary data must also be refused when it comes through the
        // data path.
        QVERIFY(!KeyedUnarchiver::unarchive(BinaryPlistWriter::write(archive), {}));
    }

    void deepestAllowedGraph()
    {
        PlistValue::Array chain;
        // The same chain as in the too-deep row, but exactly kMaxDepth long, which fixes the limit
        // as inclusive.
        const int depth = KeyedUnarchiver::kMaxDepth;
        for (int i = 1; i <= depth; ++i) {
            chain.push_back(PlistValue::dictionary(
                {{"next", uid(i == depth ? 0 : quint32(i + 1))}, {"$class", uid(depth + 1)}}));
        }
        chain.push_back(classRecord("A"));
        QVERIFY(KeyedUnarchiver::unarchive(archiveOf(chain), {}));
    }

    void allowedClasses()
    {
        KeyedUnarchiver::Options options;
        // With only Note allowed, the note fixture's NSArray field must make unarchiving fail.
        options.allowedClasses = QSet<QString>{"Note"};
        QVERIFY(!KeyedUnarchiver::unarchive(fixture("mw-note.plist"), options)); // NSArray inside
        options.allowedClasses->insert("NSArray");
        // The test expects the note fixture's plain strings, integer and booleans to need no entry
        // in the set.
        QVERIFY(KeyedUnarchiver::unarchive(fixture("mw-note.plist"), options));
        // The scalar-types root class TestDummy is not in the set, so this fixture is refused.
        QVERIFY(!KeyedUnarchiver::unarchive(fixture("kiler129-scalarTypes.bin.plist"), options));
    }
};

QUILLBOX_TEST_GUILESS_MAIN(TestKeyedArchive)
#include "tst_keyedarchive.moc"
