#include "store/ContentRowMapper.h"

#include "store/PBContent.h"
#include "store/RowBatch.h"

#include <optional>

namespace {

constexpr QChar kSeparator = QLatin1Char('|');

QString textOf(QByteArrayView bytes)
{
    return QString::fromUtf8(bytes);
}

std::optional<QString> optionalText(const RowBatch& rows, qsizetype row, RowBatch::Column column)
{
    if (rows.isNull(row, column)) {
        return std::nullopt;
    }
    return textOf(rows.text(row, column));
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

ContentPtr ContentRowMapper::contentFromRow(const RowBatch& rows, qsizetype row)
{
    ContentPtr content = PBContent::makeOfType(rows.integer(row, RowBatch::Type));
    if (!content) {
        return nullptr;
    }
    content->setUuid(textOf(rows.text(row, RowBatch::Uuid)));
    content->setDate(rows.real(row, RowBatch::Date));
    content->setTitle(optionalText(rows, row, RowBatch::Title));
    content->setPasteboardTypes(rows.isNull(row, RowBatch::PbType)
                                    ? QStringList()
                                    : sharedTypes(rows.text(row, RowBatch::PbType)));
    if (rows.isNull(row, RowBatch::Data)) {
        content->setDataPathArray(std::nullopt);
    } else {
        content->setDataPathArray(split(textOf(rows.text(row, RowBatch::Data))));
    }
    if (rows.isNull(row, RowBatch::App)) {
        content->setApp(std::nullopt);
    } else {
        content->setApp(sharedApp(rows.text(row, RowBatch::App)));
    }
    content->setMarked(rows.integer(row, RowBatch::Marked) != 0);
    content->setKeyword(optionalText(rows, row, RowBatch::Keyword));
    return content;
}

ContentList ContentRowMapper::contentsFromRows(const RowBatch& rows)
{
    ContentList contents;
    contents.reserve(rows.size());
    for (qsizetype row = 0; row < rows.size(); ++row) {
        if (ContentPtr content = contentFromRow(rows, row)) {
            contents.append(std::move(content));
        }
    }
    return contents;
}
