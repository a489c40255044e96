#pragma once

#include "channel/ChannelPayload.h"
#include "widget/WidgetTableView.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class Wormhole;

// One of the panel's two lists: the newest records (category 0, "Recents") or the marked ones
// (category 1, "Marked"). It asks the running application for its contents over its own
// channel endpoint, applies what the application pushes afterwards, and asks it to copy a
// picked record back. Main thread.
class ListViewController final : public QWidget, public WidgetTableDataSource {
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

    // One message each; the channel's listeners call them with what they received.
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
    WidgetTableView* tableView() const { return tableView_; }
    QWidget* emptyView() const { return emptyView_; }

    // The table's callbacks.
    int numberOfRowsInTableView(WidgetTableView* tableView) override;
    QWidget* tableViewViewForRow(WidgetTableView* tableView, int row) override;
    void tableViewSelectionDidChange(WidgetTableView* tableView) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void viewDidLoad();
    SummaryPtr* find(const SummaryPtr& summary);

    qint64 category_ = recentsCategory;
    std::shared_ptr<Wormhole> wormhole_;
    std::optional<SummaryList> contents_;
    QPointer<WidgetTableView> tableView_;
    QPointer<QWidget> emptyView_;
};
