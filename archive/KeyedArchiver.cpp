/*
 * Converts an ArchiveValue tree into an NSKeyedArchiver property list. Encoder appends each
 * archived object to objects_, where its index is its UID, starting with "$null" at UID 0 so that
 * nil encodes as 0. Containers and objects reserve their slot before encoding their contents, so a
 * parent's UID comes before its children's. Equal numbers, equal class records and repeated uses
 * of one object pointer share a UID. A value that cannot be archived throws Refused, which
 * archive() turns into an empty optional.
 */
#include "archive/KeyedArchiver.h"

#include "archive/BinaryPlistWriter.h"

#include <QHash>

#include <bit>
#include <map>
#include <set>

namespace {

struct Refused {};

class Encoder {
public:
    Encoder() { objects_.push_back(PlistValue::string(QStringLiteral("$null"))); }

    quint32 encode(const ArchiveValue& value)
    {
        switch (value.kind()) {
        case ArchiveValue::Kind::Nil:
            // Nil needs no object of its own: UID 0 is the "$null" string pushed by the
            // constructor.
            return 0;
        case ArchiveValue::Kind::String:
            if (!value.isMutable()) {
                // Immutable strings are appended each time they occur, not shared.
                return append(PlistValue::string(value.toString()));
            }
            return encodeMutableString(value.toString());
        case ArchiveValue::Kind::Boolean:
        case ArchiveValue::Kind::Integer:
        case ArchiveValue::Kind::Real:
            return encodeNumber(value);
        case ArchiveValue::Kind::Data:
            return append(PlistValue::data(value.toData()));
        case ArchiveValue::Kind::Array:
            return encodeArray(value);
        case ArchiveValue::Kind::Object:
            return encodeObject(value.toObject());
        }
        // Reached only for a kind value outside the listed cases.
        throw Refused{};
    }

    PlistValue top(quint32 root) const
    {
        // "$top" names the root by UID, and "$objects" is the flat list that every UID indexes.
        return PlistValue::dictionary({
            {QStringLiteral("$version"), PlistValue::integer(100000)},
            {QStringLiteral("$archiver"), PlistValue::string(QStringLiteral("NSKeyedArchiver"))},
            {QStringLiteral("$top"),
             PlistValue::dictionary({{QStringLiteral("root"), PlistValue::uid(root)}})},
            {QStringLiteral("$objects"), PlistValue::array(objects_)},
        });
    }

private:
    quint32 append(PlistValue entry)
    {
        objects_.push_back(std::move(entry));
        return static_cast<quint32>(objects_.size() - 1);
    }

    // A null placeholder that the caller overwrites once the contents, which take later UIDs, are
    // encoded.
    quint32 reserve() { return append(PlistValue()); }

    // Numbers of equal value are one object, as Foundation's shared number instances are.
    quint32 encodeNumber(const ArchiveValue& value)
    {
        // The key is the kind plus a 64-bit payload. Reals are compared by bit pattern, so 0.0 and
        // -0.0 are separate objects, and integer 1 and true differ by kind.
        const std::pair<int, quint64> key{
            static_cast<int>(value.kind()),
            value.is(ArchiveValue::Kind::Real)      ? std::bit_cast<quint64>(value.toReal())
            : value.is(ArchiveValue::Kind::Integer) ? static_cast<quint64>(value.toInteger())
                                                    : quint64(value.toBool())};
        if (const auto known = numbers_.find(key); known != numbers_.end()) {
            return known->second;
        }
        const quint32 uid = append(scalar(value));
        numbers_.emplace(key, uid);
        return uid;
    }

    static PlistValue scalar(const ArchiveValue& value)
    {
        switch (value.kind()) {
        case ArchiveValue::Kind::Boolean:
            return PlistValue::boolean(value.toBool());
        case ArchiveValue::Kind::Integer:
            return PlistValue::integer(value.toInteger());
        case ArchiveValue::Kind::Real:
            return PlistValue::real(value.toReal());
        case ArchiveValue::Kind::Data:
            return PlistValue::data(value.toData());
        case ArchiveValue::Kind::String:
            return PlistValue::string(value.toString());
        default:
            // Arrays, objects and nil cannot be written inline, so an inlined field of those kinds
            // refuses the whole archive.
            throw Refused{};
        }
    }

    quint32 encodeMutableString(const QString& text)
    {
        const quint32 uid = reserve();
        // The class record is appended after the reserved slot: for a mutable string at the root,
        // the string takes UID 1 and its class record takes UID 2.
        const quint32 cls = classRecord(QStringLiteral("NSMutableString"),
                                        {QStringLiteral("NSMutableString"),
                                         QStringLiteral("NSString"), QStringLiteral("NSObject")});
        objects_[uid] = PlistValue::dictionary({
            {QStringLiteral("NS.string"), PlistValue::string(text)},
            {QStringLiteral("$class"), PlistValue::uid(cls)},
        });
        return uid;
    }

    quint32 encodeArray(const ArchiveValue& value)
    {
        const quint32 uid = reserve();
        PlistValue::Array refs;
        for (const ArchiveValue& element : value.toArray()) {
            if (element.is(ArchiveValue::Kind::Nil)) {
                throw Refused{}; // an NSArray holds no nil
            }
            // Elements are encoded before the class record, so their UIDs fall between the array's
            // UID and its class record's UID.
            refs.push_back(PlistValue::uid(encode(element)));
        }
        const quint32 cls =
            value.isMutable()
                ? classRecord(QStringLiteral("NSMutableArray"),
                              {QStringLiteral("NSMutableArray"), QStringLiteral("NSArray"),
                               QStringLiteral("NSObject")})
                : classRecord(QStringLiteral("NSArray"),
                              {QStringLiteral("NSArray"), QStringLiteral("NSObject")});
        objects_[uid] = PlistValue::dictionary({
            {QStringLiteral("NS.objects"), PlistValue::array(std::move(refs))},
            {QStringLiteral("$class"), PlistValue::uid(cls)},
        });
        return uid;
    }

    quint32 encodeObject(const std::shared_ptr<const ArchiveObject>& object)
    {
        // A null object, or one without a class name, refuses the archive.
        if (!object || object->className.isEmpty()) {
            throw Refused{};
        }
        // Objects are identified by pointer: the same ArchiveObject met again reuses its UID,
        // while an equal but separate one is archived twice.
        if (const auto known = identities_.find(object.get()); known != identities_.end()) {
            // If the object is still on the path, it is being encoded and reaches itself through a
            // field; otherwise a repeat is ordinary sharing.
            if (onPath_.contains(object.get())) {
                throw Refused{}; // reached through itself
            }
            return known->second;
        }
        const quint32 uid = reserve();
        identities_.emplace(object.get(), uid);
        onPath_.insert(object.get());
        PlistValue::Dictionary entries;
        for (const ArchiveField& field : object->fields) {
            // Keys must be non-empty and must not start with '$', so no key collides with
            // "$class".
            if (field.key.isEmpty() || field.key.startsWith(QLatin1Char('$'))) {
                throw Refused{};
            }
            entries.emplace_back(field.key, field.inlined ? scalar(field.value)
                                                          : PlistValue::uid(encode(field.value)));
        }
        // "$class" comes last, after the fields in their encoding order, and its record is created
        // after the objects of every field.
        entries.emplace_back(QStringLiteral("$class"),
                             PlistValue::uid(classRecord(object->className, object->classes)));
        // Removed before the slot is filled, so a later reference from a sibling counts as
        // sharing.
        onPath_.erase(object.get());
        objects_[uid] = PlistValue::dictionary(std::move(entries));
        return uid;
    }

    quint32 classRecord(const QString& name, const QStringList& classes)
    {
        // The name and chain joined by newlines form the key, so the same name with a different
        // chain gets a separate record.
        const QString key = name + QLatin1Char('\n') + classes.join(QLatin1Char('\n'));
        if (const auto known = classes_.constFind(key); known != classes_.constEnd()) {
            return known.value();
        }
        PlistValue::Dictionary entries{{QStringLiteral("$classname"), PlistValue::string(name)}};
        // An empty chain gives a record holding only "$classname".
        if (!classes.isEmpty()) {
            PlistValue::Array chain;
            for (const QString& c : classes) {
                chain.push_back(PlistValue::string(c));
            }
            entries.emplace_back(QStringLiteral("$classes"), PlistValue::array(std::move(chain)));
        }
        const quint32 uid = append(PlistValue::dictionary(std::move(entries)));
        classes_.insert(key, uid);
        return uid;
    }

    PlistValue::Array objects_;
    std::map<std::pair<int, quint64>, quint32> numbers_;
    std::map<const ArchiveObject*, quint32> identities_;
    std::set<const ArchiveObject*> onPath_;
    QHash<QString, quint32> classes_;
};

} // namespace

std::optional<PlistValue> KeyedArchiver::archive(const ArchiveValue& root)
{
    try {
        Encoder encoder;
        const quint32 uid = encoder.encode(root);
        return encoder.top(uid);
    } catch (const Refused&) {
        return std::nullopt;
    }
}

QByteArray KeyedArchiver::archivedData(const ArchiveValue& root)
{
    const auto plist = archive(root);
    // A refused value gives an empty QByteArray instead of a binary plist.
    return plist ? BinaryPlistWriter::write(*plist) : QByteArray();
}
