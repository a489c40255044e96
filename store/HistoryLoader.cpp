#include "store/HistoryLoader.h"

#include "store/HistoryLists.h"
#include "store/HistoryStatements.h"
#include "store/RecordArena.h"

#include <QThreadPool>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <utility>

namespace {

using LoadedRecord = HistoryStatements::LoadedRecord;

// A reload cuts the table into a few parts per reader, taken in turn: on a busy machine the
// readers get unequal shares of the processors, and one part per reader would leave the reload
// waiting for the slowest.
constexpr std::size_t kPartsPerReader = 4;

// One part as read: what orders its records (newest first; their records moved out) and the
// lists of those records, made on the part's own thread while they are still in its cache.
struct Part {
    HistoryStatements::LoadedPart read;
    HistoryLists lists;
};
using PartPtr = std::unique_ptr<Part>;

PartPtr listed(std::optional<HistoryStatements::LoadedPart> read)
{
    if (!read || !read->ordered) {
        return nullptr;
    }
    auto part = std::make_unique<Part>();
    ContentList contents;
    contents.reserve(qsizetype(read->records.size()));
    for (LoadedRecord& record : read->records) {
        contents.append(std::move(record.content));
    }
    part->read = std::move(*read);
    part->lists.load(std::move(contents));
    return part;
}

// Whether the parts, from the last (highest rowids) to the first, follow one another: every
// record of a part newer than every record of the part before it. Rows mostly come in the
// order of their dates, so their lists then only need to be joined.
bool follow(const std::vector<PartPtr>& parts)
{
    const LoadedRecord* newestBefore = nullptr; // of the part with the next lower rowids
    for (const PartPtr& part : parts) {
        const std::vector<LoadedRecord>& records = part->read.records;
        if (records.empty()) {
            continue;
        }
        if (newestBefore && !LoadedRecord::newer(records.back(), *newestBefore)) {
            return false;
        }
        newestBefore = &records.front();
    }
    return true;
}

// Makes the pages of [begin, begin + bytes) present at once, instead of one fault at a time
// when they are first written: a fault per page costs more than copying the page's entries.
// Pages only partly inside are left to fault as usual.
void makePresent(const void* begin, std::size_t bytes)
{
    static const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto from = (std::uintptr_t(begin) + page - 1) / page * page;
    const auto to = (std::uintptr_t(begin) + bytes) / page * page;
    if (to > from) {
        // On failure (an older kernel) the pages fault as they are written.
        (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    }
}

// Runs `work(index)` for each index below `count`: 0 on the calling thread, the others on
// `helpers`; waits for all, and then throws what the first failed one threw. The results come
// in the order of the indexes.
template <typename Result, typename Work>
std::vector<Result> sideBySide(std::size_t count, QThreadPool& helpers, const Work& work)
{
    if (count == 0) {
        return {};
    }
    std::vector<std::future<Result>> others;
    for (std::size_t index = 1; index < count; ++index) {
        auto task =
            std::make_shared<std::packaged_task<Result()>>([&work, index] { return work(index); });
        others.push_back(task->get_future());
        helpers.start([task] { (*task)(); });
    }
    std::vector<Result> results;
    std::exception_ptr failure;
    try {
        results.push_back(work(0));
    } catch (...) {
        failure = std::current_exception();
    }
    // Every one is waited for, also after a failure: they use what the caller holds.
    for (auto& other : others) {
        try {
            results.push_back(other.get());
        } catch (...) {
            failure = failure ? failure : std::current_exception();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    return results;
}

// Runs `work(worker, part)` for each part below `parts` on up to `workers` workers: worker 0 on
// the calling thread, the others on `helpers`. Each worker takes the next part no one has taken,
// so a worker that gets less of the processor (a busy machine) holds the rest up by no more than
// the part it is on. Waits for all, and then throws what the first failed one threw. The results
// come in the order of the parts.
template <typename Result, typename Work>
std::vector<Result> takenInTurn(std::size_t workers, std::size_t parts, QThreadPool& helpers,
                                const Work& work)
{
    std::vector<Result> results(parts);
    std::atomic<std::size_t> next{0};
    (void)sideBySide<bool>(std::min(workers, parts), helpers, [&](std::size_t worker) {
        try {
            for (std::size_t part = next++; part < parts; part = next++) {
                results[part] = work(worker, part);
            }
        } catch (...) {
            next = parts; // the others stop at their next part
            throw;
        }
        return true;
    });
    return results;
}

// The parts' lists, newest part first, joined into `lists`. Their room is made first, and each
// part makes the pages of its own stretch of every list present on a thread of its own.
void join(HistoryLists& lists, const std::vector<HistoryLists*>& newestFirst, QThreadPool& helpers)
{
    if (newestFirst.empty()) {
        return;
    }
    if (newestFirst.size() == 1) {
        lists = std::move(*newestFirst.front());
        return;
    }
    lists.reserve(newestFirst);
    std::array<qsizetype, 6> starts{};
    std::vector<std::array<qsizetype, 6>> partStarts;
    for (HistoryLists* part : newestFirst) {
        partStarts.push_back(starts);
        for (std::size_t l = 0; l < starts.size(); ++l) {
            starts[l] += part->all()[l]->size();
        }
    }
    const std::array<ContentList*, 6> all = lists.all();
    (void)takenInTurn<bool>(std::size_t(helpers.maxThreadCount()) + 1, newestFirst.size(), helpers,
                            [&](std::size_t, std::size_t p) {
                                for (std::size_t l = 0; l < all.size(); ++l) {
                                    makePresent(all[l]->constData() + partStarts[p][l],
                                                std::size_t(newestFirst[p]->all()[l]->size()) *
                                                    sizeof(ContentPtr));
                                }
                                return true;
                            });
    lists.append(newestFirst);
}

// The records of parts that are each newest first, as one list newest first: `orders[p]` is
// what orders part p's records, `take(p, i)` gives up its i-th record.
template <typename Take>
ContentList mergedNewestFirst(const std::vector<const std::vector<LoadedRecord>*>& orders,
                              Take take)
{
    std::size_t total = 0;
    for (const std::vector<LoadedRecord>* order : orders) {
        total += order->size();
    }
    ContentList contents;
    contents.reserve(qsizetype(total));
    std::vector<std::size_t> heads(orders.size(), 0);
    const auto headOf = [&](std::size_t p) -> const LoadedRecord& {
        return (*orders[p])[heads[p]];
    };
    // The parts with records left, the one with the newest head on top.
    const auto older = [&](std::size_t a, std::size_t b) {
        return LoadedRecord::newer(headOf(b), headOf(a));
    };
    std::vector<std::size_t> left;
    for (std::size_t p = 0; p < orders.size(); ++p) {
        if (!orders[p]->empty()) {
            left.push_back(p);
        }
    }
    std::make_heap(left.begin(), left.end(), older);
    while (!left.empty()) {
        std::pop_heap(left.begin(), left.end(), older);
        const std::size_t newest = left.back();
        contents.append(take(newest, heads[newest]++));
        if (heads[newest] == orders[newest]->size()) {
            left.pop_back();
        } else {
            std::push_heap(left.begin(), left.end(), older);
        }
    }
    return contents;
}

// The parts' records, each part newest first, as one list newest first.
ContentList merged(std::vector<PartPtr>& parts)
{
    std::vector<const std::vector<LoadedRecord>*> orders;
    for (const PartPtr& part : parts) {
        orders.push_back(&part->read.records);
    }
    return mergedNewestFirst(orders, [&parts](std::size_t p, std::size_t i) {
        return std::move(parts[p]->lists.recent[qsizetype(i)]);
    });
}

// The table's rowids cut into as many ranges as the readers and the rows are worth, each read
// by `readRange(reader, first, last, arena)` on a reader of its own, side by side: `readers[0]`
// on the calling thread, the others on `helpers`. The results come in the order of the
// ranges; none when the table's rowids cannot be read (no rowids, no table).
template <typename Result, typename ReadRange>
std::optional<std::vector<Result>>
readSideBySide(const std::vector<HistoryStatements*>& readers, QThreadPool& helpers,
               qint64 leastRowsPerPart, const ReadRange& readRange, std::size_t partsPerReader = 1)
{
    const auto bounds = readers.front()->rowidBounds();
    if (!bounds) {
        return std::nullopt;
    }
    const auto [first, last] = *bounds;
    if (first > last) {
        return std::vector<Result>();
    }
    // Rowids may lie anywhere in 64 bits: the width is counted without a sign.
    const quint64 width = quint64(last) - quint64(first);
    const quint64 beyondOne = width / quint64(std::max<qint64>(1, leastRowsPerPart));
    const std::size_t most = readers.size() * std::max<std::size_t>(1, partsPerReader);
    const std::size_t count = beyondOne >= most - 1 ? most : std::size_t(beyondOne) + 1;
    // Unused with one part, where it may wrap: that part reads all.
    const quint64 span = width / count + 1;
    RecordArena arena;
    return takenInTurn<Result>(
        readers.size(), count, helpers,
        [&, first = first, last = last](std::size_t reader, std::size_t index) {
            const qint64 from = qint64(quint64(first) + index * span);
            const qint64 to = index + 1 == count ? last : qint64(quint64(from) + span - 1);
            return readRange(*readers[reader], from, to, arena);
        });
}

// The table's rowids cut into as many ranges as the readers and the rows are worth (one per
// `leastRowsPerPart` rowids, at most one per reader), lowest first, as readSideBySide cuts
// them; none when they cannot be read (no rowids, no table), no range when the table is empty.
std::optional<std::vector<std::pair<qint64, qint64>>>
rangesOf(const std::vector<HistoryStatements*>& readers, qint64 leastRowsPerPart)
{
    const auto bounds = readers.front()->rowidBounds();
    if (!bounds) {
        return std::nullopt;
    }
    const auto [first, last] = *bounds;
    std::vector<std::pair<qint64, qint64>> ranges;
    if (first > last) {
        return ranges;
    }
    // Rowids may lie anywhere in 64 bits: the width is counted without a sign.
    const quint64 width = quint64(last) - quint64(first);
    const quint64 beyondOne = width / quint64(std::max<qint64>(1, leastRowsPerPart));
    const std::size_t count =
        beyondOne >= readers.size() - 1 ? readers.size() : std::size_t(beyondOne) + 1;
    // Unused with one part, where it may wrap: that part reads all.
    const quint64 span = width / count + 1;
    for (std::size_t index = 0; index < count; ++index) {
        const qint64 from = qint64(quint64(first) + index * span);
        const qint64 to = index + 1 == count ? last : qint64(quint64(from) + span - 1);
        ranges.emplace_back(from, to);
    }
    return ranges;
}

// Ends the filling of results however the search ends: nobody waits for copies that no longer
// come.
class FinishOnExit {
public:
    explicit FinishOnExit(SearchResults::Fill& fill) : fill_(fill) {}
    ~FinishOnExit() { fill_.finish(); }
    FinishOnExit(const FinishOnExit&) = delete;
    FinishOnExit& operator=(const FinishOnExit&) = delete;

private:
    SearchResults::Fill& fill_;
};

// How many hits at either end of the results are copied before they go: more than a window
// shows, newest or oldest first.
constexpr qsizetype kFirstCopies = 64;

} // namespace

namespace HistoryLoader {

std::optional<HistoryLists> load(const std::vector<HistoryStatements*>& readers,
                                 QThreadPool& helpers, qint64 leastRowsPerPart)
{
    if (readers.empty()) {
        return std::nullopt;
    }
    // For a table that the parts cannot read in order (a date that is not a number, no rowids,
    // a failed part): the one ordered query decides.
    const auto readInOneQuery = [&]() -> std::optional<HistoryLists> {
        std::optional<ContentList> contents = readers.front()->allContents();
        if (!contents) {
            return std::nullopt;
        }
        HistoryLists lists;
        lists.load(std::move(*contents));
        return lists;
    };
    std::optional<std::vector<PartPtr>> read = readSideBySide<PartPtr>(
        readers, helpers, leastRowsPerPart,
        [](HistoryStatements& reader, qint64 first, qint64 last, RecordArena& arena) {
            return listed(reader.contentsInRowids(first, last, arena));
        },
        kPartsPerReader);
    if (!read) {
        return readInOneQuery();
    }
    std::vector<PartPtr>& parts = *read;
    for (const PartPtr& part : parts) {
        if (!part) {
            parts.clear();
            return readInOneQuery();
        }
    }
    HistoryLists lists;
    if (follow(parts)) {
        std::vector<HistoryLists*> newestFirst;
        for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
            newestFirst.push_back(&(*part)->lists);
        }
        join(lists, newestFirst, helpers);
    } else {
        lists.load(merged(parts));
    }
    return lists;
}

SearchResultsPtr search(const std::vector<HistoryStatements*>& readers, QThreadPool& helpers,
                        const QString& text, qint64 leastRowsPerPart,
                        const std::function<void(SearchResultsPtr)>& early)
{
    const auto handOver = [&](SearchResultsPtr results) {
        if (!early) {
            return results;
        }
        early(std::move(results));
        return SearchResultsPtr();
    };
    if (readers.empty()) {
        return handOver(nullptr);
    }
    // A table without rowids, or a part that failed: the one scan decides.
    const auto inOneScan = [&] { return handOver(readers.front()->resultsMatching(text)); };
    const auto ranges = rangesOf(readers, leastRowsPerPart);
    if (!ranges) {
        return inOneScan();
    }
    using Hits = std::optional<std::vector<SearchHit>>;
    std::vector<Hits> parts = sideBySide<Hits>(ranges->size(), helpers, [&](std::size_t index) {
        return readers[index]->hitsInRowids(text, (*ranges)[index].first, (*ranges)[index].second);
    });
    if (std::any_of(parts.cbegin(), parts.cend(), [](const Hits& hits) { return !hits; })) {
        return inOneScan();
    }
    if (!readers.front()->prepareCopies()) {
        return inOneScan();
    }
    // The parts' hits merged newest first: each hit's place, by the order its part read it.
    std::size_t total = 0;
    std::vector<std::vector<qsizetype>> places(parts.size());
    std::vector<std::vector<qint64>> partRowids(parts.size());
    for (std::size_t p = 0; p < parts.size(); ++p) {
        total += parts[p]->size();
        places[p].resize(parts[p]->size());
        partRowids[p].resize(parts[p]->size());
    }
    std::vector<qint64> rowids(total);
    std::vector<std::size_t> heads(parts.size(), 0);
    for (std::size_t taken = 0; taken < total; ++taken) {
        std::size_t newest = parts.size();
        for (std::size_t p = 0; p < parts.size(); ++p) {
            if (heads[p] < parts[p]->size() &&
                (newest == parts.size() ||
                 SearchHit::newer((*parts[p])[heads[p]], (*parts[newest])[heads[newest]]))) {
                newest = p;
            }
        }
        const SearchHit& hit = (*parts[newest])[heads[newest]++];
        places[newest][hit.scan] = qsizetype(taken);
        partRowids[newest][hit.scan] = hit.rowid;
        rowids[taken] = hit.rowid;
    }
    const auto fill = std::make_shared<SearchResults::Fill>(qsizetype(total));
    const FinishOnExit finishing(*fill);
    RecordArena arena;
    {
        // What a window shows first, at either end, is there when the results go.
        RecordArena::Cursor cursor(arena);
        for (std::size_t taken = 0; taken < total; ++taken) {
            if (taken == std::size_t(kFirstCopies) && total > 2 * std::size_t(kFirstCopies)) {
                taken = total - std::size_t(kFirstCopies);
            }
            readers.front()->copyHit(rowids[taken], qsizetype(taken), cursor, *fill);
        }
    }
    SearchResultsPtr results = handOver(std::make_shared<SearchResults>(fill));
    if (total > 2 * std::size_t(kFirstCopies)) {
        // The rest, read again side by side in the same snapshots; a part that fails leaves its
        // hits without records, and results no longer wanted stop it.
        (void)sideBySide<bool>(ranges->size(), helpers, [&](std::size_t index) {
            return places[index].empty() ||
                   readers[index]->copyHitsInRowids(text, (*ranges)[index].first,
                                                    (*ranges)[index].second, places[index],
                                                    partRowids[index], arena, *fill);
        });
    }
    return results;
}

} // namespace HistoryLoader
