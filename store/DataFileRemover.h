#pragma once

#include "core/SerialQueue.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// Removes the data files of deleted records on a thread of its own, so that clearing a large
// history never holds the thread that asks: a hundred thousand unlinks take seconds.
// Removals run in the order they were asked for, and all of them before the remover is gone.
// Usable from any thread.
class DataFileRemover {
public:
    // One record's data paths (as `DataManager::deleteDataOfContent` takes them) and its uuid.
    using Removal = std::pair<std::optional<QStringList>, QString>;

    DataFileRemover() = default;
    DataFileRemover(const DataFileRemover&) = delete;
    DataFileRemover& operator=(const DataFileRemover&) = delete;

    // Hands the records' files to the removal thread; returns at once.
    void remove(std::vector<Removal> removals);
    // Waits until every file asked for so far is removed, as before the process ends.
    void finish();
    // Removes what was asked for and joins the removal thread; later removals run on the
    // caller.
    void close() { queue_.finish(); }

private:
    SerialQueue queue_{"qb-file-remove"};
};
