/*
 * Builds records from database rows, for both HistoryRow and RowCopy, through the fromRow
 * template. Type lists and application names are kept per mapper in Shared caches, so equal cell
 * texts give a shared value, built only once. When an arena is given, records are made in it and
 * the keyword goes to the factory. Without an arena, the keyword is set on the finished record.
 */
#include "store/ContentRowMapper.h"

#include "core/Utf8.h"
#include "store/HistoryRow.h"
#include "store/PBContent.h"
#include "store/RowCopy.h"

#include <optional>

namespace {

constexpr QChar kSeparator = QLatin1Char('|');

QString textOf(QByteArrayView bytes)
{
    return utf8Text(bytes);
}

template <typename Row>
std::optional<QString> optionalText(const Row& row, HistoryRow::Column column)
{
    if (row.isNull(column)) {
        return std::nullopt;
    }
    return textOf(row.text(column));
}

// Wraps the bytes without copying them, for a hash lookup only. Inserts store a real copy made by
// toByteArray.
QByteArray rawKey(QByteArrayView text)
{
    return QByteArray::fromRawData(text.data(), text.size());
}

} // namespace

QString ContentRowMapper::joined(const QStringList& list)
{
    return list.join(kSeparator);
}

QStringList ContentRowMapper::split(const QString& text)
{
    return text.split(kSeparator);
}

template <typename T>
template <typename Make>
const T& ContentRowMapper::Shared<T>::value(QByteArrayView text, const Make& make)
{
    // A linear scan of the first kFew distinct texts. Once 16 are held, every new text goes to the
    // hash, so a 17th application is found by hashing.
    for (const auto& [bytes, known] : few_) {
        if (QByteArrayView(bytes) == text) {
            return known;
        }
    }
    if (few_.size() < kFew) {
        return few_.emplace_back(text.toByteArray(), make(text)).second;
    }
    const auto found = more_.constFind(rawKey(text));
    if (found != more_.constEnd()) {
        return *found;
    }
    return *more_.insert(text.toByteArray(), make(text));
}

template <typename Row> ContentPtr ContentRowMapper::fromRow(const Row& row)
{
    const qint64 type = row.integer(HistoryRow::Type);
    ContentPtr content;
    // The arena factory takes the keyword as a byte view, so a null keyword column is passed as
    // nullopt.
    if (arena_) {
        std::optional<QByteArrayView> keyword;
        if (!row.isNull(HistoryRow::Keyword)) {
            keyword = row.text(HistoryRow::Keyword);
        }
        content = PBContent::makeOfType(type, *arena_, keyword);
    } else {
        content = PBContent::makeOfType(type);
    }
    // An unknown type returns before any other column is read.
    if (!content) {
        return nullptr;
    }
    content->setUuidUtf8(row.text(HistoryRow::Uuid));
    content->setDate(row.real(HistoryRow::Date));
    content->setTitle(optionalText(row, HistoryRow::Title));
    // A null PbType gives an empty list. Splitting an empty text would instead give one empty
    // entry.
    content->setPasteboardTypes(
        row.isNull(HistoryRow::PbType)
            ? QStringList()
            : typeLists_.value(row.text(HistoryRow::PbType),
                               [](QByteArrayView text) { return split(textOf(text)); }));
    // A null Data column becomes nullopt, which is kept distinct from an empty path list.
    if (row.isNull(HistoryRow::Data)) {
        content->setDataPathArray(std::nullopt);
    } else {
        content->setDataPathsUtf8(row.text(HistoryRow::Data));
    }
    if (row.isNull(HistoryRow::App)) {
        content->setApp(std::nullopt);
    } else {
        content->setApp(apps_.value(row.text(HistoryRow::App), textOf));
    }
    // A new record is unmarked and has no observers yet: most rows need no call, which takes a
    // lock that builders side by side would fight over.
    if (row.integer(HistoryRow::Marked) != 0) {
        content->setMarked(true);
    }
    // On the heap path the keyword is set here, because the factory never saw it.
    if (!arena_) {
        content->setKeyword(optionalText(row, HistoryRow::Keyword));
    }
    return content;
}

ContentPtr ContentRowMapper::contentFromRow(const HistoryRow& row)
{
    return fromRow(row);
}

ContentPtr ContentRowMapper::contentFromRow(const RowCopy& row)
{
    return fromRow(row);
}
