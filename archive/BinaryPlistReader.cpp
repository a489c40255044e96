/*
 * Parses a bplist00 byte buffer into a PlistValue tree. parse() checks the size limits, the header
 * and the trailer, then decodes from the top object. object() follows references by index,
 * refusing cycles through onPath_ and reusing earlier results through memo_. decode() reads one
 * marker byte and its payload, checking offsets and lengths with need() before bytes are read. Any
 * problem throws Failure, which read() turns into an error string and an empty optional.
 */
#include "archive/BinaryPlistReader.h"

#include <QSet>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace {

constexpr qsizetype kHeaderSize = 8;
// The trailer holds six zero bytes, the offset and reference sizes, then three 8-byte big-endian
// fields: the object count, the top object index and the offset table position.
constexpr qsizetype kTrailerSize = 32;

struct Failure {
    const char* reason;
};

class Parser {
public:
    Parser(const QByteArray& bytes, const BinaryPlistReader::Limits& limits)
        : data_(reinterpret_cast<const uchar*>(bytes.constData())),
          size_(static_cast<quint64>(bytes.size())), limits_(limits)
    {
    }

    PlistValue parse()
    {
        // A negative maxBytes refuses every input.
        if (limits_.maxBytes < 0 || size_ > static_cast<quint64>(limits_.maxBytes)) {
            throw Failure{"file too large"};
        }
        // The smallest accepted file is the header, one object byte and the trailer: 41 bytes.
        if (size_ < kHeaderSize + 1 + kTrailerSize) {
            throw Failure{"file too short"};
        }
        if (std::memcmp(data_, "bplist00", kHeaderSize) != 0) {
            throw Failure{"not a bplist00 file"};
        }
        const quint64 trailer = size_ - kTrailerSize;
        for (quint64 i = 0; i < 6; ++i) {
            if (data_[trailer + i] != 0) {
                throw Failure{"unused trailer bytes or sort version set"};
            }
        }
        offsetSize_ = data_[trailer + 6];
        refSize_ = data_[trailer + 7];
        count_ = bigEndian(trailer + 8, 8);
        const quint64 top = bigEndian(trailer + 16, 8);
        tableOffset_ = bigEndian(trailer + 24, 8);
        if (!validSize(offsetSize_) || !validSize(refSize_)) {
            throw Failure{"bad offset or reference size"};
        }
        // Capping count_ by the file size also bounds the onPath_ allocation made below.
        if (count_ < 1 || count_ > size_) {
            throw Failure{"bad object count"};
        }
        // Every object index must fit in refSize_ bytes: with refSize_ 1, 255 objects pass because
        // 256 > 255, while 256 objects are refused.
        if (refSize_ < 8 && (quint64(1) << (8 * refSize_)) <= count_) {
            throw Failure{"reference size too small for the object count"};
        }
        if (top >= count_) {
            throw Failure{"top object out of range"};
        }
        // The table must sit between the header and the trailer and hold exactly count_ entries;
        // with count_ 3 and offsetSize_ 2 it spans six bytes ending at the trailer. Later reads of
        // table entries for any index below count_ rely on this check.
        if (tableOffset_ < kHeaderSize + 1 || tableOffset_ > trailer ||
            (trailer - tableOffset_) / offsetSize_ != count_ ||
            (trailer - tableOffset_) % offsetSize_ != 0) {
            throw Failure{"offset table does not end at the trailer"};
        }
        onPath_.resize(count_, false);
        // The top object starts at depth 1; only its value is returned, not its height.
        return object(top, 1).first;
    }

private:
    static bool validSize(quint64 size) { return size == 1 || size == 2 || size == 4 || size == 8; }

    // Reads `size` bytes at `at`; the caller has checked the range.
    quint64 bigEndian(quint64 at, quint64 size) const
    {
        quint64 value = 0;
        for (quint64 i = 0; i < size; ++i) {
            value = (value << 8) | data_[at + i];
        }
        return value;
    }

    // Checks that [at, at + length) lies within the object area.
    void need(quint64 at, quint64 length) const
    {
        // Written as two comparisons so that at + length cannot overflow; the object area ends
        // where the offset table begins.
        if (at > tableOffset_ || length > tableOffset_ - at) {
            throw Failure{"object runs past the object area"};
        }
    }

    quint64 offsetOf(quint64 index) const
    {
        const quint64 offset = bigEndian(tableOffset_ + index * offsetSize_, offsetSize_);
        // An offset must point past the header and before the table; 8 is the first possible
        // object position.
        if (offset < kHeaderSize || offset >= tableOffset_) {
            throw Failure{"object offset out of range"};
        }
        return offset;
    }

    // The count of a container or string: the low nibble, or an integer object after it.
    quint64 count(quint64& at, int low) const
    {
        // A low nibble below 15 is the count itself. 0x0F means an integer object follows: the
        // bytes 0x5F 0x10 0x14 describe an ASCII string of 20 bytes.
        if (low != 0x0F) {
            return static_cast<quint64>(low);
        }
        need(at, 1);
        const uchar marker = data_[at];
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3) {
            throw Failure{"bad count"};
        }
        const quint64 size = quint64(1) << (marker & 0x0F);
        need(at + 1, size);
        const quint64 value = bigEndian(at + 1, size);
        // Only an 8-byte count can reach the sign bit; values above the qint64 maximum are
        // refused.
        if (size == 8 && value > quint64(std::numeric_limits<qint64>::max())) {
            throw Failure{"negative count"};
        }
        // at is moved past the integer so the caller reads the payload next.
        at += 1 + size;
        return value;
    }

    // Element `i` of a reference list at `at`.
    quint64 ref(quint64 at, quint64 i) const
    {
        // References are refSize_ bytes each, back to back; the caller has already checked the
        // whole list with need().
        const quint64 index = bigEndian(at + i * refSize_, refSize_);
        if (index >= count_) {
            throw Failure{"object reference out of range"};
        }
        return index;
    }

    // Answers the object and the height of its nesting.
    std::pair<PlistValue, int> object(quint64 index, int depth)
    {
        if (depth > BinaryPlistReader::kMaxDepth) {
            throw Failure{"nesting too deep"};
        }
        // onPath_ marks objects whose decoding is still in progress, so a reference back to one of
        // them is a cycle rather than sharing.
        if (onPath_[index]) {
            throw Failure{"cycle"};
        }
        if (const auto known = memo_.find(index); known != memo_.end()) {
            // A memoized object must still fit at its new depth: a cached height of 3 reached at
            // depth 30 gives 30 + 3 - 1 = 32 and passes, while at depth 31 it gives 33 and is
            // refused.
            if (depth + known->second.second - 1 > BinaryPlistReader::kMaxDepth) {
                throw Failure{"nesting too deep"};
            }
            return known->second;
        }
        onPath_[index] = true;
        auto result = decode(offsetOf(index), depth);
        // Cleared after decoding so a later reference from elsewhere counts as sharing and is
        // served from memo_.
        onPath_[index] = false;
        memo_.emplace(index, result);
        return result;
    }

    std::pair<PlistValue, int> decode(quint64 at, int depth)
    {
        need(at, 1);
        const uchar marker = data_[at];
        const int high = marker >> 4;
        const int low = marker & 0x0F;
        quint64 p = at + 1;
        switch (high) {
        case 0x0:
            // Only false (0x08) and true (0x09) are accepted; other simple values are refused.
            if (low == 0x8 || low == 0x9) {
                return {PlistValue::boolean(low == 0x9), 1};
            }
            throw Failure{"unsupported simple value"};
        case 0x1: {
            if (low > 3) {
                throw Failure{"unsupported integer size"};
            }
            // A low nibble of 0 to 3 gives 1, 2, 4 or 8 bytes. Shorter values are zero-extended,
            // and an 8-byte value is reinterpreted as two's complement by the cast.
            const quint64 size = quint64(1) << low;
            need(p, size);
            const quint64 raw = bigEndian(p, size);
            // 1, 2 and 4 bytes are unsigned; 8 bytes are signed.
            return {PlistValue::integer(static_cast<qint64>(raw)), 1};
        }
        case 0x2: {
            if (low == 2) {
                need(p, 4);
                // Four-byte floats are widened to double.
                return {
                    PlistValue::real(std::bit_cast<float>(static_cast<quint32>(bigEndian(p, 4)))),
                    1};
            }
            if (low == 3) {
                need(p, 8);
                return {PlistValue::real(std::bit_cast<double>(bigEndian(p, 8))), 1};
            }
            throw Failure{"unsupported real size"};
        }
        case 0x4: {
            const quint64 length = count(p, low);
            need(p, length);
            return {PlistValue::data(QByteArray(reinterpret_cast<const char*>(data_ + p),
                                                static_cast<qsizetype>(length))),
                    1};
        }
        case 0x5: {
            const quint64 length = count(p, low);
            need(p, length);
            for (quint64 i = 0; i < length; ++i) {
                if (data_[p + i] >= 0x80) {
                    throw Failure{"non-ASCII byte in an ASCII string"};
                }
            }
            return {PlistValue::string(QString::fromLatin1(reinterpret_cast<const char*>(data_ + p),
                                                           static_cast<qsizetype>(length))),
                    1};
        }
        case 0x6: {
            const quint64 length = count(p, low);
            // Checked before 2 * length is formed, so the product cannot overflow.
            if (length > tableOffset_ / 2) {
                throw Failure{"string runs past the object area"};
            }
            need(p, 2 * length);
            QString text(static_cast<qsizetype>(length), Qt::Uninitialized);
            for (quint64 i = 0; i < length; ++i) {
                text[static_cast<qsizetype>(i)] =
                    QChar(static_cast<char16_t>(bigEndian(p + 2 * i, 2)));
            }
            return {PlistValue::string(text), 1};
        }
        case 0x8: {
            if (low > 7) {
                throw Failure{"UID longer than 8 bytes"};
            }
            const quint64 size = static_cast<quint64>(low) + 1;
            need(p, size);
            const quint64 value = bigEndian(p, size);
            // UIDs are kept to 32 bits, so lengths of 5 to 8 bytes pass only with small values.
            if (value > 0xFFFFFFFFull) {
                throw Failure{"UID too large"};
            }
            return {PlistValue::uid(static_cast<quint32>(value)), 1};
        }
        case 0xA: {
            const quint64 length = count(p, low);
            // The division bounds length before length * refSize_ is formed, so the multiplication
            // cannot overflow.
            if (length > tableOffset_ / refSize_) {
                throw Failure{"array runs past the object area"};
            }
            need(p, length * refSize_);
            // Counted before any element is decoded, so an oversized list fails before its
            // children are built.
            place(length);
            PlistValue::Array elements;
            elements.reserve(length);
            int height = 0;
            for (quint64 i = 0; i < length; ++i) {
                auto [element, h] = object(ref(p, i), depth + 1);
                elements.push_back(std::move(element));
                height = std::max(height, h);
            }
            // The height is one more than the tallest element; an empty array has height 1.
            return {PlistValue::array(std::move(elements)), height + 1};
        }
        case 0xD: {
            const quint64 length = count(p, low);
            // Same bound for 2 * length * refSize_: keys and values each take length references.
            if (length > tableOffset_ / refSize_ / 2) {
                throw Failure{"dictionary runs past the object area"};
            }
            need(p, 2 * length * refSize_);
            place(length);
            PlistValue::Dictionary entries;
            entries.reserve(length);
            QSet<QString> keys;
            int height = 0;
            for (quint64 i = 0; i < length; ++i) {
                // Keys take the first length references and values the next length, so the value
                // for key i is at ref(p, length + i).
                auto key = object(ref(p, i), depth + 1).first;
                if (!key.is(PlistValue::Type::String)) {
                    throw Failure{"dictionary key is not a string"};
                }
                QString name = key.toString();
                // Entries keep file order, so a repeated key is refused here rather than
                // overwritten.
                if (keys.contains(name)) {
                    throw Failure{"duplicate dictionary key"};
                }
                keys.insert(name);
                auto [value, h] = object(ref(p, length + i), depth + 1);
                entries.emplace_back(std::move(name), std::move(value));
                height = std::max(height, h);
            }
            return {PlistValue::dictionary(std::move(entries)), height + 1};
        }
        default:
            throw Failure{"unsupported object type"};
        }
    }

    // Counts what an array or dictionary is about to hold, before anything is built.
    void place(quint64 count)
    {
        // Testing placed_ > maxElements first keeps the subtraction from wrapping. Each container
        // adds its entry count when it is decoded, so a shared object counts once per slot that
        // refers to it, while a memoized container's own entries count only once.
        if (placed_ > limits_.maxElements || count > limits_.maxElements - placed_) {
            throw Failure{"too many elements"};
        }
        placed_ += count;
    }

    const uchar* data_;
    quint64 size_;
    BinaryPlistReader::Limits limits_;
    quint64 placed_ = 0;
    quint64 offsetSize_ = 0;
    quint64 refSize_ = 0;
    quint64 count_ = 0;
    quint64 tableOffset_ = 0;
    // One flag per object index, sized in parse().
    std::vector<bool> onPath_;
    // Maps an object index to its decoded value and nesting height.
    std::unordered_map<quint64, std::pair<PlistValue, int>> memo_;
};

} // namespace

std::optional<PlistValue> BinaryPlistReader::read(const QByteArray& bytes, QString* error)
{
    // Default Limits carry kMaxBytes and kMaxElements.
    return read(bytes, Limits(), error);
}

std::optional<PlistValue> BinaryPlistReader::read(const QByteArray& bytes, const Limits& limits,
                                                  QString* error)
{
    try {
        Parser parser(bytes, limits);
        return parser.parse();
    } catch (const Failure& failure) {
        // error may be null; the reason is copied only when it is given.
        if (error) {
            *error = QString::fromLatin1(failure.reason);
        }
        return std::nullopt;
    }
}
