#pragma once

#include "store/ContentList.h"
#include "store/RecordArena.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

class ContentRowMapper;
class PBContent;

// What a search found, newest first: copies of the rows (RowCopy), each made into a record only
// when it is first asked for, then the same record object at every ask. A keystroke that matches
// most of the history thus makes records of the rows shown alone. Every record is a new object,
// never a list entry of the store. The copies may still be coming when the results are handed
// over (Fill): asking for a hit whose copy has not come waits for it. Asked on one thread at a
// time: the search's, then the main thread's.
class SearchResults {
public:
    // Where the copies go while a search makes them; shared by the results and the search, so
    // that results let go of while copies are still coming stop the search instead of waiting.
    class Fill {
    public:
        explicit Fill(qsizetype count);
        ~Fill(); // releases the copies
        Fill(const Fill&) = delete;
        Fill& operator=(const Fill&) = delete;

        qsizetype size() const { return count_; }
        bool has(qsizetype index) const { return rows_[std::size_t(index)].load() != nullptr; }
        // Takes over the copy of hit `index`; false (the copy released) once nobody holds the
        // results or the hit has one already.
        bool put(qsizetype index, const std::byte* copy);
        // No more copies come; hits without one stay without.
        void finish();
        bool abandoned() const { return abandoned_.load(); }

    private:
        friend class SearchResults;
        // The copy of hit `index`, waiting for it while copies are still coming.
        const std::byte* wait(qsizetype index) const;
        void abandon() { abandoned_.store(true); }

        qsizetype count_;
        std::unique_ptr<std::atomic<const std::byte*>[]> rows_;
        std::atomic<bool> finished_{false};
        std::atomic<bool> abandoned_{false};
        mutable std::atomic<int> waiters_{0};
        mutable std::mutex mutex_;
        mutable std::condition_variable came_;
    };

    // Takes over the copies, all there.
    explicit SearchResults(std::vector<const std::byte*> newestFirst = {});
    // Results of `fill`'s size whose copies come through it.
    explicit SearchResults(std::shared_ptr<Fill> fill);
    ~SearchResults();
    SearchResults(const SearchResults&) = delete;
    SearchResults& operator=(const SearchResults&) = delete;

    qsizetype size() const { return fill_->size(); }
    bool isEmpty() const { return size() == 0; }
    // The record of hit `index`, made on the first ask; none outside the hits (or when its copy
    // never came: the search ended early).
    ContentPtr at(qsizetype index) const;
    // The index of the hit that `content` is (the same object), else of the first hit with its
    // uuid; -1 when there is none. Makes no record.
    qsizetype indexOf(const ContentPtr& content) const;
    // Every hit's record, in order.
    ContentList all() const;

    // Drops `results` without holding up the calling thread: the records made of it go as
    // PBContent::releaseAway lets them, the copies are freed on a worker.
    static void releaseAway(std::shared_ptr<SearchResults> results);

private:
    std::shared_ptr<Fill> fill_;
    mutable std::unordered_map<qsizetype, ContentPtr> made_;
    // Made on the first ask.
    mutable std::unique_ptr<RecordArena> arena_;
    mutable std::optional<RecordArena::Cursor> cursor_;
    mutable std::unique_ptr<ContentRowMapper> mapper_;
};

using SearchResultsPtr = std::shared_ptr<SearchResults>;

// One hit as a part of a search reads it: what orders it among the rows, and its row's copy.
struct SearchHit {
    double date;
    qint64 rowid;
    const std::byte* row;
    quint32 scan = 0; // its place among the part's hits in the order they were read
    // Newest first: date, then rowid, both descending.
    static bool newer(const SearchHit& a, const SearchHit& b)
    {
        return a.date != b.date ? a.date > b.date : a.rowid > b.rowid;
    }
};

// Hits whose copies go with them, unless taken (set to none) first.
class SearchHits {
public:
    SearchHits() = default;
    ~SearchHits();
    SearchHits(SearchHits&& other) noexcept : hits(std::move(other.hits)) { other.hits.clear(); }
    SearchHits& operator=(SearchHits&& other) noexcept;
    SearchHits(const SearchHits&) = delete;
    SearchHits& operator=(const SearchHits&) = delete;

    std::vector<SearchHit> hits;
};
