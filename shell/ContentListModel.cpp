/*
 * Feeds a list view either a record list, the store's borrowed by pointer or one held in own_, or
 * search results, with display rows reversed while asc_ is set. shown_ is the snapshot the rows
 * show; followList compares it with the store's list through a common prefix, a common suffix and
 * runs in the middle, and tells each change as row inserts and removes, falling back to a reset
 * for moves, reloads or large changes. Lists and results that stop being shown are handed to
 * releaseAway only after the views have let go of them.
 */
#include "shell/ContentListModel.h"

#include "core/MainQueue.h"
#include "store/PBContent.h"

#include <unordered_set>

namespace {

// Beyond these a change is told as a reset: telling it row by row would cost more than the
// rows it keeps (a reload makes every record anew, a clear takes records from all over).
constexpr qsizetype kMaxChangedEntries = 2048;
// The most separate insert or remove runs a middle may take before a reset is cheaper.
constexpr int kMaxRuns = 32;

} // namespace

ContentListModel::ContentListModel(QObject* parent) : QAbstractListModel(parent) {}

ContentListModel::~ContentListModel()
{
    // Two releases, the shared holder first: the second then holds the records alone.
    if (own_) {
        PBContent::releaseAway(std::move(*own_));
    }
    PBContent::releaseAway(std::move(shown_));
    resultList_.reset();
    SearchResults::releaseAway(std::move(results_));
}

const ContentList* ContentListModel::contents() const
{
    if (!results_) {
        return list_;
    }
    if (!resultList_) {
        // Search results are made into a full list only on the first ask, and that list is kept
        // until the next reset.
        resultList_ = results_->all();
    }
    return &*resultList_;
}

void ContentListModel::showList(const ContentList* list)
{
    QB_ASSERT_MAIN_THREAD();
    // The old own list lives until the reset has ended, so no row points into freed storage while
    // the views still read them.
    std::optional<ContentList> previous = std::move(own_);
    own_.reset();
    list_ = list;
    resetTo(list_ ? *list_ : ContentList());
    if (previous) {
        PBContent::releaseAway(std::move(*previous));
    }
}

void ContentListModel::showOwnList(ContentList list)
{
    QB_ASSERT_MAIN_THREAD();
    std::optional<ContentList> previous = std::move(own_);
    own_ = std::move(list);
    list_ = &*own_;
    resetTo(*own_);
    if (previous) {
        PBContent::releaseAway(std::move(*previous));
    }
}

void ContentListModel::showResults(SearchResultsPtr results)
{
    QB_ASSERT_MAIN_THREAD();
    std::optional<ContentList> previous = std::move(own_);
    own_.reset();
    list_ = nullptr;
    // A null result set becomes an empty one, so the model stays in results mode with no rows.
    resetTo(ContentList(), results ? std::move(results) : std::make_shared<SearchResults>());
    if (previous) {
        PBContent::releaseAway(std::move(*previous));
    }
}

void ContentListModel::setAsc(bool asc)
{
    if (asc_ == asc) {
        return;
    }
    beginResetModel();
    asc_ = asc;
    endResetModel();
}

void ContentListModel::followList()
{
    QB_ASSERT_MAIN_THREAD();
    if (!list_) {
        return;
    }
    const ContentList& now = *list_;
    // Shared storage of the same size means the list has not changed since it was last taken.
    if (shown_.size() == now.size() && shown_.constData() == now.constData()) {
        return; // the same storage: nothing changed
    }
    if (applyRowByRow(now)) {
        // The entries already match; assigning shares the storage again, so the next unchanged
        // followList returns at once.
        shown_ = now; // the same entries: share the storage again
    } else {
        resetTo(now);
    }
}

void ContentListModel::resetTo(const ContentList& list, SearchResultsPtr results)
{
    beginResetModel();
    // The swaps happen between the reset signals; the old entries are released only after the
    // views have reset.
    ContentList previous = std::exchange(shown_, list);
    SearchResultsPtr previousResults = std::exchange(results_, std::move(results));
    std::optional<ContentList> previousResultList = std::exchange(resultList_, std::nullopt);
    endResetModel();
    PBContent::releaseAway(std::move(previous));
    // The results hold every record of their list too: they let go of them all together.
    previousResultList.reset();
    SearchResults::releaseAway(std::move(previousResults));
}

bool ContentListModel::applyRowByRow(const ContentList& now)
{
    const qsizetype before = shown_.size();
    const qsizetype after = now.size();
    const qsizetype common = std::min(before, after);
    qsizetype prefix = 0;
    // Example: shown [a,b,c] and now [n,a,b,c] give prefix 0 and suffix 3, so removed is 0, added
    // is 1, and one row is inserted at the top.
    while (prefix < common && shown_[prefix] == now[prefix]) {
        ++prefix;
    }
    qsizetype suffix = 0;
    // The suffix stops where the prefix ends, so the two never overlap.
    while (suffix < common - prefix && shown_[before - 1 - suffix] == now[after - 1 - suffix]) {
        ++suffix;
    }
    const qsizetype oldEnd = before - suffix;
    const qsizetype newEnd = after - suffix;
    const qsizetype removed = oldEnd - prefix;
    const qsizetype added = newEnd - prefix;
    if (removed == 0 && added == 0) {
        return true;
    }
    if (removed == 0) {
        insertEntries(prefix, now, prefix, added);
        return true;
    }
    if (added == 0) {
        removeEntries(prefix, removed);
        return true;
    }
    // A mixed change above 2048 entries is told as a reset.
    if (removed + added > kMaxChangedEntries) {
        return false;
    }
    // Records keep their order: those of the old middle that are not in the new one went, those
    // of the new middle that were not in the old one came; anything else moved.
    const ContentList old = shown_.mid(prefix, removed);
    std::unordered_set<const PBContent*> wasThere;
    std::unordered_set<const PBContent*> isThere;
    wasThere.reserve(std::size_t(removed));
    isThere.reserve(std::size_t(added));
    for (const ContentPtr& content : old) {
        wasThere.insert(content.get());
    }
    for (qsizetype j = prefix; j < newEnd; ++j) {
        isThere.insert(now[j].get());
    }
    // Nothing kept: a reload's new objects, which show the same records anew.
    if (std::none_of(old.cbegin(), old.cend(),
                     [&](const ContentPtr& content) { return isThere.count(content.get()); })) {
        return false;
    }
    qsizetype i = 0; // in `old`
    qsizetype j = prefix;
    qsizetype at = prefix; // in shown_
    int runs = 0;
    // at follows the same position in shown_ as it is edited, while i walks the old middle and j
    // the new one.
    while (i < removed || j < newEnd) {
        if (i < removed && j < newEnd && old[i] == now[j]) {
            ++i;
            ++j;
            ++at;
            continue;
        }
        // Each insert or remove run counts once; more than 32 turn the change into a reset.
        if (++runs > kMaxRuns) {
            return false;
        }
        if (i < removed && !isThere.count(old[i].get())) {
            qsizetype run = 1;
            while (i + run < removed && !isThere.count(old[i + run].get())) {
                ++run;
            }
            removeEntries(at, run);
            i += run;
        } else if (j < newEnd && !wasThere.count(now[j].get())) {
            qsizetype run = 1;
            while (j + run < newEnd && !wasThere.count(now[j + run].get())) {
                ++run;
            }
            insertEntries(at, now, j, run);
            at += run;
            j += run;
        } else {
            return false; // a record moved
        }
    }
    // The walk must leave shown_ equal to the new list; if not, the caller resets over the partial
    // edits.
    return shown_.size() == after &&
           std::equal(shown_.cbegin() + prefix, shown_.cbegin() + newEnd, now.cbegin() + prefix);
}

std::pair<int, int> ContentListModel::displayRows(qsizetype first, qsizetype count,
                                                  qsizetype size) const
{
    // Example: size 5, first 1, count 2 gives rows 1 to 2, or 2 to 3 with asc, where list index 0
    // is the last row.
    const qsizetype last = first + count - 1;
    if (asc_) {
        return {int(size - 1 - last), int(size - 1 - first)};
    }
    return {int(first), int(last)};
}

void ContentListModel::removeEntries(qsizetype first, qsizetype count)
{
    const auto [top, bottom] = displayRows(first, count, shown_.size());
    beginRemoveRows(QModelIndex(), top, bottom);
    shown_.remove(first, count);
    endRemoveRows();
}

void ContentListModel::insertEntries(qsizetype first, const ContentList& from, qsizetype at,
                                     qsizetype count)
{
    // The mapping uses the size after the insert, so the reversed rows match the list once the
    // entries are in.
    const auto [top, bottom] = displayRows(first, count, shown_.size() + count);
    beginInsertRows(QModelIndex(), top, bottom);
    // A single record at the front, the common case of a new entry, is prepended directly.
    if (first == 0 && count == 1) {
        shown_.prepend(from[at]);
    } else {
        // Null placeholders make room for the run, then the run is copied over them from the new
        // list.
        shown_.insert(first, count, ContentPtr());
        std::copy(from.cbegin() + at, from.cbegin() + at + count, shown_.begin() + first);
    }
    endInsertRows();
}

ContentPtr ContentListModel::contentWithRow(qint64 row) const
{
    const qint64 total = count();
    // With asc the row is counted from the end; a row outside 0 to count-1 gives null.
    const qint64 index = asc_ ? total - 1 - row : row;
    if (index < 0 || index >= total) {
        return nullptr;
    }
    return results_ ? results_->at(index) : shown_.at(index);
}

qint64 ContentListModel::rowOfRecord(const ContentPtr& content) const
{
    if (!content) {
        return -1;
    }
    if (results_) {
        const qsizetype index = results_->indexOf(content);
        return index < 0 ? -1 : asc_ ? count() - 1 - index : index;
    }
    // Pointer identity first; a reload's new object for the same record is then found by its uuid.
    qsizetype index = shown_.indexOf(content);
    if (index < 0) {
        const auto found =
            std::find_if(shown_.cbegin(), shown_.cend(), [&](const ContentPtr& entry) {
                return entry && entry->hasSameUuid(*content);
            });
        index = found == shown_.cend() ? -1 : found - shown_.cbegin();
    }
    if (index < 0) {
        return -1;
    }
    return asc_ ? count() - 1 - index : index;
}

int ContentListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : int(count());
}

QVariant ContentListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return QVariant();
    }
    const ContentPtr content = contentWithRow(index.row());
    if (!content) {
        return QVariant();
    }
    switch (role) {
    case Qt::DisplayRole:
        // A record without a keyword shows as empty text.
        return content->keyword().value_or(QString());
    case UuidRole:
        return content->uuid();
    default:
        return QVariant();
    }
}
