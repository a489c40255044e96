#pragma once

#include "store/ContentList.h"
#include "store/RecordArena.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class ContentRowMapper;
class PBContent;

// What a search found, newest first: copies of the rows (RowCopy), each made into a record only
// when it is first asked for, then the same record object at every ask. A keystroke that matches
// most of the history thus makes records of the rows shown alone. Every record is a new object,
// never a list entry of the store. One thread at a time: the search's, then the main thread's.
class SearchResults {
public:
    // Takes over the copies.
    explicit SearchResults(std::vector<const std::byte*> newestFirst = {});
    ~SearchResults();
    SearchResults(const SearchResults&) = delete;
    SearchResults& operator=(const SearchResults&) = delete;

    qsizetype size() const { return qsizetype(rows_.size()); }
    bool isEmpty() const { return rows_.empty(); }
    // The record of hit `index`, made on the first ask; none outside the hits.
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
    std::vector<const std::byte*> rows_;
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
