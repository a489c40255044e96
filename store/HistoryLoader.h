#pragma once

#include "store/HistoryLists.h"
#include "store/SearchResults.h"

#include <QString>

#include <functional>

#include <optional>
#include <vector>

class HistoryStatements;
class QThreadPool;

// Reads every row of pb_items as records, newest first, in parts read side by side: each part
// a range of rowids, read on one of several connections, all connections on one snapshot. The parts
// are merged in the order of a query by date over its index (date, then rowid, both descending).
namespace HistoryLoader {

// The fewest rows worth a part of their own: below that, handing a part to a helper costs more
// than it saves.
constexpr qint64 kLeastRowsPerPart = 2048;

// `readers[0]` reads on the calling thread, the others on `helpers`, each taking the next part in
// turn: a few parts per reader, as many as the rows are worth (one per `leastRowsPerPart`
// rowids). A table that these parts cannot read in order (a date
// that is not a number, no rowids, a failed part) is read by `readers[0]` in one ordered query
// instead. None when that query fails too.
std::optional<HistoryLists> load(const std::vector<HistoryStatements*>& readers,
                                 QThreadPool& helpers, qint64 leastRowsPerPart = kLeastRowsPerPart);

// The rows whose keyword is LIKE "%text%", as HistoryStatements::resultsMatching gives them
// (newest first, ties by rowid), read in the same parts side by side: first the hits, then the
// copies of their rows. None when the queries fail. With `early`, the results go to it as soon
// as the hits are merged (the copies of those a window shows first made), and the call returns
// none once the rest are copied, or no longer wanted.
SearchResultsPtr search(const std::vector<HistoryStatements*>& readers, QThreadPool& helpers,
                        const QString& text, qint64 leastRowsPerPart = kLeastRowsPerPart,
                        const std::function<void(SearchResultsPtr)>& early = {});

} // namespace HistoryLoader
