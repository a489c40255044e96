/*
 * Hands out a search's hits as records made lazily from row copies. A Fill is an array of atomic
 * copy slots that the search fills with put while the results read them with wait; a mutex and
 * condition variable wake readers only when one waits, and finish wakes them all. SearchResults
 * builds its own arena, cursor and ContentRowMapper on the first at and caches each record made in
 * made_. releaseAway hands the records to PBContent and the final destruction to a pool thread.
 */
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
    // Used to skip decoding when a byte comparison already settles equality.
    return std::all_of(text.begin(), text.end(), [](char c) { return uchar(c) < 0x80; });
}

} // namespace

SearchResults::Fill::Fill(qsizetype count)
    : count_(count), rows_(std::make_unique<std::atomic<const std::byte*>[]>(std::size_t(count)))
{
}

SearchResults::Fill::~Fill()
{
    // Slots that never got a copy hold null, which RowCopy::release ignores.
    for (qsizetype index = 0; index < count_; ++index) {
        RowCopy::release(rows_[std::size_t(index)].load());
    }
}

bool SearchResults::Fill::put(qsizetype index, const std::byte* copy)
{
    const std::byte* none = nullptr;
    // Only the first put for an index fills its slot; a later copy, or any copy after abandon, is
    // released here so every copy handed in has exactly one owner.
    if (abandoned() || !rows_[std::size_t(index)].compare_exchange_strong(none, copy)) {
        RowCopy::release(copy);
        return false;
    }
    // Locks only when a reader waits: the reader raises waiters_ under the mutex before checking
    // its slot, so taking the mutex here makes the notify land after it has started waiting.
    if (waiters_.load() > 0) {
        const std::lock_guard lock(mutex_);
        came_.notify_all();
    }
    return true;
}

void SearchResults::Fill::finish()
{
    // The flag is set before the notify, so a woken reader's predicate sees it and stops waiting
    // on slots that stay empty.
    finished_.store(true);
    const std::lock_guard lock(mutex_);
    came_.notify_all();
}

const std::byte* SearchResults::Fill::wait(qsizetype index) const
{
    const std::atomic<const std::byte*>& row = rows_[std::size_t(index)];
    // The common case takes no lock: the copy is there or none will come.
    if (const std::byte* copy = row.load(); copy || finished_.load()) {
        return copy;
    }
    std::unique_lock lock(mutex_);
    ++waiters_;
    came_.wait(lock, [&] { return row.load() || finished_.load(); });
    --waiters_;
    // Null when finish came before this hit's copy.
    return row.load();
}

SearchResults::SearchResults(std::vector<const std::byte*> newestFirst)
    : fill_(std::make_shared<Fill>(qsizetype(newestFirst.size())))
{
    for (std::size_t index = 0; index < newestFirst.size(); ++index) {
        // Every copy is stored before finish, so wait never blocks on these results.
        fill_->rows_[index].store(newestFirst[index]);
    }
    fill_->finish();
}

SearchResults::SearchResults(std::shared_ptr<Fill> fill) : fill_(std::move(fill)) {}

SearchResults::~SearchResults()
{
    // The mapper and the cursor go before the arena that they take from.
    mapper_.reset();
    cursor_.reset();
    // From here on, put releases any copy the search still sends; the Fill itself lives while the
    // search holds it.
    fill_->abandon();
}

ContentPtr SearchResults::at(qsizetype index) const
{
    if (index < 0 || index >= size()) {
        return nullptr;
    }
    // operator[] inserts an empty entry, which is erased below if no copy ever came, so made_
    // holds only made records.
    ContentPtr& content = made_[index];
    if (!content) {
        if (!mapper_) {
            arena_ = std::make_unique<RecordArena>();
            cursor_.emplace(*arena_);
            mapper_ = std::make_unique<ContentRowMapper>(&*cursor_);
        }
        const std::byte* row = fill_->wait(index);
        if (!row) {
            made_.erase(index);
            return nullptr;
        }
        content = mapper_->contentFromRow(RowCopy(row));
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
    // Waits on each copy in turn, so it can block until the search has delivered up to the match.
    for (qsizetype index = 0; index < size(); ++index) {
        const std::byte* row = fill_->wait(index);
        if (!row) {
            continue;
        }
        const QByteArrayView text = RowCopy(row).text(HistoryRow::Uuid);
        // For ASCII, decoding is the identity, so the byte comparison is enough; other bytes may
        // differ from the re-encoded uuid and still decode to it.
        if (text == QByteArrayView(utf8) || (!isAscii(text) && utf8Text(text) == uuid)) {
            return index;
        }
    }
    return -1;
}

ContentList SearchResults::all() const
{
    ContentList contents;
    contents.reserve(size());
    for (qsizetype index = 0; index < size(); ++index) {
        // Hits whose copy never came are skipped, so the list can be shorter than size().
        if (ContentPtr content = at(index)) {
            contents.append(std::move(content));
        }
    }
    return contents;
}

void SearchResults::releaseAway(std::shared_ptr<SearchResults> results)
{
    // Only the last holder hands off; otherwise just this reference goes when the parameter does.
    if (!results || results.use_count() > 1) {
        return; // another holder keeps it
    }
    ContentList made;
    made.reserve(qsizetype(results->made_.size()));
    for (auto& [index, content] : results->made_) {
        made.append(std::move(content));
    }
    // The entries hold moved-from pointers after the loop; clearing leaves no record for the
    // worker to drop.
    results->made_.clear();
    PBContent::releaseAway(std::move(made));
    // The lambda holds the last reference, so the destructor, the copies' release and the arena's
    // unmapping run on the pool thread.
    QThreadPool::globalInstance()->start(
        [results = std::move(results)]() mutable { results.reset(); });
}

SearchHits::~SearchHits()
{
    // Hits whose row was taken (set to null) are skipped by release's null check.
    for (const SearchHit& hit : hits) {
        RowCopy::release(hit.row);
    }
}

SearchHits& SearchHits::operator=(SearchHits&& other) noexcept
{
    if (this != &other) {
        // gone takes this object's old hits and releases their copies when it leaves scope, after
        // other's hits have moved in.
        SearchHits gone(std::move(*this));
        hits = std::move(other.hits);
        other.hits.clear();
    }
    return *this;
}
