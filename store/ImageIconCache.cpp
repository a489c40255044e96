/*
 * A process-wide least-recently-used store of decoded icons behind one mutex: every method takes
 * the lock, so lookups, inserts and the size queries may come from any thread, and the QCache
 * evicts the oldest entries once the summed pixel costs pass the budget.
 */
#include "store/ImageIconCache.h"

#include <algorithm>

ImageIconCache& ImageIconCache::shared()
{
    // Built once, on the first call; the language makes that first construction thread-safe.
    static ImageIconCache cache;
    return cache;
}

ImageIconCache::ImageIconCache(qsizetype budgetBytes) : icons_(budgetBytes) {}

std::optional<ContentImage> ImageIconCache::find(const QString& uuid)
{
    const std::lock_guard lock(mutex_);
    // Looking up through object() also makes the entry the most recently used.
    if (const ContentImage* image = icons_.object(uuid)) {
        return *image;
    }
    return std::nullopt;
}

ContentImage ImageIconCache::insert(const QString& uuid, const ContentImage& image,
                                    qsizetype pixelBytes)
{
    const std::lock_guard lock(mutex_);
    if (const ContentImage* held = icons_.object(uuid)) {
        return *held;
    }
    // An icon too large for the whole budget is answered, not kept.
    icons_.insert(uuid, new ContentImage(image), std::max<qsizetype>(1, pixelBytes));
    // The caller gets its own image back whether or not QCache kept the copy: QCache refuses, and
    // deletes, a copy costing more than the whole budget, and a cost of 0 was raised to 1.
    return image;
}

qsizetype ImageIconCache::cost() const
{
    const std::lock_guard lock(mutex_);
    return icons_.totalCost();
}

qsizetype ImageIconCache::budget() const
{
    const std::lock_guard lock(mutex_);
    return icons_.maxCost();
}

qsizetype ImageIconCache::count() const
{
    const std::lock_guard lock(mutex_);
    return icons_.count();
}
