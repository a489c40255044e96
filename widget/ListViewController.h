#pragma once

#include "channel/ChannelPayload.h"
#include "views/EmptyView.h"
#include "views/TableView.h"

#include <QPointer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Wormhole;

// One of the panel's two lists: the newest records (category 0, "Recents") or the marked ones
// (category 1, "Marked"). It asks the running application for its contents over its own
// channel endpoint, applies what the application pushes afterwards, and asks it to copy a
// picked record back. Main thread.
class ListViewController final : public QWidget, public TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int recentsCategory = 0;
    static constexpr int markedCategory = 1;
    static constexpr int maxRecentRows = 20;

    explicit ListViewController(QWidget* parent = nullptr);
    ~ListViewController() override;

    qint64 category() const { return category_; }
    void setCategory(qint64 category) { category_ = category; }

    // Sends this list's request, opening the endpoint and its listeners on the first call.
    void requestUpdate();
    // The list's endpoint, made with its listeners on the first call.
    const std::shared_ptr<Wormhole>& wormhole();

    // One message each; the channel's listeners call them with what they received. A delete
    // of many summaries is matched on the shared pool: the contents change once it is, and the
    // messages that come meanwhile are applied after it, in order.
    void doUpdate(const SummaryList& list);
    void doInsert(const SummaryPtr& summary);
    void doMark(const SummaryList& list);
    void doDelete(const SummaryList& list);

    // Brings the table and the placeholder in line with the contents.
    void updateUI();

    // None until the first readable response.
    const std::optional<SummaryList>& contents() const { return contents_; }

    bool isViewLoaded() const { return tableView_ != nullptr; }
    void loadViewIfNeeded();
    TableView* tableView() const { return tableView_; }
    EmptyView* emptyView() const { return emptyView_; }
    // Reloads the table now if a reload is pending. The reloads of one turn of the event loop
    // are gathered into one, so a burst of messages redraws the rows once.
    void reloadIfNeeded();

    // The table's callbacks.
    qint64 numberOfRowsInTableView(TableView* tableView) override;
    TableRowView* rowViewForRow(TableView* tableView, qint64 row) override;
    QWidget* viewForRow(TableView* tableView, qint64 row) override;
    int heightOfRow(TableView* tableView, qint64 row) override;
    void selectionDidChange(TableView* tableView) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The "do delete" lines a turn of the event loop writes at most.
    static constexpr qsizetype kDeleteLinesPerTurn = 500;
    // Larger deletes are matched against the held entries on the shared pool.
    static constexpr qsizetype kMatchedOnMainThread = 1000;

    // Which of `held` a delete of `received` takes out.
    static std::vector<bool> goneEntries(const SummaryList& held, const SummaryList& received);
    void applyDelete(const std::vector<bool>& gone);
    // Applies the messages that came while a delete was matched, until one is matched again.
    void runWaiting();

    void viewDidLoad();
    // Writes the next slice of the received deletes' lines; the rest on later turns.
    void writeDeleteLines();
    SummaryPtr* find(const SummaryPtr& summary);

    qint64 category_ = recentsCategory;
    std::shared_ptr<Wormhole> wormhole_;
    std::optional<SummaryList> contents_;
    QPointer<TableView> tableView_;
    QPointer<EmptyView> emptyView_;
    bool reloadPending_ = false;
    // The deletes whose lines are not all written yet, oldest first; the first one's next line.
    std::deque<SummaryList> deleteLines_;
    qsizetype deleteLineAt_ = 0;
    bool deleteLinesPending_ = false;
    // A delete is matched away from the main thread; the messages after it wait, in order.
    bool matching_ = false;
    std::deque<std::function<void()>> waiting_;
};
