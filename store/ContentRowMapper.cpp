#include "store/ContentRowMapper.h"

#include "core/Utf8.h"
#include "store/HistoryRow.h"
#include "store/PBContent.h"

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

const QStringList& ContentRowMapper::sharedTypes(QByteArrayView text)
{
    const auto found = typeLists_.constFind(rawKey(text));
    if (found != typeLists_.constEnd()) {
        return *found;
    }
    return *typeLists_.insert(text.toByteArray(), split(textOf(text)));
}

QString ContentRowMapper::sharedApp(QByteArrayView text)
{
    const auto found = apps_.constFind(rawKey(text));
    if (found != apps_.constEnd()) {
        return *found;
    }
    return *apps_.insert(text.toByteArray(), textOf(text));
}

template <typename Row> ContentPtr ContentRowMapper::fromRow(const Row& row)
{
    const qint64 type = row.integer(HistoryRow::Type);
    ContentPtr content;
    if (arena_) {
        std::optional<QByteArrayView> keyword;
        if (!row.isNull(HistoryRow::Keyword)) {
            keyword = row.text(HistoryRow::Keyword);
        }
        content = PBContent::makeOfType(type, *arena_, keyword);
    } else {
        content = PBContent::makeOfType(type);
    }
    if (!content) {
        return nullptr;
    }
    content->setUuidUtf8(row.text(HistoryRow::Uuid));
    content->setDate(row.real(HistoryRow::Date));
    content->setTitle(optionalText(row, HistoryRow::Title));
    content->setPasteboardTypes(
        row.isNull(HistoryRow::PbType) ? QStringList() : sharedTypes(row.text(HistoryRow::PbType)));
    if (row.isNull(HistoryRow::Data)) {
        content->setDataPathArray(std::nullopt);
    } else {
        content->setDataPathArray(split(textOf(row.text(HistoryRow::Data))));
    }
    if (row.isNull(HistoryRow::App)) {
        content->setApp(std::nullopt);
    } else {
        content->setApp(sharedApp(row.text(HistoryRow::App)));
    }
    // A new record is unmarked and has no observers yet: most rows need no call, which takes a
    // lock that builders side by side would fight over.
    if (row.integer(HistoryRow::Marked) != 0) {
        content->setMarked(true);
    }
    if (!arena_) {
        content->setKeyword(optionalText(row, HistoryRow::Keyword));
    }
    return content;
}

ContentPtr ContentRowMapper::contentFromRow(const HistoryRow& row)
{
    return fromRow(row);
}
