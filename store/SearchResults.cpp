#include "store/SearchResults.h"

#include "core/Utf8.h"
#include "store/ContentRowMapper.h"
#include "store/PBContent.h"
#include "store/RowCopy.h"

#include <QThreadPool>

#include <algorithm>

namespace {

// ASCII reads as itself: such a text equals another only byte for byte.
bool isAscii(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return uchar(c) < 0x80; });
}

} // namespace

SearchResults::SearchResults(std::vector<const std::byte*> newestFirst)
    : rows_(std::move(newestFirst))
{
}

SearchResults::~SearchResults()
{
    // The mapper and the cursor go before the arena that they take from.
    mapper_.reset();
    cursor_.reset();
    for (const std::byte* row : rows_) {
        RowCopy::release(row);
    }
}

ContentPtr SearchResults::at(qsizetype index) const
{
    if (index < 0 || index >= size()) {
        return nullptr;
    }
    ContentPtr& content = made_[index];
    if (!content) {
        if (!mapper_) {
            arena_ = std::make_unique<RecordArena>();
            cursor_.emplace(*arena_);
            mapper_ = std::make_unique<ContentRowMapper>(&*cursor_);
        }
        content = mapper_->contentFromRow(RowCopy(rows_[std::size_t(index)]));
    }
    return content;
}

qsizetype SearchResults::indexOf(const ContentPtr& content) const
{
    if (!content) {
        return -1;
    }
    for (const auto& [index, made] : made_) {
        if (made == content) {
            return index;
        }
    }
    // The uuid as a record reads it from a row: its text exactly as stored, decoded.
    const QString uuid = content->uuid();
    if (uuid.isEmpty() && !content->hasSameUuid(*content)) {
        return -1; // no uuid at all
    }
    const QByteArray utf8 = uuid.toUtf8();
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        const QByteArrayView text = RowCopy(rows_[index]).text(HistoryRow::Uuid);
        if (text == QByteArrayView(utf8) || (!isAscii(text) && utf8Text(text) == uuid)) {
            return qsizetype(index);
        }
    }
    return -1;
}

ContentList SearchResults::all() const
{
    ContentList contents;
    contents.reserve(size());
    for (qsizetype index = 0; index < size(); ++index) {
        contents.append(at(index));
    }
    return contents;
}

void SearchResults::releaseAway(std::shared_ptr<SearchResults> results)
{
    if (!results || results.use_count() > 1) {
        return; // another holder keeps it
    }
    ContentList made;
    made.reserve(qsizetype(results->made_.size()));
    for (auto& [index, content] : results->made_) {
        made.append(std::move(content));
    }
    results->made_.clear();
    PBContent::releaseAway(std::move(made));
    QThreadPool::globalInstance()->start(
        [results = std::move(results)]() mutable { results.reset(); });
}

SearchHits::~SearchHits()
{
    for (const SearchHit& hit : hits) {
        RowCopy::release(hit.row);
    }
}

SearchHits& SearchHits::operator=(SearchHits&& other) noexcept
{
    if (this != &other) {
        SearchHits gone(std::move(*this));
        hits = std::move(other.hits);
        other.hits.clear();
    }
    return *this;
}
