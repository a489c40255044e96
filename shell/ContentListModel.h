#pragma once

#include "store/ContentList.h"
#include "store/SearchResults.h"

#include <QAbstractListModel>

#include <optional>

// What a history list shows, in display order: the store's own list (never copied), a list of
// its own, or a search's results (whose records are made as rows ask for them); none at all
// before one is given. The rows are the list as it
// stood at the last `followList()`: a change of the store's list reaches the rows only then, as
// the inserts and removes that turn one into the other (a reset when that is most of the list,
// or when records moved), so a view keeps its rows, and a selection its record, across a change
// above it. Main thread only.
class ContentListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        UuidRole = Qt::UserRole + 1,
    };

    explicit ContentListModel(QObject* parent = nullptr);
    ~ContentListModel() override;

    // Shows the store's list in place; it must outlive the model. A reset.
    void showList(const ContentList* list);
    // Shows a list of the model's own. A reset.
    void showOwnList(ContentList list);
    // Shows a search's results. A reset.
    void showResults(SearchResultsPtr results);
    // Brings the rows to what the store's list now holds.
    void followList();

    // The list shown, or none; of search results, every record (all made at the first ask).
    const ContentList* contents() const;

    bool asc() const { return asc_; }
    // A reset when the order changes.
    void setAsc(bool asc);

    qint64 count() const { return results_ ? results_->size() : shown_.size(); }
    // The record in display row `row`: newest first, or oldest first with asc; none outside.
    ContentPtr contentWithRow(qint64 row) const;
    // The display row of the record with the uuid of `content`, or -1.
    qint64 rowOfRecord(const ContentPtr& content) const;

    // QAbstractItemModel: the keyword as the display text, the uuid under UuidRole.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    // Display rows of `count` entries from list index `first` in a list of `size` entries.
    std::pair<int, int> displayRows(qsizetype first, qsizetype count, qsizetype size) const;
    void removeEntries(qsizetype first, qsizetype count);
    void insertEntries(qsizetype first, const ContentList& from, qsizetype at, qsizetype count);
    // Shows the list, or the results, anew; what was shown goes mostly off the main thread.
    void resetTo(const ContentList& list, SearchResultsPtr results = nullptr);
    // False when the change is a move or too large to tell row by row.
    bool applyRowByRow(const ContentList& now);

    const ContentList* list_ = nullptr;
    std::optional<ContentList> own_;
    // The entries as the rows show them; shares the list's storage while the two agree.
    // Empty while results are shown.
    ContentList shown_;
    SearchResultsPtr results_;
    mutable std::optional<ContentList> resultList_; // every record of results_, once asked for
    bool asc_ = false;
};
