/*
 * Tests SummaryArchive, which turns a channel payload (a text, one summary or a list of summaries)
 * into an NSKeyedArchiver binary plist and back. Each payload is round-tripped, then read by two
 * independent readers: Python's plistlib through kPythonReader, and libplist's plistutil through
 * readXmlValue and XmlArchive. Both readers check the keyed-archive layout and report the payload
 * in the JSON shape that json() builds. Archives built by hand with archiveOf and summaryArchive
 * cover forms the decoder must accept and forms it must refuse. Further tests bound the summary
 * count, the desc length and the archive size, and try every truncation and every single-byte
 * change.
 */
#include "archive/BinaryPlistReader.h"
#include "archive/BinaryPlistWriter.h"
#include "channel/SummaryArchive.h"
#include "tests/common/TestData.h"
#include "tests/common/TestMain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QXmlStreamReader>

#include <cmath>

// Registers ChannelPayload as a metatype so QTest data columns can hold it.
Q_DECLARE_METATYPE(ChannelPayload)

namespace {

// Fills every field directly; std::nullopt texts are absent fields, which the writer stores as nil
// (UID 0), as noneKeepsItsKey checks.
SummaryPtr summary(std::optional<QString> uuid, double date, std::optional<QString> app,
                   std::optional<QString> desc, bool marked)
{
    auto s = std::make_shared<PBContent_Extension>();
    s->uuid = std::move(uuid);
    s->date = date;
    s->app = std::move(app);
    s->desc = std::move(desc);
    s->marked = marked;
    return s;
}

SummaryPtr typical()
{
    // A fully filled summary: the fractional date exercises the real encoding and the desc
    // exercises non-ASCII text.
    return summary(QStringLiteral("6F1C2A8E-93B4-4F0D-9C1E-2B7A5D3E8F10"), 1700000000.25,
                   QStringLiteral("org.gnome.TextEditor"), QStringLiteral("grüße, world"), true);
}

// The payload in the shape both independent readers report it.
QJsonValue json(const ChannelPayload& payload)
{
    // An absent text becomes JSON null, so an absent field never compares equal to an empty
    // string.
    auto text = [](const std::optional<QString>& t) {
        return t ? QJsonValue(*t) : QJsonValue(QJsonValue::Null);
    };
    auto one = [&](const SummaryPtr& s) {
        return QJsonObject{{"uuid", text(s->uuid)},
                           {"date", s->date},
                           {"app", text(s->app)},
                           {"desc", text(s->desc)},
                           {"marked", s->marked}};
    };
    // Anything that is neither a text nor a single summary is taken to be the list alternative.
    if (const auto* t = std::get_if<QString>(&payload)) {
        return *t;
    }
    if (const auto* s = std::get_if<SummaryPtr>(&payload)) {
        return one(*s);
    }
    QJsonArray list;
    for (const SummaryPtr& s : std::get<SummaryList>(payload)) {
        list.append(one(s));
    }
    return list;
}

bool same(const OptionalPayload& decoded, const ChannelPayload& expected)
{
    // False when decoding failed; otherwise summaries are compared by field values through JSON,
    // not by pointer identity.
    return decoded && json(*decoded) == json(expected);
}

PlistValue uid(quint32 value)
{
    return PlistValue::uid(value);
}

PlistValue str(const char* text)
{
    return PlistValue::string(QString::fromUtf8(text));
}

PlistValue classRecord(const char* name, PlistValue::Array chain)
{
    // A keyed-archive class record: the class name plus its chain of class names, most derived
    // first.
    return PlistValue::dictionary(
        {{"$classname", str(name)}, {"$classes", PlistValue::array(std::move(chain))}});
}

PlistValue summaryClass()
{
    return classRecord("PBContent_Extension", {str("PBContent_Extension"), str("NSObject")});
}

QByteArray archiveOf(PlistValue::Array objects)
{
    // Putting "$null" at index 0 gives the first supplied object UID 1, which $top.root names. For
    // example, archiveOf({a, b}) gives $objects [$null, a, b], with a at UID 1 and b at UID 2.
    objects.insert(objects.begin(), str("$null"));
    return BinaryPlistWriter::write(
        PlistValue::dictionary({{"$version", PlistValue::integer(100000)},
                                {"$archiver", str("NSKeyedArchiver")},
                                {"$top", PlistValue::dictionary({{"root", uid(1)}})},
                                {"$objects", PlistValue::array(std::move(objects))}}));
}

// One summary object at UID 1 with these fields, its class record last.
QByteArray summaryArchive(PlistValue::Dictionary fields, PlistValue::Array values,
                          PlistValue cls = summaryClass())
{
    // The summary is UID 1 and its values take UIDs 2 to values.size()+1, so the class record
    // lands at values.size()+2. With five values that is UID 7, the same place summaryLayout
    // expects.
    const auto classUid = static_cast<quint32>(values.size() + 2);
    fields.emplace_back("$class", uid(classUid));
    PlistValue::Array objects{PlistValue::dictionary(std::move(fields))};
    for (auto& v : values) {
        objects.push_back(std::move(v));
    }
    objects.push_back(std::move(cls));
    return archiveOf(std::move(objects));
}

// An NSArray that refers `count` times to one summary.
QByteArray sharedSummaryList(qsizetype count)
{
    // The layout is 1 the array, 2 the summary, 3 its uuid "U", 4 the NSArray class and 5 the
    // summary class. Every entry is a UID 2 reference, so the file grows by one small reference
    // per entry while a decode yields count entries.
    PlistValue::Array refs(static_cast<size_t>(count), uid(2));
    return archiveOf({
        PlistValue::dictionary(
            {{"NS.objects", PlistValue::array(std::move(refs))}, {"$class", uid(4)}}),
        PlistValue::dictionary({{"uuid", uid(3)}, {"$class", uid(5)}}),
        str("U"),
        classRecord("NSArray", {str("NSArray"), str("NSObject")}),
        summaryClass(),
    });
}

QByteArray fixture(const QString& name)
{
    QFile file(TestData::path(QStringLiteral("keyed-archives/") + name));
    // Yields an empty QByteArray when the file cannot be opened.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads libplist's XML rendering into variants; a UID becomes {"CF$UID": n}.
QVariant readXmlValue(QXmlStreamReader& xml)
{
    // The reader must be positioned on a start element. In a dict, each key is remembered and
    // attached to the value element that follows it. readElementText consumes up to the matching
    // end element.
    const QString tag = xml.name().toString();
    if (tag == "dict") {
        QVariantMap map;
        QString key;
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("key")) {
                key = xml.readElementText();
            } else {
                map.insert(key, readXmlValue(xml));
            }
        }
        return map;
    }
    if (tag == "array") {
        QVariantList list;
        while (xml.readNextStartElement()) {
            list.append(readXmlValue(xml));
        }
        return list;
    }
    if (tag == "true" || tag == "false") {
        xml.skipCurrentElement();
        return tag == "true";
    }
    const QString text = xml.readElementText();
    if (tag == "integer") {
        return text.toLongLong();
    }
    if (tag == "real") {
        return text.toDouble();
    }
    if (tag == "string") {
        return text;
    }
    // Any tag not handled above is read as base64 data, the way <data> carries its bytes.
    return QVariant::fromValue(QByteArray::fromBase64(text.toLatin1()));
}

// Walks a keyed archive of a channel payload as libplist reported it, checking its layout.
class XmlArchive {
public:
    // Holds the parsed top-level dictionary; payload() must be called before error means anything.
    explicit XmlArchive(const QVariantMap& top) : top_(top) {}

    QJsonValue payload()
    {
        // QVariantMap keys come back sorted, so the expected list is in alphabetical order rather
        // than the order written.
        check(QStringList(top_.keys()) ==
                  QStringList({"$archiver", "$objects", "$top", "$version"}),
              "top-level keys");
        check(top_["$archiver"] == QStringLiteral("NSKeyedArchiver"), "$archiver");
        check(top_["$version"].typeId() == QMetaType::LongLong &&
                  top_["$version"].toLongLong() == 100000,
              "$version");
        objects_ = top_["$objects"].toList();
        check(!objects_.isEmpty() && objects_[0] == QStringLiteral("$null"), "$null first");
        // Resolves $top.root through at() and decodes from there; an invalid root gives an empty
        // map and a failed class check.
        return value(at(top_["$top"].toMap()["root"]));
    }

    // Holds the name of the first failed check only, because later failures never overwrite it; it
    // stays empty when every check passes.
    QString error;

private:
    void check(bool ok, const char* what)
    {
        if (!ok && error.isEmpty()) {
            error = QString::fromLatin1(what);
        }
    }

    QVariant at(const QVariant& ref)
    {
        // Records a fault unless ref is a one-key CF$UID map inside $objects. It returns an
        // invalid QVariant both for UID 0 (nil) and for an index out of range, so callers go on
        // without indexing past objects_.
        const QVariantMap map = ref.toMap();
        check(map.size() == 1 && map.contains("CF$UID"), "a UID");
        const qsizetype index = map["CF$UID"].toLongLong();
        check(index >= 0 && index < objects_.size(), "UID in range");
        return index > 0 && index < objects_.size() ? objects_[index] : QVariant();
    }

    QJsonValue value(const QVariant& object)
    {
        // A bare string is a text payload, or a text field reached through a UID.
        if (object.typeId() == QMetaType::QString) {
            return object.toString();
        }
        const QVariantMap map = object.toMap();
        const QVariantMap cls = at(map["$class"]).toMap();
        if (cls["$classname"] == QStringLiteral("NSArray")) {
            check(cls["$classes"] == QVariantList({"NSArray", "NSObject"}), "NSArray chain");
            // The key list is sorted, so "$class" comes first, because '$' sorts before the
            // letters.
            check(map.keys() == QStringList({"$class", "NS.objects"}), "NSArray keys");
            QJsonArray list;
            for (const QVariant& ref : map["NS.objects"].toList()) {
                list.append(value(at(ref)));
            }
            return list;
        }
        check(cls["$classname"] == QStringLiteral("PBContent_Extension") &&
                  cls["$classes"] == QVariantList({"PBContent_Extension", "NSObject"}),
              "summary class");
        // Requires all five field keys, so the writer must keep a key even for an absent text,
        // pointing it at nil.
        check(map.keys() == QStringList({"$class", "app", "date", "desc", "marked", "uuid"}),
              "summary keys");
        auto text = [&](const char* key) {
            const QVariant v = at(map[key]);
            // A nil reference yields an invalid QVariant, which becomes JSON null and matches
            // json() for std::nullopt.
            return v.isValid() ? QJsonValue(v.toString()) : QJsonValue(QJsonValue::Null);
        };
        const QVariant date = at(map["date"]);
        const QVariant marked = at(map["marked"]);
        // The reader requires a UID-referenced real and boolean, which is stricter than the
        // integer and inline forms the decoder accepts.
        check(date.typeId() == QMetaType::Double, "date as a real");
        check(marked.typeId() == QMetaType::Bool, "marked as a boolean");
        return QJsonObject{{"uuid", text("uuid")},
                           {"date", date.toDouble()},
                           {"app", text("app")},
                           {"desc", text("desc")},
                           {"marked", marked.toBool()}};
    }

    QVariantMap top_;
    QVariantList objects_;
};

// A failed assert exits non-zero and writes its message to stderr, which readByPlistlib shows. On
// success the script prints the payload as JSON, in the same shape json() produces.
const char* const kPythonReader = R"(
import json, plistlib, sys
with open(sys.argv[1], 'rb') as f:
    p = plistlib.load(f)
assert set(p) == {'$archiver', '$version', '$top', '$objects'}, 'top-level keys'
assert p['$archiver'] == 'NSKeyedArchiver'
assert type(p['$version']) is int and p['$version'] == 100000
o = p['$objects']
assert o[0] == '$null'
def at(u):
    assert type(u) is plistlib.UID and u.data < len(o), 'UID'
    return None if u.data == 0 else o[u.data]
def value(v):
    if type(v) is str:
        return v
    c = at(v['$class'])
    if c['$classname'] == 'NSArray':
        assert c['$classes'] == ['NSArray', 'NSObject'] and set(v) == {'NS.objects', '$class'}
        return [value(at(u)) for u in v['NS.objects']]
    assert c == {'$classname': 'PBContent_Extension', '$classes': ['PBContent_Extension', 'NSObject']}
    assert set(v) == {'uuid', 'date', 'app', 'desc', 'marked', '$class'}
    s = {k: at(v[k]) for k in ('uuid', 'app', 'desc')}
    assert all(x is None or type(x) is str for x in s.values())
    s['date'] = at(v['date'])
    s['marked'] = at(v['marked'])
    assert type(s['date']) is float and type(s['marked']) is bool
    return s
print(json.dumps(value(at(p['$top']['root']))))
)";

QJsonValue parseJson(const QByteArray& text)
{
    // Wrapping the output in brackets lets a bare value, such as the string printed for a text
    // payload, parse as the first element of an array. The trailing newline from print stays
    // inside the brackets.
    return QJsonDocument::fromJson("[" + text + "]").array().at(0);
}

} // namespace

class TestSummaryArchive : public QObject {
    Q_OBJECT

private:
    static bool writeArchive(const QString& path, const ChannelPayload& payload)
    {
        QFile file(path);
        // Fails when the file cannot be opened or when encode gives nothing to write.
        return file.open(QIODevice::WriteOnly) && file.write(SummaryArchive::encode(payload)) > 0;
    }

    // Shared by three tests; as a private non-slot it is not run as a test of its own.
    void payloads_data()
    {
        QTest::addColumn<ChannelPayload>("payload");
        QTest::newRow("empty text") << ChannelPayload(QString());
        QTest::newRow("summary") << ChannelPayload(typical());
        // Absent and empty texts must stay distinct through every reader.
        QTest::newRow("summary without texts")
            << ChannelPayload(summary(std::nullopt, 0, std::nullopt, std::nullopt, false));
        QTest::newRow("summary with empty texts")
            << ChannelPayload(summary(QString(), -1.5, QString(), QString(), false));
        QTest::newRow("empty list") << ChannelPayload(SummaryList{});
        QTest::newRow("one in a list") << ChannelPayload(SummaryList{typical()});
        QTest::newRow("three in a list") << ChannelPayload(
            SummaryList{typical(), summary("B", 2, std::nullopt, "", false),
                        summary("C", 1e9, "org.kde.kate", "line\nbreak 😀", true)});
    }

private slots:
    void roundTrip_data() { payloads_data(); }
    void roundTrip()
    {
        QFETCH(ChannelPayload, payload);
        const QByteArray archive = SummaryArchive::encode(payload);
        // An empty archive means encoding was refused, so it is checked before decoding.
        QVERIFY(!archive.isEmpty());
        QVERIFY(same(SummaryArchive::decode(archive), payload));
    }

    void readByPlistlib_data() { payloads_data(); }
    void readByPlistlib()
    {
        QFETCH(ChannelPayload, payload);
        QTemporaryDir dir;
        const QString path = dir.filePath("payload.archive");
        QVERIFY(writeArchive(path, payload));

        QProcess python;
        // Needs python3 on PATH. waitForFinished returns false if the process fails to start or
        // runs longer than 60 seconds.
        python.start("python3", {"-c", kPythonReader, path});
        QVERIFY(python.waitForFinished(60000));
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
        QCOMPARE(parseJson(python.readAllStandardOutput()), json(payload));
    }

    void readByLibplist_data() { payloads_data(); }
    void readByLibplist()
    {
        QFETCH(ChannelPayload, payload);
        QTemporaryDir dir;
        const QString path = dir.filePath("payload.archive");
        QVERIFY(writeArchive(path, payload));

        QProcess plistutil;
        // With "-o -", plistutil writes the XML rendering of the binary file to standard output.
        plistutil.start("plistutil", {"-i", path, "-o", "-"});
        QVERIFY2(plistutil.waitForFinished(60000), "plistutil (libplist-utils) must be installed");
        QCOMPARE(plistutil.exitCode(), 0);
        QXmlStreamReader xml(plistutil.readAllStandardOutput());
        // The first start element is <plist>; the next is the root dict of the archive, which
        // readXmlValue consumes.
        QVERIFY(xml.readNextStartElement() && xml.name() == QLatin1String("plist"));
        QVERIFY(xml.readNextStartElement());
        XmlArchive archive(readXmlValue(xml).toMap());
        const QJsonValue decoded = archive.payload();
        // The layout error is checked before the comparison, so a fault is reported by the name of
        // its check.
        QVERIFY2(archive.error.isEmpty(), qPrintable(archive.error));
        QCOMPARE(decoded, json(payload));
    }

    void summaryLayout()
    {
        // Pins the writer's layout: $null, the summary, its five values in key order, then the
        // class record at UID 7, for eight objects in total.
        const auto plist = BinaryPlistReader::read(SummaryArchive::encode(typical()));
        QVERIFY(plist);
        const PlistValue::Array& objects = plist->value("$objects")->toArray();
        QCOMPARE(objects.size(), 8u);
        QStringList keys;
        for (const auto& entry : objects[1].toDictionary()) {
            keys.append(entry.first);
        }
        // The dictionary keeps the order in which the writer emitted its keys, unlike the sorted
        // QVariantMap in XmlArchive.
        QCOMPARE(keys, (QStringList{"uuid", "date", "app", "desc", "marked", "$class"}));
        QVERIFY(objects[2] == str("6F1C2A8E-93B4-4F0D-9C1E-2B7A5D3E8F10"));
        QVERIFY(objects[3] == PlistValue::real(1700000000.25));
        QVERIFY(objects[4] == str("org.gnome.TextEditor"));
        QVERIFY(objects[5] == str("grüße, world"));
        QVERIFY(objects[6] == PlistValue::boolean(true));
        QVERIFY(objects[7] == summaryClass());
        QVERIFY(*objects[1].value("$class") == uid(7));
    }

    void emptyTextLayout()
    {
        // A text payload is stored as the root string itself, with no class record.
        const auto plist = BinaryPlistReader::read(SummaryArchive::encode(QString()));
        QVERIFY(plist);
        QVERIFY(*plist->value("$objects") == PlistValue::array({str("$null"), str("")}));
    }

    void noneKeepsItsKey()
    {
        // An absent text keeps its key and points it at UID 0 instead of dropping it, since both
        // external readers demand the full key set.
        const auto plist = BinaryPlistReader::read(
            SummaryArchive::encode(summary("U", 0, std::nullopt, std::nullopt, false)));
        QVERIFY(plist);
        const PlistValue& object = plist->value("$objects")->toArray()[1];
        QVERIFY(*object.value("app") == uid(0));
        QVERIFY(*object.value("desc") == uid(0));
    }

    void listLayout()
    {
        // typical() is called twice, so the list holds two distinct summaries that share one class
        // record.
        const auto plist =
            BinaryPlistReader::read(SummaryArchive::encode(SummaryList{typical(), typical()}));
        QVERIFY(plist);
        const PlistValue::Array& objects = plist->value("$objects")->toArray();
        const PlistValue& list = objects[1];
        const PlistValue& refs = *list.value("NS.objects");
        QCOMPARE(refs.toArray().size(), 2u);
        QVERIFY(refs.toArray()[0] == uid(2));
        // The second summary's index is read from the references rather than assumed.
        const quint32 second = refs.toArray()[1].toUid().value;
        // The class record follows the first summary's fields and serves both.
        QVERIFY(objects[8] == summaryClass());
        QVERIFY(*objects[2].value("$class") == uid(8));
        QVERIFY(*objects[second].value("$class") == uid(8));
        const quint32 arrayClass = list.value("$class")->toUid().value;
        QVERIFY(objects[arrayClass] == classRecord("NSArray", {str("NSArray"), str("NSObject")}));
        // The NSArray class record is written after everything the list contains, so it is the
        // last object.
        QCOMPARE(arrayClass, static_cast<quint32>(objects.size() - 1));
    }

    void notANumberDateSurvives()
    {
        // NaN is a valid real in a plist, and the decoded date must still be NaN rather than being
        // refused or turned into 0.
        const OptionalPayload back = SummaryArchive::decode(
            SummaryArchive::encode(summary("U", std::nan(""), std::nullopt, std::nullopt, false)));
        QVERIFY(back);
        QVERIFY(std::isnan(std::get<SummaryPtr>(*back)->date));
    }

    void nullSummaryIsNotArchived()
    {
        // A null summary, whether alone or inside a list, makes encode return an empty archive.
        QVERIFY(SummaryArchive::encode(SummaryPtr()).isEmpty());
        QVERIFY(SummaryArchive::encode(SummaryList{typical(), nullptr}).isEmpty());
    }

    void alternateForms_data()
    {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<ChannelPayload>("expected");
        // Because summaryArchive places values right after the summary, UIDs 2 to 6 name the five
        // values in the order listed.
        const PlistValue::Dictionary all{{"uuid", uid(2)},
                                         {"date", uid(3)},
                                         {"app", uid(4)},
                                         {"desc", uid(5)},
                                         {"marked", uid(6)}};
        const PlistValue::Array values{str("U"), PlistValue::real(5), str("A"), str("D"),
                                       PlistValue::boolean(true)};
        QTest::newRow("as we write it")
            << summaryArchive(all, values) << ChannelPayload(summary("U", 5, "A", "D", true));
        QTest::newRow("keys in another order") << summaryArchive({{"marked", uid(6)},
                                                                  {"desc", uid(5)},
                                                                  {"app", uid(4)},
                                                                  {"uuid", uid(2)},
                                                                  {"date", uid(3)}},
                                                                 values)
                                               << ChannelPayload(summary("U", 5, "A", "D", true));
        // An integer date is accepted and read as a double.
        QTest::newRow("integer date")
            << summaryArchive(all, {str("U"), PlistValue::integer(1700000000), str("A"), str("D"),
                                    PlistValue::boolean(false)})
            << ChannelPayload(summary("U", 1700000000, "A", "D", false));
        // Dates and marks may sit inline in the summary dictionary, but texts may not; "uuid
        // inline" is refused below.
        QTest::newRow("inline numbers")
            << summaryArchive({{"uuid", uid(2)},
                               {"date", PlistValue::real(2.5)},
                               {"marked", PlistValue::boolean(true)}},
                              {str("U")})
            << ChannelPayload(summary("U", 2.5, std::nullopt, std::nullopt, true));
        // With no values, the summary class lands at UID 2; an inline integer 1 as the mark reads
        // as true.
        QTest::newRow("inline integer date, integer mark")
            << summaryArchive(
                   {{"date", PlistValue::integer(-3)}, {"marked", PlistValue::integer(1)}}, {})
            << ChannelPayload(summary(std::nullopt, -3, std::nullopt, std::nullopt, true));
        // Missing keys take defaults: null texts, date 0 and marked false.
        QTest::newRow("missing keys")
            << summaryArchive({}, {})
            << ChannelPayload(summary(std::nullopt, 0, std::nullopt, std::nullopt, false));
        QTest::newRow("nil values")
            << summaryArchive({{"uuid", uid(0)},
                               {"date", uid(0)},
                               {"app", uid(0)},
                               {"desc", uid(0)},
                               {"marked", uid(0)}},
                              {})
            << ChannelPayload(summary(std::nullopt, 0, std::nullopt, std::nullopt, false));
        // Unknown keys are ignored when they point at a string or hold a plain value. "foreign
        // object in an unknown key" is refused below.
        QTest::newRow("unknown keys ignored")
            << summaryArchive(
                   {{"uuid", uid(2)}, {"extra", uid(2)}, {"more", PlistValue::integer(1)}},
                   {str("U")})
            << ChannelPayload(summary("U", 0, std::nullopt, std::nullopt, false));
        // A class record is accepted on its name alone when $classes is missing.
        QTest::newRow("class record without chain")
            << summaryArchive({{"uuid", uid(2)}}, {str("U")},
                              PlistValue::dictionary({{"$classname", str("PBContent_Extension")}}))
            << ChannelPayload(summary("U", 0, std::nullopt, std::nullopt, false));
        // An NSMutableString object is read through its NS.string text. Here uuid and desc both
        // point at UID 2, its class is UID 3, and the summary class is UID 4.
        QTest::newRow("mutable string fields")
            << summaryArchive(
                   {{"uuid", uid(2)}, {"desc", uid(2)}},
                   {PlistValue::dictionary({{"NS.string", str("M")}, {"$class", uid(3)}}),
                    classRecord("NSMutableString",
                                {str("NSMutableString"), str("NSString"), str("NSObject")})})
            << ChannelPayload(summary("M", 0, std::nullopt, "M", false));
        // The root may also be a mutable string; an empty NS.string gives the empty text payload.
        QTest::newRow("mutable string root")
            << archiveOf({PlistValue::dictionary({{"NS.string", str("")}, {"$class", uid(2)}}),
                          classRecord("NSMutableString",
                                      {str("NSMutableString"), str("NSString"), str("NSObject")})})
            << ChannelPayload(QString());
        // NSMutableArray is accepted as a list. Both entries point at the same summary at UID 2,
        // so the list holds two equal summaries.
        QTest::newRow("mutable array")
            << archiveOf(
                   {PlistValue::dictionary(
                        {{"NS.objects", PlistValue::array({uid(2), uid(2)})}, {"$class", uid(4)}}),
                    PlistValue::dictionary({{"uuid", uid(3)}, {"$class", uid(5)}}), str("U"),
                    classRecord("NSMutableArray",
                                {str("NSMutableArray"), str("NSArray"), str("NSObject")}),
                    summaryClass()})
            << ChannelPayload(SummaryList{summary("U", 0, std::nullopt, std::nullopt, false),
                                          summary("U", 0, std::nullopt, std::nullopt, false)});
        QTest::newRow("plain string root (Foundation)")
            << fixture("mw-plainString.plist") << ChannelPayload(QStringLiteral("Some string!"));
    }

    void alternateForms()
    {
        QFETCH(QByteArray, archive);
        QFETCH(ChannelPayload, expected);
        const OptionalPayload decoded = SummaryArchive::decode(archive);
        QVERIFY(decoded);
        // Compact JSON text makes QCOMPARE print both payloads when they differ, and the array
        // wrapper allows a text payload at top level.
        QCOMPARE(QJsonDocument(QJsonArray{json(*decoded)}).toJson(QJsonDocument::Compact),
                 QJsonDocument(QJsonArray{json(expected)}).toJson(QJsonDocument::Compact));
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("archive");
        const QByteArray good = SummaryArchive::encode(SummaryList{typical(), typical()});
        // Checks that the untouched archive decodes, so the truncated row fails only because of
        // the missing byte.
        QVERIFY(SummaryArchive::decode(good));

        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("text") << QByteArray("insert");
        QTest::newRow("XML plist") << QByteArray(
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><string></string></plist>");
        QTest::newRow("truncated") << good.left(good.size() - 1);
        QTest::newRow("a plist that is no archive")
            << BinaryPlistWriter::write(PlistValue::array({str("$null")}));
        QTest::newRow("foreign class (Foundation)") << fixture("mw-note.plist");
        QTest::newRow("foreign class without chain (Foundation)")
            << fixture("kiler129-scalarTypes.bin.plist");
        QTest::newRow("foreign class with nil (Foundation)")
            << fixture("bpylist2-null_archive.plist");
        QTest::newRow("foreign classes (Foundation)")
            << fixture("scf-macOS-10.14-DateIntervalFormatter-ValuesSetWithoutTemplate.archive");
        // The class name must match exactly; a name that merely starts with it is refused.
        QTest::newRow("similar class name")
            << summaryArchive({}, {}, classRecord("PBContent_Extension2", {}));
        // An unknown key is refused when it points at an object of a class the decoder does not
        // know, here NSDate at UID 3.
        QTest::newRow("foreign object in an unknown key")
            << summaryArchive({{"extra", uid(2)}}, {PlistValue::dictionary({{"$class", uid(3)}}),
                                                    classRecord("NSDate", {})});
        QTest::newRow("uuid as a number")
            << summaryArchive({{"uuid", uid(2)}}, {PlistValue::integer(1)});
        // Texts must be reached through a UID; an inline string is refused even though inline
        // dates and marks are accepted.
        QTest::newRow("uuid inline") << summaryArchive({{"uuid", str("U")}}, {});
        QTest::newRow("uuid as data")
            << summaryArchive({{"uuid", uid(2)}}, {PlistValue::data("U")});
        // UID 1 is the summary itself, so desc would point at a summary instead of a text.
        QTest::newRow("desc as a summary") << summaryArchive({{"desc", uid(1)}}, {});
        QTest::newRow("date as text") << summaryArchive({{"date", uid(2)}}, {str("1")});
        QTest::newRow("date as a boolean")
            << summaryArchive({{"date", uid(2)}}, {PlistValue::boolean(true)});
        QTest::newRow("marked as text") << summaryArchive({{"marked", uid(2)}}, {str("yes")});
        // A real for marked is refused, although the integer 1 is accepted above.
        QTest::newRow("marked as a double")
            << summaryArchive({{"marked", PlistValue::real(1)}}, {});
        QTest::newRow("UID out of range") << summaryArchive({{"uuid", uid(40)}}, {});
        // Written without archiveOf so that $objects holds only "$null" and the root is nil.
        QTest::newRow("root nil") << BinaryPlistWriter::write(
            PlistValue::dictionary({{"$version", PlistValue::integer(100000)},
                                    {"$archiver", str("NSKeyedArchiver")},
                                    {"$top", PlistValue::dictionary({{"root", uid(0)}})},
                                    {"$objects", PlistValue::array({str("$null")})}}));
        QTest::newRow("root a number") << archiveOf({PlistValue::integer(3)});
        QTest::newRow("root data") << archiveOf({PlistValue::data("x")});
        // List entries must be summaries; a text, a nested list or the list itself is refused.
        QTest::newRow("list of texts")
            << archiveOf({PlistValue::dictionary(
                              {{"NS.objects", PlistValue::array({uid(2)})}, {"$class", uid(3)}}),
                          str(""), classRecord("NSArray", {})});
        QTest::newRow("list of lists") << archiveOf(
            {PlistValue::dictionary(
                 {{"NS.objects", PlistValue::array({uid(2)})}, {"$class", uid(3)}}),
             PlistValue::dictionary({{"NS.objects", PlistValue::array({})}, {"$class", uid(3)}}),
             classRecord("NSArray", {})});
        QTest::newRow("list containing itself")
            << archiveOf({PlistValue::dictionary(
                              {{"NS.objects", PlistValue::array({uid(1)})}, {"$class", uid(2)}}),
                          classRecord("NSArray", {})});
        QTest::newRow("summary containing itself") << summaryArchive({{"uuid", uid(1)}}, {});
        // Other collection classes are refused even when they are well formed.
        QTest::newRow("NSDictionary root")
            << archiveOf({PlistValue::dictionary({{"NS.keys", PlistValue::array({})},
                                                  {"NS.objects", PlistValue::array({})},
                                                  {"$class", uid(2)}}),
                          classRecord("NSDictionary", {})});
    }

    void refused()
    {
        QFETCH(QByteArray, archive);
        QVERIFY(!SummaryArchive::decode(archive));
    }

    // One object placed again and again counts each time: a small file cannot make a decode
    // build millions of entries.
    void sharedSummaryCountsEachTime()
    {
        // Decoding 1000 references gives 1000 entries that all hold the one decoded object.
        const OptionalPayload few = SummaryArchive::decode(sharedSummaryList(1000));
        QVERIFY(few && std::holds_alternative<SummaryList>(*few));
        const SummaryList& list = std::get<SummaryList>(*few);
        QCOMPARE(list.size(), 1000);
        QCOMPARE(list.first().get(), list.last().get()); // one summary, shared

        const QByteArray many = sharedSummaryList(qsizetype(BinaryPlistReader::kMaxElements));
        // The archive stays under the byte limit, so the refusal comes from the element count
        // alone.
        QVERIFY(many.size() < BinaryPlistReader::kMaxBytes);
        QVERIFY(!SummaryArchive::decode(many));
    }

    // A message names at most every record of the history; one list more is refused before a
    // summary is made, however small its file.
    void summariesAreBounded_data()
    {
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<bool>("decoded");
        QTest::newRow("at the bound") << SummaryArchive::kMaxSummaries << true;
        QTest::newRow("one more") << SummaryArchive::kMaxSummaries + 1 << false;
    }

    void summariesAreBounded()
    {
        QFETCH(qsizetype, count);
        QFETCH(bool, decoded);
        const QByteArray archive = sharedSummaryList(count);
        // The file is far below the byte limit, so at kMaxSummaries+1 it is the count alone that
        // causes refusal.
        QVERIFY(archive.size() < SummaryArchive::kMaxArchiveBytes / 100);
        const OptionalPayload back = SummaryArchive::decode(archive);
        QCOMPARE(bool(back), decoded);
        if (decoded) {
            QCOMPARE(std::get<SummaryList>(*back).size(), count);
        }
    }

    // The largest message of a history of 100,000 records, each with the longest text an
    // archive carries in two-byte units, fits what a reader takes. Past some 65,000 objects
    // every reference and offset takes four bytes, so the archive grows by the same for every
    // summary more: five times one of 20,000 is at least one of 100,000.
    void theLargestMessageOfALargeHistoryFits()
    {
        SummaryList list;
        for (int i = 0; i < 20000; ++i) {
            // Each summary gets a distinct uppercase UUID, a maximal desc of é (a non-ASCII
            // letter, so two-byte units) and an alternating mark.
            list.append(summary(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                                1700000000.25 + i, "org.gnome.TextEditor",
                                QString(SummaryArchive::kMaxDescLength, u'\u00E9'), i % 2 == 0));
        }
        const QByteArray archive = SummaryArchive::encode(list);
        QVERIFY(SummaryArchive::fitsReader(list, archive));
        // Scaling by five brings 20,000 summaries up to 100,000; on failure the message shows the
        // actual size.
        QVERIFY2(5 * archive.size() <= SummaryArchive::kMaxArchiveBytes,
                 qPrintable(QString::number(archive.size())));
        // 100,000 summaries must also fit within kMaxSummaries.
        QVERIFY(5 * list.size() <= SummaryArchive::kMaxSummaries);
    }

    // However large the copied text, what crosses the channel stays a row's worth.
    void descIsBoundedWhenEncoded_data()
    {
        QTest::addColumn<QString>("desc");
        QTest::addColumn<QString>("expected");
        const qsizetype max = SummaryArchive::kMaxDescLength;
        const QString exact(max, u'a');
        QTest::newRow("at the bound") << exact << exact;
        QTest::newRow("12 MB") << QString(12 * 1024 * 1024, u'x') << QString(max, u'x');
        const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80"); // one emoji, two units
        // The pair would straddle the bound, so both of its units are dropped instead of splitting
        // it, which leaves max-1 units.
        QTest::newRow("pair across the bound")
            << QString(max - 1, u'b') + pair + "tail" << QString(max - 1, u'b');
        // Here the pair ends exactly at the bound: max-2 plus 2 is max units, so it is kept whole.
        QTest::newRow("pair before the bound")
            << QString(max - 2, u'c') + pair + "tail" << QString(max - 2, u'c') + pair;
    }

    void descIsBoundedWhenEncoded()
    {
        QFETCH(QString, desc);
        QFETCH(QString, expected);
        // The desc is limited at encode time, and the decode shows what actually crossed the
        // channel.
        const QByteArray one = SummaryArchive::encode(summary("U", 1, std::nullopt, desc, false));
        const OptionalPayload back = SummaryArchive::decode(one);
        QVERIFY(back && std::holds_alternative<SummaryPtr>(*back));
        QCOMPARE(std::get<SummaryPtr>(*back)->desc, std::optional<QString>(expected));

        // The recent list of 20 such summaries is far from what a reader takes.
        SummaryList recent;
        for (int i = 0; i < 20; ++i) {
            recent.append(summary(QString::number(i), i, "org.example.Editor", desc, false));
        }
        const QByteArray archive = SummaryArchive::encode(recent);
        // Twenty summaries, each with a maximal desc, must stay under a hundredth of the reader's
        // byte limit.
        QVERIFY(archive.size() < BinaryPlistReader::kMaxBytes / 100);
        QVERIFY(SummaryArchive::decode(archive));
    }

    void everyTruncationRefused()
    {
        const QByteArray archive = SummaryArchive::encode(SummaryList{typical(), typical()});
        // Every proper prefix, including the empty one, must be refused.
        for (qsizetype n = 0; n < archive.size(); ++n) {
            QVERIFY2(!SummaryArchive::decode(archive.left(n)), qPrintable(QString::number(n)));
        }
    }

    // A changed byte may still decode (a changed letter in a text), but never crashes, and what
    // decodes archives again.
    void everyChangedByteIsSafe()
    {
        const QByteArray archive = SummaryArchive::encode(SummaryList{typical(), typical()});
        for (qsizetype at = 0; at < archive.size(); ++at) {
            // Each position of the two-summary archive is set in turn to six byte values covering
            // zero, small values, the ASCII edge and the top bit.
            for (int value : {0x00, 0x01, 0x08, 0x7F, 0x80, 0xFF}) {
                QByteArray changed = archive;
                changed[at] = static_cast<char>(value);
                if (const OptionalPayload decoded = SummaryArchive::decode(changed)) {
                    QVERIFY(
                        same(SummaryArchive::decode(SummaryArchive::encode(*decoded)), *decoded));
                }
            }
        }
    }
};

QUILLBOX_TEST_GUILESS_MAIN(TestSummaryArchive)
#include "tst_summaryarchive.moc"
