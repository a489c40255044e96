#pragma once

#include "core/Observable.h"
#include "shell/ContentListModel.h"
#include "views/BaseViewController.h"
#include "views/TableView.h"

#include <memory>

class DBManager;
class EmptyView;
class MyTableRowView;

namespace Ui {
class CategoryListViewController;
}

// One category of the history as a list of rows (FetchCategory: 0 Recents, 1 Text, 2 File,
// 3 Image, 4 URL, 5 Marked, 6 Search). Categories 0 to 5 show the store's own list and follow
// it at every set of its count, row by row; the search list keeps the results of its latest
// keyword. The selection belongs to its record: it moves with it, comes back to it after a
// reload, and goes when the record goes, and the current record is always the selected row's.
// Choosing a row copies its record back to the clipboard and plays the confirmation in the
// row; the Delete key deletes the current record. Main thread only.
class CategoryListViewController final : public BaseViewController, public TableViewDelegate {
    Q_OBJECT
public:
    enum FetchCategory : qint64 {
        Recents = 0,
        Text = 1,
        File = 2,
        Image = 3,
        Url = 4,
        Marked = 5,
        Search = 6,
    };
    static constexpr int kRowHeight = 81;

    explicit CategoryListViewController(QObject* parent = nullptr);
    ~CategoryListViewController() override;

    // Read once, when the view loads.
    qint64 fetchCategory() const { return fetchCategory_; }
    void setFetchCategory(qint64 category) { fetchCategory_ = category; }

    QString keyword() const { return keyword_; }
    // Starts a search for a non-empty keyword; an empty one empties the list. Each keyword
    // supersedes the searches started before it.
    void setKeyword(const QString& keyword);

    bool asc() const { return model_.asc(); }
    void setAsc(bool asc);

    // The list shown: the store's list, the search results, or none.
    const ContentList* contents() const { return model_.contents(); }
    // The record of the selected row, or none; observable.
    Observable<ContentPtr>& currentContent() { return currentContent_; }
    // Whether there is nothing to show; written at every reload; observable.
    Observable<bool>& empty() { return empty_; }

    void copyCurrentContent();
    void deleteCurrentContent();
    ContentPtr contentWithRow(qint64 row) const { return model_.contentWithRow(row); }
    // The row view of the selected row, without making one.
    MyTableRowView* selectRowView() const;

    // Interface outlets: none before the view has loaded.
    TableView* tableView() const;
    EmptyView* emptyView() const;

    // TableViewDelegate
    qint64 numberOfRowsInTableView(TableView* table) override;
    TableRowView* rowViewForRow(TableView* table, qint64 row) override;
    QWidget* viewForRow(TableView* table, qint64 row) override;
    int heightOfRow(TableView* table, qint64 row) override;
    void didRemoveRowView(TableView* table, TableRowView* rowView, qint64 row) override;
    void selectionDidChange(TableView* table) override;

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keyDown(QKeyEvent* event);
    void reloadData();
    // A reload of every row, after which the current record's row, if it still has one, is
    // selected again without a copy.
    void reloadKeepingSelection();
    void deselect();
    // The search list's rows stay when their records are deleted elsewhere, but its current
    // record does not.
    void dropDeletedCurrentContent();
    Observable<qint64>* observedCount(DBManager& store) const;

    std::unique_ptr<Ui::CategoryListViewController> ui_;
    ContentListModel model_;
    qint64 fetchCategory_ = Recents;
    QString keyword_;
    quint64 keywordGeneration_ = 0;
    Observable<ContentPtr> currentContent_;
    Observable<bool> empty_{false};
    Subscription listReloadObserver_;
    bool restoringSelection_ = false;
};
