#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPointer>

#include <functional>

class WidgetTableView;

// What a table asks of its owner: how many rows, the view of a row, and the news that the
// selection changed.
class WidgetTableDataSource {
public:
    virtual ~WidgetTableDataSource() = default;

    virtual int numberOfRowsInTableView(WidgetTableView* tableView) = 0;
    // A view for `row`, normally one from `makeViewWithIdentifier` given the row's content.
    virtual QWidget* tableViewViewForRow(WidgetTableView* tableView, int row) = 0;
    virtual void tableViewSelectionDidChange(WidgetTableView* tableView) = 0;
};

// A one-column table of fixed-height row views that makes views only for the rows on screen
// and reuses them as rows scroll in and out of sight. Reloads are gathered: any number of
// `reloadData` calls in one turn of the event loop lay out the rows once.
class WidgetTableView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    using ViewFactory = std::function<QWidget*(QWidget* parent)>;

    explicit WidgetTableView(int rowHeight, QWidget* parent = nullptr);
    ~WidgetTableView() override;

    void setDataSource(WidgetTableDataSource* dataSource);
    // How views for `identifier` are made when none is free for reuse.
    void registerViewFactory(const QString& identifier, ViewFactory factory);

    // A free view of `identifier` (reused, or made by its factory); null for an unknown one.
    QWidget* makeViewWithIdentifier(const QString& identifier);

    // Asks the data source again, at the end of the current turn of the event loop.
    void reloadData();
    // Lays out the rows at once if a reload is pending.
    void layoutIfNeeded();

    int numberOfRows() const { return rows_; }
    int rowHeight() const { return rowHeight_; }
    // The view the table holds for `row` now, or null when the row is not on screen.
    QWidget* viewAtRow(int row) const;
    QList<int> visibleRows() const;

    int selectedRow() const { return selectedRow_; }
    void selectRow(int row);
    void deselectAll();

    // The row under a point of the viewport, or -1.
    int rowAt(const QPoint& viewportPoint) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void layoutRows();
    void recycle(QWidget* view);

    const int rowHeight_;
    WidgetTableDataSource* dataSource_ = nullptr;
    QHash<QString, ViewFactory> factories_;
    QHash<QString, QList<QPointer<QWidget>>> reusable_;
    QHash<int, QPointer<QWidget>> visible_;
    int rows_ = 0;
    int selectedRow_ = -1;
    bool reloadPending_ = false;
};
