/*
 * Turns a keyed archive into an ArchiveValue tree. unarchive checks the top-level keys, then a
 * Decoder walks the "$objects" list starting from the root UID. reference resolves a UID, decode
 * dispatches on the entry's plist type, and decodeInstance reads the class through classOf; it
 * then builds an array, a string or a generic object, whose UID fields recurse back into
 * reference. The decoder keeps per-archive state: the indices on the current path, a memo of
 * decoded objects, a cache of class records and a step counter. Every error is thrown as a Failure
 * and becomes nullopt plus a reason at the public entry point.
 */
#include "archive/KeyedUnarchiver.h"

#include "archive/BinaryPlistReader.h"

#include <unordered_map>

namespace {

// Bounds the work on archives whose entries share one large dictionary or list.
constexpr quint64 kMaxSteps = quint64(1) << 25;

// Carries a static reason text up from any depth of the decoder to unarchive, which copies it into
// the caller's error string.
struct Failure {
    const char* reason;
};

// Lives for one call of unarchive and holds references to that call's "$objects" and options, so
// it must not outlive them.
class Decoder {
public:
    Decoder(const PlistValue::Array& objects, const KeyedUnarchiver::Options& options)
        : objects_(objects), options_(options), onPath_(objects.size(), false)
    {
    }

    // UID 0 is the archive's nil and yields an empty value before any other check. Range, depth
    // and cycle are checked before the memo, so a shared object reached again too deep still
    // fails. Example: the root is read at depth 1 and each hop adds 1, so a chain of 64 nested
    // references decodes and the 65th throws.
    ArchiveValue reference(const PlistValue& uid, int depth)
    {
        if (!uid.is(PlistValue::Type::Uid)) {
            throw Failure{"object reference is not a UID"};
        }
        const quint32 index = uid.toUid().value;
        if (index == 0) {
            return {};
        }
        if (index >= objects_.size()) {
            throw Failure{"UID out of range"};
        }
        if (depth > KeyedUnarchiver::kMaxDepth) {
            throw Failure{"object graph too deep"};
        }
        // A marked index is an ancestor of the current entry, so reaching it again would recurse
        // without end; the mark is set just before decoding and cleared after.
        if (onPath_[index]) {
            throw Failure{"cycle"};
        }
        if (const auto known = memo_.find(index); known != memo_.end()) {
            return known->second;
        }
        onPath_[index] = true;
        ArchiveValue value = decode(objects_[index], depth);
        onPath_[index] = false;
        // Stored only once decoding has finished, so the memo never holds a value still being
        // built.
        memo_.emplace(index, value);
        return value;
    }

private:
    // One budget for the whole archive. Each dictionary entry, array element and class-chain name
    // costs one step, and an array element is charged even when its target comes from the memo. A
    // list naming one large shared object many times is therefore still bounded at 2^25 steps.
    void step(quint64 count = 1)
    {
        steps_ += count;
        if (steps_ > kMaxSteps) {
            throw Failure{"archive too complex"};
        }
    }

    // An entry of "$objects" that is a UID or a plain array is refused. A bare string becomes a
    // string value, and a dictionary is decoded as an instance.
    ArchiveValue decode(const PlistValue& entry, int depth)
    {
        switch (entry.type()) {
        case PlistValue::Type::String:
            return ArchiveValue::string(entry.toString());
        case PlistValue::Type::Boolean:
        case PlistValue::Type::Integer:
        case PlistValue::Type::Real:
        case PlistValue::Type::Data:
            return scalar(entry);
        case PlistValue::Type::Dictionary:
            return decodeInstance(entry, depth);
        case PlistValue::Type::Uid:
        case PlistValue::Type::Array:
            break;
        }
        throw Failure{"entry of \"$objects\" is not an object"};
    }

    // Shared by decode and field; any type other than the four scalars throws.
    static ArchiveValue scalar(const PlistValue& value)
    {
        switch (value.type()) {
        case PlistValue::Type::Boolean:
            return ArchiveValue::boolean(value.toBool());
        case PlistValue::Type::Integer:
            return ArchiveValue::integer(value.toInteger());
        case PlistValue::Type::Real:
            return ArchiveValue::real(value.toReal());
        case PlistValue::Type::Data:
            return ArchiveValue::data(value.toData());
        default:
            throw Failure{"not a scalar"};
        }
    }

    struct ClassRecord {
        QString name;
        QStringList classes;
    };

    // Refuses UID 0, out-of-range UIDs and the instance's own index as its class. Records are
    // cached by index, so a chain is walked and charged to the budget once per class, however many
    // instances use it. Only allowed classes reach the cache; a refused class throws each time it
    // is named.
    ClassRecord classOf(const PlistValue& instance, quint32 self)
    {
        const PlistValue* ref = instance.value(QStringLiteral("$class"));
        if (!ref || !ref->is(PlistValue::Type::Uid)) {
            throw Failure{"object without a class"};
        }
        const quint32 index = ref->toUid().value;
        if (index == 0 || index >= objects_.size() || index == self) {
            throw Failure{"class UID out of range"};
        }
        if (const auto known = classes_.find(index); known != classes_.end()) {
            return known->second;
        }
        const PlistValue& record = objects_[index];
        const PlistValue* name = record.value(QStringLiteral("$classname"));
        if (!name || !name->is(PlistValue::Type::String) || name->toString().isEmpty()) {
            throw Failure{"class record without a name"};
        }
        ClassRecord result{name->toString(), {}};
        if (const PlistValue* chain = record.value(QStringLiteral("$classes"))) {
            if (!chain->is(PlistValue::Type::Array)) {
                throw Failure{"class chain is not an array"};
            }
            step(chain->toArray().size());
            for (const PlistValue& c : chain->toArray()) {
                if (!c.is(PlistValue::Type::String)) {
                    throw Failure{"class chain holds a non-string"};
                }
                result.classes.append(c.toString());
            }
        }
        // The allow-list is matched on the class name only, not on the names in the chain.
        if (options_.allowedClasses && !options_.allowedClasses->contains(result.name)) {
            throw Failure{"class not allowed"};
        }
        classes_.emplace(index, result);
        return result;
    }

    ArchiveValue decodeInstance(const PlistValue& instance, int depth)
    {
        step(instance.toDictionary().size());
        // A dictionary carrying "$classname" is a class record. Decoding one as an object, for
        // example when the root UID points at it, is refused.
        if (instance.value(QStringLiteral("$classname"))) {
            throw Failure{"class record used as an object"};
        }
        // decode is only ever handed objects_[index] by reference, so this pointer difference is
        // the instance's own index, which classOf needs to refuse self-classing.
        const auto self = static_cast<quint32>(&instance - objects_.data());
        const ClassRecord cls = classOf(instance, self);

        if (cls.name == QLatin1String("NSArray") || cls.name == QLatin1String("NSMutableArray")) {
            const PlistValue* refs = instance.value(QStringLiteral("NS.objects"));
            if (!refs || !refs->is(PlistValue::Type::Array)) {
                throw Failure{"array without \"NS.objects\""};
            }
            step(refs->toArray().size());
            ArchiveValue::Array elements;
            elements.reserve(refs->toArray().size());
            for (const PlistValue& ref : refs->toArray()) {
                // Elements sit one level deeper than the array. A UID 0 element decodes to nil and
                // is refused below.
                ArchiveValue element = reference(ref, depth + 1);
                if (element.is(ArchiveValue::Kind::Nil)) {
                    throw Failure{"nil in an array"};
                }
                elements.push_back(std::move(element));
            }
            // The mutable flag is true only for the mutable class name; strings below follow the
            // same rule.
            return ArchiveValue::array(std::move(elements),
                                       cls.name == QLatin1String("NSMutableArray"));
        }
        if (cls.name == QLatin1String("NSString") || cls.name == QLatin1String("NSMutableString")) {
            const PlistValue* text = instance.value(QStringLiteral("NS.string"));
            if (!text || !text->is(PlistValue::Type::String)) {
                throw Failure{"string without \"NS.string\""};
            }
            return ArchiveValue::string(text->toString(),
                                        cls.name == QLatin1String("NSMutableString"));
        }

        // Any other class keeps its fields in the dictionary's key order, leaving out "$class".
        auto object = std::make_shared<ArchiveObject>();
        object->className = cls.name;
        object->classes = cls.classes;
        for (const auto& [key, value] : instance.toDictionary()) {
            if (key == QLatin1String("$class")) {
                continue;
            }
            object->fields.push_back(field(key, value, depth));
        }
        return ArchiveValue::object(std::move(object));
    }

    // A field reached by UID recurses one level deeper and carries false as its third member;
    // inline scalars and strings carry true. Inline arrays and dictionaries throw.
    ArchiveField field(const QString& key, const PlistValue& value, int depth)
    {
        switch (value.type()) {
        case PlistValue::Type::Uid:
            return {key, reference(value, depth + 1), false};
        case PlistValue::Type::Boolean:
        case PlistValue::Type::Integer:
        case PlistValue::Type::Real:
        case PlistValue::Type::Data:
            return {key, scalar(value), true};
        case PlistValue::Type::String:
            return {key, ArchiveValue::string(value.toString()), true};
        case PlistValue::Type::Array:
        case PlistValue::Type::Dictionary:
            break;
        }
        throw Failure{"unsupported inline value"};
    }

    const PlistValue::Array& objects_;
    const KeyedUnarchiver::Options& options_;
    std::vector<bool> onPath_;
    std::unordered_map<quint32, ArchiveValue> memo_;
    std::unordered_map<quint32, ClassRecord> classes_;
    quint64 steps_ = 0;
};

} // namespace

// On a parse failure this returns nullopt and leaves error to whatever the reader wrote.
std::optional<ArchiveValue> KeyedUnarchiver::unarchive(const QByteArray& bytes,
                                                       const Options& options, QString* error)
{
    const auto plist = BinaryPlistReader::read(bytes, options.limits, error);
    if (!plist) {
        return std::nullopt;
    }
    return unarchive(*plist, options, error);
}

std::optional<ArchiveValue> KeyedUnarchiver::unarchive(const PlistValue& archive,
                                                       const Options& options, QString* error)
{
    try {
        const PlistValue* archiver = archive.value(QStringLiteral("$archiver"));
        // toString gives an empty string for a non-string value, so a "$archiver" of another type
        // also fails this test.
        if (!archiver || archiver->toString() != QLatin1String("NSKeyedArchiver")) {
            throw Failure{"not an NSKeyedArchiver archive"};
        }
        const PlistValue* version = archive.value(QStringLiteral("$version"));
        if (!version || !version->is(PlistValue::Type::Integer) || version->toInteger() != 100000) {
            throw Failure{"unsupported archive version"};
        }
        const PlistValue* objects = archive.value(QStringLiteral("$objects"));
        // Index 0 must be the "$null" string. reference answers UID 0 as nil, so that entry is
        // never decoded.
        if (!objects || !objects->is(PlistValue::Type::Array) || objects->toArray().empty() ||
            objects->toArray().front().toString() != QLatin1String("$null")) {
            throw Failure{"\"$objects\" does not start with \"$null\""};
        }
        const PlistValue* top = archive.value(QStringLiteral("$top"));
        // If "$top" is not a dictionary, value gives null, and the archive fails as having no
        // root.
        const PlistValue* root = top ? top->value(QStringLiteral("root")) : nullptr;
        if (!root) {
            throw Failure{"no root object"};
        }
        Decoder decoder(objects->toArray(), options);
        return decoder.reference(*root, 1);
    } catch (const Failure& failure) {
        // error is optional; the reason is a Latin-1 literal.
        if (error) {
            *error = QString::fromLatin1(failure.reason);
        }
        return std::nullopt;
    }
}
