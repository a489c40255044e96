#include "store/HistoryStatements.h"

#include "store/ContentRowMapper.h"
#include "store/PBContent.h"
#include "store/RowBatch.h"

#include <QThread>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <future>
#include <string>
#include <vector>

namespace {

const char* const kSelectAll = "SELECT uuid, date, title, type, pb_type, data, app, marked, "
                               "keyword FROM pb_items ORDER BY date DESC";
const char* const kSearch = "SELECT uuid, date, title, type, pb_type, data, app, marked, "
                            "keyword FROM pb_items WHERE keyword LIKE ? ORDER BY date DESC";
const char* const kExists = "SELECT 1 FROM pb_items WHERE uuid = ? LIMIT 1";
const char* const kInsert = "INSERT INTO pb_items (uuid, date, title, type, pb_type, data, app, "
                            "marked, keyword) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
const char* const kDelete = "DELETE FROM pb_items WHERE uuid = ?";
const char* const kMark = "UPDATE pb_items SET marked = ? WHERE uuid = ?";

constexpr qsizetype kRowsPerBatch = 4096;
constexpr int kMostBuilders = 4;

// Leaves a cached statement ready for its next use, however the current one ends.
class ResetOnExit {
public:
    explicit ResetOnExit(SQLite::Statement& statement) : statement_(statement) {}
    ~ResetOnExit()
    {
        statement_.tryReset();
        try {
            statement_.clearBindings();
        } catch (const SQLite::Exception&) {
            // The next use binds every parameter anew.
        }
    }
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;

private:
    SQLite::Statement& statement_;
};

void bindText(SQLite::Statement& statement, int index, const QString& text)
{
    statement.bind(index, text.toStdString());
}

void bindOptionalText(SQLite::Statement& statement, int index, const std::optional<QString>& text)
{
    if (text) {
        bindText(statement, index, *text);
    } else {
        statement.bind(index);
    }
}

} // namespace

HistoryStatements::HistoryStatements(SQLite::Database* connection) : connection_(connection)
{
    builders_.setMaxThreadCount(qBound(1, QThread::idealThreadCount() - 1, kMostBuilders));
}

HistoryStatements::~HistoryStatements() = default;

SQLite::Statement* HistoryStatements::prepared(std::unique_ptr<SQLite::Statement>& slot,
                                               const char* sql)
{
    if (!slot && connection_) {
        try {
            slot = std::make_unique<SQLite::Statement>(*connection_, sql);
        } catch (const SQLite::Exception&) {
            return nullptr;
        }
    }
    return slot.get();
}

ContentList HistoryStatements::readContents(SQLite::Statement& query)
{
    // Rows are copied out in batches; the builders turn each batch into records while the
    // query steps on, and the batches are put back together in the order of the rows.
    const RowBatch::Columns columns = RowBatch::columnsOf(query);
    std::vector<std::future<ContentList>> parts;
    auto batch = std::make_shared<RowBatch>();
    const auto submit = [&] {
        auto build = std::make_shared<std::packaged_task<ContentList()>>(
            [rows = std::move(batch)] { return ContentRowMapper().contentsFromRows(*rows); });
        parts.push_back(build->get_future());
        builders_.start([build] { (*build)(); });
        batch = std::make_shared<RowBatch>();
    };
    while (query.executeStep()) {
        batch->append(query, columns);
        if (batch->size() == kRowsPerBatch) {
            submit();
        }
    }
    if (batch->size() > 0) {
        submit();
    }
    ContentList contents;
    for (std::future<ContentList>& part : parts) {
        contents.append(part.get());
    }
    return contents;
}

std::optional<ContentList> HistoryStatements::allContents()
{
    SQLite::Statement* query = prepared(selectAll_, kSelectAll);
    if (!query) {
        return std::nullopt;
    }
    ResetOnExit reset(*query);
    try {
        return readContents(*query);
    } catch (const SQLite::Exception&) {
        return std::nullopt;
    }
}

ContentList HistoryStatements::contentsMatching(const QString& text)
{
    SQLite::Statement* query = prepared(search_, kSearch);
    if (!query) {
        return {};
    }
    ResetOnExit reset(*query);
    try {
        bindText(*query, 1, QLatin1Char('%') + text + QLatin1Char('%'));
        return readContents(*query);
    } catch (const SQLite::Exception&) {
        return {};
    }
}

bool HistoryStatements::containsUuid(const QString& uuid)
{
    SQLite::Statement* query = prepared(exists_, kExists);
    if (!query) {
        return false;
    }
    ResetOnExit reset(*query);
    try {
        bindText(*query, 1, uuid);
        return query->executeStep();
    } catch (const SQLite::Exception&) {
        return false;
    }
}

bool HistoryStatements::insert(const PBContent& content)
{
    SQLite::Statement* statement = prepared(insert_, kInsert);
    if (!statement) {
        return false;
    }
    ResetOnExit reset(*statement);
    try {
        bindText(*statement, 1, content.uuid());
        statement->bind(2, content.date());
        bindOptionalText(*statement, 3, content.title());
        statement->bind(4, static_cast<int64_t>(content.type()));
        bindText(*statement, 5, ContentRowMapper::joined(content.pasteboardTypes()));
        const std::optional<QStringList> paths = content.dataPathArray();
        bindOptionalText(*statement, 6,
                         paths ? std::optional<QString>(ContentRowMapper::joined(*paths))
                               : std::nullopt);
        bindOptionalText(*statement, 7, content.app());
        statement->bind(8, content.marked() ? 1 : 0);
        bindOptionalText(*statement, 9, content.keyword());
        return statement->exec() == 1;
    } catch (const SQLite::Exception&) {
        return false;
    }
}

bool HistoryStatements::deleteUuid(const QString& uuid)
{
    SQLite::Statement* statement = prepared(delete_, kDelete);
    if (!statement) {
        return false;
    }
    ResetOnExit reset(*statement);
    try {
        bindText(*statement, 1, uuid);
        statement->exec();
        return true;
    } catch (const SQLite::Exception&) {
        return false;
    }
}

bool HistoryStatements::setMarked(const QString& uuid, bool marked)
{
    SQLite::Statement* statement = prepared(mark_, kMark);
    if (!statement) {
        return false;
    }
    ResetOnExit reset(*statement);
    try {
        statement->bind(1, marked ? 1 : 0);
        bindText(*statement, 2, uuid);
        statement->exec();
        return true;
    } catch (const SQLite::Exception&) {
        return false;
    }
}
