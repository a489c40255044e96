#include "store/HistoryLoader.h"

#include "store/HistoryStatements.h"
#include "store/RecordArena.h"

#include <QThreadPool>

#include <exception>
#include <future>
#include <memory>

namespace {

using Part = std::optional<HistoryStatements::LoadedPart>;

// The parts, each newest first, as one list newest first.
ContentList merged(std::vector<Part>& parts)
{
    std::size_t total = 0;
    for (const Part& part : parts) {
        total += part->records.size();
    }
    ContentList contents;
    contents.reserve(qsizetype(total));
    std::vector<std::size_t> heads(parts.size(), 0);
    for (std::size_t taken = 0; taken < total; ++taken) {
        std::size_t newest = parts.size();
        for (std::size_t p = 0; p < parts.size(); ++p) {
            if (heads[p] == parts[p]->records.size()) {
                continue;
            }
            if (newest == parts.size() ||
                HistoryStatements::LoadedRecord::newer(parts[p]->records[heads[p]],
                                                       parts[newest]->records[heads[newest]])) {
                newest = p;
            }
        }
        contents.append(std::move(parts[newest]->records[heads[newest]++].content));
    }
    return contents;
}

} // namespace

namespace HistoryLoader {

std::optional<ContentList> load(const std::vector<HistoryStatements*>& readers,
                                QThreadPool& helpers, qint64 leastRowsPerPart)
{
    if (readers.empty()) {
        return std::nullopt;
    }
    const auto bounds = readers.front()->rowidBounds();
    if (!bounds) {
        // A table without rowids, or one that cannot be read: the one ordered query decides.
        return readers.front()->allContents();
    }
    const auto [first, last] = *bounds;
    if (first > last) {
        return ContentList();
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
        return readers[index]->contentsInRowids(from, to, arena);
    };
    std::vector<std::future<Part>> others;
    for (std::size_t index = 1; index < count; ++index) {
        auto task = std::make_shared<std::packaged_task<Part()>>(
            [&readPart, index] { return readPart(index); });
        others.push_back(task->get_future());
        helpers.start([task] { (*task)(); });
    }
    std::vector<Part> parts;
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
    for (const Part& part : parts) {
        if (!part || !part->ordered) {
            parts.clear();
            return readers.front()->allContents();
        }
    }
    return merged(parts);
}

} // namespace HistoryLoader
