#pragma once

#include "store/ContentImage.h"

#include <QCache>
#include <QString>

#include <mutex>
#include <optional>

// The decoded icons of image records by record uuid, the least recently used going first once
// their pixels pass a budget. Image records keep no pixels of their own: scrolling through
// thousands of screenshots holds only the icons of the last pages shown. Any thread.
class ImageIconCache {
public:
    static constexpr qsizetype kDefaultBudget = 32 * 1024 * 1024;

    static ImageIconCache& shared();

    explicit ImageIconCache(qsizetype budgetBytes = kDefaultBudget);
    ImageIconCache(const ImageIconCache&) = delete;
    ImageIconCache& operator=(const ImageIconCache&) = delete;

    std::optional<ContentImage> find(const QString& uuid);
    // Keeps `image` at the cost of its pixels and answers what the cache holds for `uuid`: an
    // icon that another thread put there first wins, so every caller shows the same one.
    ContentImage insert(const QString& uuid, const ContentImage& image, qsizetype pixelBytes);

    // Bytes of pixels held, and the budget they stay within.
    qsizetype cost() const;
    qsizetype budget() const;
    qsizetype count() const;

private:
    mutable std::mutex mutex_;
    QCache<QString, ContentImage> icons_;
};
