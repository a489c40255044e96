/*
 * Converts channel payloads to and from keyed archives. Encoding builds an ArchiveValue tree and
 * hands it to KeyedArchiver; the tree is a string, one summary object, or an array of them.
 * Decoding first parses a binary plist under size and element limits. It then unarchives the
 * plist, accepting only the allowed classes, and maps the root back to a payload. Helpers at any
 * depth throw Refused, and the public entry points turn that into an empty archive or no payload.
 */
#include "channel/SummaryArchive.h"

#include "archive/BinaryPlistReader.h"
#include "archive/KeyedArchiver.h"
#include "archive/KeyedUnarchiver.h"

#include <map>

namespace {

// Thrown at the first value that cannot be encoded or decoded. encode and payloadOf catch it, so a
// partly built archive or payload is never returned.
struct Refused {};

ArchiveValue text(const std::optional<QString>& value)
{
    // No text becomes the default ArchiveValue, which the archive carries as nil.
    return value ? ArchiveValue::string(*value) : ArchiveValue();
}

// The row's text, cut to the bound, never inside a surrogate pair.
std::optional<QString> boundedDesc(const std::optional<QString>& desc)
{
    if (!desc || desc->size() <= SummaryArchive::kMaxDescLength) {
        return desc;
    }
    qsizetype length = SummaryArchive::kMaxDescLength;
    // With a bound of 512, a high surrogate at index 511 would lose its low half at index 512, so
    // only 511 units are kept.
    if (desc->at(length - 1).isHighSurrogate()) {
        --length;
    }
    return desc->left(length);
}

ArchiveValue summaryObject(const SummaryPtr& summary)
{
    if (!summary) {
        // One null summary, even inside a list, refuses the whole encode, so encode returns an
        // empty array.
        throw Refused{};
    }
    auto object = std::make_shared<ArchiveObject>();
    object->className = QLatin1String(SummaryArchive::kClassName);
    // The class chain is recorded with the object, ending in NSObject.
    object->classes = {QLatin1String(SummaryArchive::kClassName), QStringLiteral("NSObject")};
    object->fields = {
        {QStringLiteral("uuid"), text(summary->uuid)},
        {QStringLiteral("date"), ArchiveValue::real(summary->date)},
        {QStringLiteral("app"), text(summary->app)},
        {QStringLiteral("desc"), text(boundedDesc(summary->desc))},
        {QStringLiteral("marked"), ArchiveValue::boolean(summary->marked)},
    };
    return ArchiveValue::object(std::move(object));
}

// A text field: a string object, or nil / missing for none.
std::optional<QString> textField(const ArchiveObject& object, const char* key)
{
    const ArchiveField* field = object.field(QLatin1String(key));
    if (!field || field->value.is(ArchiveValue::Kind::Nil)) {
        return std::nullopt;
    }
    // Only a string object is accepted for text. An inline value or any other kind fails the whole
    // decode rather than just this field.
    if (field->inlined || !field->value.is(ArchiveValue::Kind::String)) {
        throw Refused{};
    }
    return field->value.toString();
}

// "date" reads through the number's double value: a double or an integer, object or inline.
double dateField(const ArchiveObject& object)
{
    const ArchiveField* field = object.field(QStringLiteral("date"));
    if (!field || field->value.is(ArchiveValue::Kind::Nil)) {
        // A missing or nil date reads as 0, and so does a missing marked flag as false below.
        return 0;
    }
    if (field->value.is(ArchiveValue::Kind::Real)) {
        return field->value.toReal();
    }
    if (field->value.is(ArchiveValue::Kind::Integer)) {
        return static_cast<double>(field->value.toInteger());
    }
    throw Refused{};
}

// "marked" reads through the number's boolean value: a boolean or an integer.
bool markedField(const ArchiveObject& object)
{
    const ArchiveField* field = object.field(QStringLiteral("marked"));
    if (!field || field->value.is(ArchiveValue::Kind::Nil)) {
        return false;
    }
    if (field->value.is(ArchiveValue::Kind::Boolean)) {
        return field->value.toBool();
    }
    if (field->value.is(ArchiveValue::Kind::Integer)) {
        // Any non-zero integer counts as marked, so 2 reads as true.
        return field->value.toInteger() != 0;
    }
    throw Refused{};
}

// One archived object is one summary, however often the archive refers to it.
using Decoded = std::map<const ArchiveObject*, SummaryPtr>;

SummaryPtr summaryFrom(const ArchiveValue& value, Decoded& decoded)
{
    const auto object = value.toObject();
    if (!object || object->className != QLatin1String(SummaryArchive::kClassName)) {
        throw Refused{};
    }
    // The same archived object referenced from two array positions yields one shared summary. Work
    // and memory therefore follow distinct objects, not references.
    if (const auto known = decoded.find(object.get()); known != decoded.end()) {
        return known->second;
    }
    auto summary = std::make_shared<PBContent_Extension>();
    summary->uuid = textField(*object, "uuid");
    summary->date = dateField(*object);
    summary->app = textField(*object, "app");
    summary->desc = textField(*object, "desc");
    summary->marked = markedField(*object);
    // The summary is recorded only after all its fields are read. If a field throws, the whole
    // decode is abandoned anyway.
    decoded.emplace(object.get(), summary);
    return summary;
}

} // namespace

QByteArray SummaryArchive::encode(const ChannelPayload& payload)
{
    try {
        ArchiveValue root;
        if (const auto* empty = std::get_if<QString>(&payload)) {
            root = ArchiveValue::string(*empty);
        } else if (const auto* one = std::get_if<SummaryPtr>(&payload)) {
            root = summaryObject(*one);
        } else {
            // The remaining alternative of the payload is the list of summaries.
            ArchiveValue::Array elements;
            for (const SummaryPtr& summary : std::get<SummaryList>(payload)) {
                elements.push_back(summaryObject(summary));
            }
            root = ArchiveValue::array(std::move(elements));
        }
        return KeyedArchiver::archivedData(root);
    } catch (const Refused&) {
        return {};
    }
}

namespace {

KeyedUnarchiver::Options decodeOptions()
{
    KeyedUnarchiver::Options options;
    options.allowedClasses = QSet<QString>{
        QLatin1String(SummaryArchive::kClassName), QStringLiteral("NSArray"),
        QStringLiteral("NSMutableArray"),          QStringLiteral("NSString"),
        QStringLiteral("NSMutableString"),
    };
    // With kMaxSummaries at 131072, these come to 167,772,160 bytes and 2,097,152 elements,
    // applied both to plist parsing and to unarchiving.
    options.limits.maxBytes = SummaryArchive::kMaxArchiveBytes;
    options.limits.maxElements = SummaryArchive::kMaxArchiveElements;
    return options;
}

// Declared ahead so that both decode overloads can call it; it is defined after them.
OptionalPayload payloadOf(const PlistValue& plist, const KeyedUnarchiver::Options& options);

} // namespace

OptionalPayload SummaryArchive::decode(const QByteArray& bytes)
{
    const KeyedUnarchiver::Options options = decodeOptions();
    const auto plist = BinaryPlistReader::read(bytes, options.limits);
    return plist ? payloadOf(*plist, options) : std::nullopt;
}

OptionalPayload SummaryArchive::decode(QByteArray&& bytes)
{
    const KeyedUnarchiver::Options options = decodeOptions();
    const auto plist = BinaryPlistReader::read(bytes, options.limits);
    bytes = QByteArray(); // the parsed values hold copies
    return plist ? payloadOf(*plist, options) : std::nullopt;
}

namespace {

OptionalPayload payloadOf(const PlistValue& plist, const KeyedUnarchiver::Options& options)
{
    using Kind = ArchiveValue::Kind;
    // Unarchiving fails, giving no payload, when a class outside the allowed set appears or a
    // limit is passed.
    const auto root = KeyedUnarchiver::unarchive(plist, options);
    if (!root) {
        return std::nullopt;
    }
    try {
        // One map per decode, so sharing never reaches across messages.
        Decoded decoded;
        switch (root->kind()) {
        case Kind::String:
            return ChannelPayload(root->toString());
        case Kind::Object:
            return ChannelPayload(summaryFrom(*root, decoded));
        case Kind::Array: {
            // An array of 131073 elements is refused before any summary is built, and only then is
            // the list's memory reserved.
            if (qsizetype(root->toArray().size()) > SummaryArchive::kMaxSummaries) {
                return std::nullopt;
            }
            SummaryList list;
            list.reserve(qsizetype(root->toArray().size()));
            for (const ArchiveValue& element : root->toArray()) {
                list.append(summaryFrom(element, decoded));
            }
            return ChannelPayload(std::move(list));
        }
        default:
            // A number, boolean or other root kind is no channel payload.
            return std::nullopt;
        }
    } catch (const Refused&) {
        return std::nullopt;
    }
}

} // namespace

bool SummaryArchive::fitsReader(const ChannelPayload& payload, const QByteArray& archive)
{
    const auto* list = std::get_if<SummaryList>(&payload);
    // A single summary or the empty text is checked by archive size only. A list of 131073
    // summaries fails even when its archive is small.
    return archive.size() <= kMaxArchiveBytes && (!list || list->size() <= kMaxSummaries);
}
