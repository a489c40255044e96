/*
 * Serializes a PlistValue tree as bplist00. Flattener walks the tree once, giving each container a
 * fresh index before its children so that the root is object 0, and stores scalars already encoded
 * and deduplicated by their bytes. write() then emits the objects in index order, records each
 * offset, and appends the offset table and trailer using the smallest reference and offset sizes
 * that fit.
 */
#include "archive/BinaryPlistWriter.h"

#include <QHash>

#include <bit>
#include <cstring>

namespace {

// Bytes needed for `value` among 1, 2, 4 and 8.
int byteCount(quint64 value)
{
    if (value <= 0xFF) {
        return 1;
    }
    if (value <= 0xFFFF) {
        return 2;
    }
    if (value <= 0xFFFFFFFFull) {
        return 4;
    }
    return 8;
}

void appendBigEndian(QByteArray& out, quint64 value, int size)
{
    for (int i = size - 1; i >= 0; --i) {
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

int log2Size(int size)
{
    return size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3;
}

void appendInteger(QByteArray& out, qint64 value)
{
    // Negative integers take 8 bytes, which the reader treats as signed. Non-negative ones take
    // the fewest of 1, 2, 4 or 8 bytes: 300 becomes 0x11 0x01 0x2C.
    const int size = value < 0 ? 8 : byteCount(static_cast<quint64>(value));
    out.append(static_cast<char>(0x10 | log2Size(size)));
    appendBigEndian(out, static_cast<quint64>(value), size);
}

void appendMarker(QByteArray& out, int type, quint64 count)
{
    // Counts below 15 fit the low nibble. Larger ones use 0x0F plus an integer object, so a
    // 20-character ASCII string starts 0x5F 0x10 0x14.
    if (count < 15) {
        out.append(static_cast<char>((type << 4) | static_cast<int>(count)));
        return;
    }
    out.append(static_cast<char>((type << 4) | 0x0F));
    appendInteger(out, static_cast<qint64>(count));
}

QByteArray encodeScalar(const PlistValue& value)
{
    QByteArray out;
    switch (value.type()) {
    case PlistValue::Type::Boolean:
        out.append(value.toBool() ? '\x09' : '\x08');
        break;
    case PlistValue::Type::Integer:
        appendInteger(out, value.toInteger());
        break;
    case PlistValue::Type::Real:
        // 0x23 is the 8-byte real marker; every real is written as a double.
        out.append('\x23');
        appendBigEndian(out, std::bit_cast<quint64>(value.toReal()), 8);
        break;
    case PlistValue::Type::String: {
        const QString text = value.toString();
        bool ascii = true;
        for (QChar c : text) {
            if (c.unicode() >= 0x80) {
                ascii = false;
                break;
            }
        }
        // The one-byte-per-character form is used only when no character is 0x80 or above;
        // otherwise each UTF-16 unit takes two bytes and the count is in units.
        if (ascii) {
            appendMarker(out, 0x5, static_cast<quint64>(text.size()));
            out.append(text.toLatin1());
        } else {
            appendMarker(out, 0x6, static_cast<quint64>(text.size()));
            for (QChar c : text) {
                appendBigEndian(out, c.unicode(), 2);
            }
        }
        break;
    }
    case PlistValue::Type::Data: {
        const QByteArray bytes = value.toData();
        appendMarker(out, 0x4, static_cast<quint64>(bytes.size()));
        out.append(bytes);
        break;
    }
    case PlistValue::Type::Uid: {
        const quint32 uid = value.toUid().value;
        // UIDs take 1, 2 or 4 bytes, and the marker's low nibble holds the size minus one.
        const int size = uid <= 0xFF ? 1 : uid <= 0xFFFF ? 2 : 4;
        out.append(static_cast<char>(0x80 | (size - 1)));
        appendBigEndian(out, uid, size);
        break;
    }
    // Containers encode to nothing here; write() emits their markers and references from
    // Flattener's records.
    case PlistValue::Type::Array:
    case PlistValue::Type::Dictionary:
        break;
    }
    return out;
}

// The objects of the plist in file order: depth first, a dictionary's keys before its values.
class Flattener {
public:
    struct Object {
        QByteArray scalar;         // encoded, for scalars
        int containerType = 0;     // 0xA array, 0xD dictionary, 0 scalar
        std::vector<quint64> refs; // keys then values for dictionaries
    };

    quint64 add(const PlistValue& value)
    {
        if (value.is(PlistValue::Type::Array)) {
            const quint64 index = objects.size();
            // The slot is pushed before the children are added, so the container's index is lower
            // than theirs and its refs can be filled in afterwards.
            objects.push_back({{}, 0xA, {}});
            std::vector<quint64> refs;
            for (const PlistValue& element : value.toArray()) {
                refs.push_back(add(element));
            }
            objects[index].refs = std::move(refs);
            return index;
        }
        if (value.is(PlistValue::Type::Dictionary)) {
            const quint64 index = objects.size();
            objects.push_back({{}, 0xD, {}});
            std::vector<quint64> refs;
            for (const auto& entry : value.toDictionary()) {
                // Keys become string objects and share an index with equal strings used as values
                // elsewhere.
                refs.push_back(add(PlistValue::string(entry.first)));
            }
            for (const auto& entry : value.toDictionary()) {
                refs.push_back(add(entry.second));
            }
            objects[index].refs = std::move(refs);
            return index;
        }
        QByteArray encoded = encodeScalar(value);
        // The deduplication key is the encoded bytes including the marker, so integer 1 and
        // boolean true stay apart while two equal strings share one object.
        const auto known = unique_.constFind(encoded);
        if (known != unique_.constEnd()) {
            return known.value();
        }
        const quint64 index = objects.size();
        unique_.insert(encoded, index);
        objects.push_back({std::move(encoded), 0, {}});
        return index;
    }

    std::vector<Object> objects;

private:
    QHash<QByteArray, quint64> unique_;
};

} // namespace

QByteArray BinaryPlistWriter::write(const PlistValue& root)
{
    Flattener flat;
    flat.add(root);
    const quint64 count = flat.objects.size();
    // The reference size is chosen from the object count: 300 objects give 2-byte references.
    const int refSize = byteCount(count);

    QByteArray out("bplist00");
    std::vector<quint64> offsets;
    offsets.reserve(count);
    for (const auto& object : flat.objects) {
        offsets.push_back(static_cast<quint64>(out.size()));
        if (object.containerType == 0) {
            out.append(object.scalar);
            continue;
        }
        const quint64 entries =
            object.containerType == 0xD ? object.refs.size() / 2 : object.refs.size();
        appendMarker(out, object.containerType, entries);
        for (quint64 ref : object.refs) {
            appendBigEndian(out, ref, refSize);
        }
    }

    const quint64 tableOffset = static_cast<quint64>(out.size());
    // Every recorded offset is below tableOffset, so this size fits all of them.
    const int offsetSize = byteCount(tableOffset);
    for (quint64 offset : offsets) {
        appendBigEndian(out, offset, offsetSize);
    }
    out.append(6, '\0'); // five unused bytes and the sort version
    out.append(static_cast<char>(offsetSize));
    out.append(static_cast<char>(refSize));
    appendBigEndian(out, count, 8);
    appendBigEndian(out, 0, 8); // the root is the first object
    appendBigEndian(out, tableOffset, 8);
    return out;
}
