/*
 * Packs one row's date, type, marked and six text cells into a single block: a fixed Head followed
 * by the texts' bytes back to back, in kTextCells order. make sizes the block from the texts,
 * takes it from the reader's arena cursor or, when larger than the arena's largest block, from the
 * aligned heap, and records which in the head so release frees it the same way. Readers find a
 * text by adding up the sizes of the texts before it.
 */
#include "store/RowCopy.h"

#include "store/PBContent.h"

#include <array>
#include <cstring>
#include <limits>
#include <new>

namespace {

// The text cells, in the order their bytes follow the head.
constexpr auto kTexts = RowCopy::kTextCells;

// sizes holds each text's byte count, 0 for a NULL cell, whose bit is set in nulls; onHeap picks
// release's path.
struct Head {
    double date;
    qint64 type;
    qint64 marked;
    std::array<quint32, kTexts.size()> sizes;
    quint8 nulls; // a bit per text cell
    bool onHeap;
};

constexpr int textIndex(HistoryRow::Column column)
{
    for (std::size_t i = 0; i < kTexts.size(); ++i) {
        if (kTexts[i] == column) {
            return int(i);
        }
    }
    return -1;
}

const Head& headOf(const std::byte* copy)
{
    return *reinterpret_cast<const Head*>(copy);
}

} // namespace

// Only types from PBContent::Text to PBContent::Url inclusive count.
bool RowCopy::isRecord(qint64 type)
{
    return type >= PBContent::Text && type <= PBContent::Url;
}

const std::byte* RowCopy::make(const Cells& cells, RecordArena::Cursor& arena)
{
    if (!isRecord(cells.type)) {
        return nullptr;
    }
    Head head{cells.date, cells.type, cells.marked, {}, 0, false};
    std::array<QByteArrayView, kTexts.size()> texts;
    std::size_t size = sizeof(Head);
    for (std::size_t i = 0; i < kTexts.size(); ++i) {
        if (!cells.texts[i]) {
            head.nulls |= quint8(1u << i);
            continue;
        }
        texts[i] = *cells.texts[i];
        // The keyword is cut to PBContent::kKeptKeywordBytes on a UTF-8 boundary before it is
        // measured, so the block's size matches the bytes copied.
        if (kTexts[i] == HistoryRow::Keyword) {
            texts[i] = PBContent::utf8Prefix(texts[i], PBContent::kKeptKeywordBytes);
        }
        // Keeps the running block size within 32 bits, matching the quint32 sizes; a larger row is
        // refused as if memory ran out.
        if (std::size_t(texts[i].size()) > std::numeric_limits<quint32>::max() - size) {
            throw std::bad_alloc();
        }
        head.sizes[i] = quint32(texts[i].size());
        size += std::size_t(texts[i].size());
    }
    // The cursor returns none above RecordArena::kLargestBlock, e.g. a row with 20,000 bytes of
    // data, which then goes to the heap with the same alignment.
    auto* copy = static_cast<std::byte*>(arena.allocate(size, alignof(Head)));
    if (!copy) {
        copy = static_cast<std::byte*>(::operator new(size, std::align_val_t(alignof(Head))));
        head.onHeap = true;
    }
    // The block is raw memory, so the head is copied in byte for byte and read back later through
    // headOf.
    std::memcpy(copy, &head, sizeof head);
    std::byte* next = copy + sizeof(Head);
    // NULL cells keep a default empty view and add no bytes, matching their size of 0 in the head.
    for (const QByteArrayView text : texts) {
        if (!text.isEmpty()) {
            std::memcpy(next, text.data(), std::size_t(text.size()));
            next += text.size();
        }
    }
    return copy;
}

void RowCopy::release(const std::byte* copy) noexcept
{
    if (!copy) {
        return;
    }
    auto* block = const_cast<std::byte*>(copy);
    // The block itself says where it came from, so release needs no other state.
    if (headOf(copy).onHeap) {
        ::operator delete(block, std::align_val_t(alignof(Head)));
    } else {
        RecordArena::release(block);
    }
}

bool RowCopy::isNull(HistoryRow::Column column) const
{
    const int index = textIndex(column);
    // Only text cells can read as NULL: the copy keeps no NULL flag for Date, Type or Marked.
    return index >= 0 && (headOf(copy_).nulls & (1u << index)) != 0;
}

QByteArrayView RowCopy::text(HistoryRow::Column column) const
{
    const Head& head = headOf(copy_);
    const int index = textIndex(column);
    if (index < 0) {
        return {};
    }
    // E.g. Data, at index 3, behind a 36-byte Uuid, a 5-byte Title and a 10-byte PbType, starts at
    // sizeof(Head) + 51.
    std::size_t offset = sizeof(Head);
    for (int i = 0; i < index; ++i) {
        offset += head.sizes[std::size_t(i)];
    }
    const auto* bytes = reinterpret_cast<const char*>(copy_ + offset);
    return QByteArrayView(bytes, qsizetype(head.sizes[std::size_t(index)]));
}

double RowCopy::real(HistoryRow::Column column) const
{
    return column == HistoryRow::Date ? headOf(copy_).date : 0;
}

qint64 RowCopy::integer(HistoryRow::Column column) const
{
    switch (column) {
    case HistoryRow::Type:
        return headOf(copy_).type;
    case HistoryRow::Marked:
        return headOf(copy_).marked;
    default:
        return 0;
    }
}
