#include "store/ContentRowMapper.h"

#include "store/PBContent.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <optional>

namespace {

constexpr QChar kSeparator = QLatin1Char('|');

std::optional<QString> optionalText(const SQLite::Column& column)
{
    if (column.isNull()) {
        return std::nullopt;
    }
    return QString::fromUtf8(column.getText(), column.getBytes());
}

} // namespace

ContentRowMapper::ContentRowMapper(const SQLite::Statement& query)
    : uuid_(query.getColumnIndex("uuid")), date_(query.getColumnIndex("date")),
      title_(query.getColumnIndex("title")), type_(query.getColumnIndex("type")),
      pbType_(query.getColumnIndex("pb_type")), data_(query.getColumnIndex("data")),
      app_(query.getColumnIndex("app")), marked_(query.getColumnIndex("marked")),
      keyword_(query.getColumnIndex("keyword"))
{
}

QString ContentRowMapper::joined(const QStringList& list)
{
    return list.join(kSeparator);
}

QStringList ContentRowMapper::split(const QString& text)
{
    return text.split(kSeparator);
}

const QStringList& ContentRowMapper::sharedTypes(const char* text, int bytes)
{
    const auto found = typeLists_.constFind(QByteArray::fromRawData(text, bytes));
    if (found != typeLists_.constEnd()) {
        return *found;
    }
    return *typeLists_.insert(QByteArray(text, bytes), split(QString::fromUtf8(text, bytes)));
}

QString ContentRowMapper::sharedApp(const char* text, int bytes)
{
    const auto found = apps_.constFind(QByteArray::fromRawData(text, bytes));
    if (found != apps_.constEnd()) {
        return *found;
    }
    return *apps_.insert(QByteArray(text, bytes), QString::fromUtf8(text, bytes));
}

ContentPtr ContentRowMapper::contentFromRow(const SQLite::Statement& row)
{
    ContentPtr content = PBContent::makeOfType(row.getColumn(type_).getInt64());
    if (!content) {
        return nullptr;
    }
    const SQLite::Column uuid = row.getColumn(uuid_);
    content->setUuid(QString::fromUtf8(uuid.getText(), uuid.getBytes()));
    content->setDate(row.getColumn(date_).getDouble());
    content->setTitle(optionalText(row.getColumn(title_)));

    const SQLite::Column pbType = row.getColumn(pbType_);
    content->setPasteboardTypes(pbType.isNull() ? QStringList()
                                                : sharedTypes(pbType.getText(), pbType.getBytes()));

    const SQLite::Column data = row.getColumn(data_);
    if (data.isNull()) {
        content->setDataPathArray(std::nullopt);
    } else {
        content->setDataPathArray(split(QString::fromUtf8(data.getText(), data.getBytes())));
    }

    const SQLite::Column app = row.getColumn(app_);
    if (app.isNull()) {
        content->setApp(std::nullopt);
    } else {
        content->setApp(sharedApp(app.getText(), app.getBytes()));
    }

    content->setMarked(row.getColumn(marked_).getInt64() != 0);
    content->setKeyword(optionalText(row.getColumn(keyword_)));
    return content;
}
