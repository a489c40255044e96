/*
 * Deletes record files in batches on a serial queue, in the order they were asked for.
 */
#include "store/DataFileRemover.h"

#include "store/DataManager.h"

void DataFileRemover::remove(std::vector<Removal> removals)
{
    if (removals.empty()) {
        return;
    }
    queue_.async([removals = std::move(removals)] {
        const DataManager& manager = DataManager::sharedManager();
        for (const Removal& removal : removals) {
            manager.deleteDataOfContent(removal.first, removal.second);
        }
    });
}

void DataFileRemover::finish()
{
    // An empty synchronous job returns only once every earlier batch has run.
    queue_.sync([] {});
}
