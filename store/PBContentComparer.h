#pragma once

#include <QList>

#include <functional>
#include <memory>
#include <optional>

class PBContent;

// The capture gate: decides by the copy mode whether a batch of new records is stored.
// "Copy" (0) stores every batch that does not repeat the last stored one; "Copy twice" (any
// other mode) stores a batch when the same content comes twice in a row, once per run.
class PBContentComparer {
public:
    using ContentList = QList<std::shared_ptr<PBContent>>;
    using CopyModeSource = std::function<qint64()>;

    // Reads the copy mode from the shared settings on every call.
    PBContentComparer();
    explicit PBContentComparer(CopyModeSource copyMode);

    // True when `batch` is to be stored. Updates the remembered batch and the flag.
    bool pushAndCompareDataArray(const ContentList& batch);

    const std::optional<ContentList>& lastDataArray() const { return lastDataArray_; }
    // True when the remembered batch has been let through to the store.
    bool marked() const { return marked_; }
    void setMarked(bool marked) { marked_ = marked; }

    // Equal in length and, position by position, by the records' own equality.
    static bool isEqualBatch(const ContentList& a, const ContentList& b);

private:
    CopyModeSource copyMode_;
    std::optional<ContentList> lastDataArray_;
    bool marked_ = false;
};
