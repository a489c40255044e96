#include "store/HistoryLoader.h"

#include "store/HistoryLists.h"
#include "store/HistoryStatements.h"
#include "store/RecordArena.h"

#include <QThreadPool>

#include <exception>
#include <future>
#include <memory>

namespace {

using LoadedRecord = HistoryStatements::LoadedRecord;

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

// The parts' records, each part newest first, as one list newest first.
ContentList merged(std::vector<PartPtr>& parts)
{
    std::size_t total = 0;
    for (const PartPtr& part : parts) {
        total += part->read.records.size();
    }
    ContentList contents;
    contents.reserve(qsizetype(total));
    std::vector<qsizetype> heads(parts.size(), 0);
    const auto headOf = [&](std::size_t p) -> const LoadedRecord& {
        return parts[p]->read.records[std::size_t(heads[p])];
    };
    for (std::size_t taken = 0; taken < total; ++taken) {
        std::size_t newest = parts.size();
        for (std::size_t p = 0; p < parts.size(); ++p) {
            if (heads[p] == parts[p]->lists.recent.size()) {
                continue;
            }
            if (newest == parts.size() || LoadedRecord::newer(headOf(p), headOf(newest))) {
                newest = p;
            }
        }
        contents.append(std::move(parts[newest]->lists.recent[heads[newest]++]));
    }
    return contents;
}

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
    const auto bounds = readers.front()->rowidBounds();
    if (!bounds) {
        return readInOneQuery();
    }
    const auto [first, last] = *bounds;
    if (first > last) {
        return HistoryLists();
    }
    // Rowids may lie anywhere in 64 bits: the width is counted without a sign.
    const quint64 width = quint64(last) - quint64(first);
    const quint64 beyondOne = width / quint64(std::max<qint64>(1, leastRowsPerPart));
    const std::size_t count =
        beyondOne >= readers.size() - 1 ? readers.size() : std::size_t(beyondOne) + 1;
    // Unused with one part, where it may wrap: that part reads all.
    const quint64 span = width / count + 1;
    RecordArena arena;
    const auto readPart = [&](std::size_t index) {
        const qint64 from = qint64(quint64(first) + index * span);
        const qint64 to = index + 1 == count ? last : qint64(quint64(from) + span - 1);
        return listed(readers[index]->contentsInRowids(from, to, arena));
    };
    std::vector<std::future<PartPtr>> others;
    for (std::size_t index = 1; index < count; ++index) {
        auto task = std::make_shared<std::packaged_task<PartPtr()>>(
            [&readPart, index] { return readPart(index); });
        others.push_back(task->get_future());
        helpers.start([task] { (*task)(); });
    }
    std::vector<PartPtr> parts;
    std::exception_ptr failure;
    try {
        parts.push_back(readPart(0));
    } catch (...) {
        failure = std::current_exception();
    }
    // Every part is waited for, also after a failure: they all use the arena and the readers.
    for (auto& other : others) {
        try {
            parts.push_back(other.get());
        } catch (...) {
            failure = failure ? failure : std::current_exception();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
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
        lists.append(newestFirst);
    } else {
        lists.load(merged(parts));
    }
    return lists;
}

} // namespace HistoryLoader
