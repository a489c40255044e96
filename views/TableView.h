#pragma once

#include <QAbstractScrollArea>
#include <QMap>
#include <QPointer>

class TableView;
class TableRowView;

// What a table asks of its owner: the number of rows, a row view and a content view per row,
// the rows' one height, and the news of removed rows and of selection changes.
class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    virtual qint64 numberOfRowsInTableView(TableView* table) = 0;
    virtual TableRowView* rowViewForRow(TableView* table, qint64 row) = 0;
    virtual QWidget* viewForRow(TableView* table, qint64 row) = 0;
    // Every row has this height; asked once per reload.
    virtual int heightOfRow(TableView* table, qint64 row) = 0;
    virtual void didRemoveRowView(TableView* /*table*/, TableRowView* /*rowView*/, qint64 /*row*/)
    {
    }
    virtual void selectionDidChange(TableView* /*table*/) {}
};

// A row of a TableView: hosts the row's content view, filling it, and knows whether it is
// selected.
class TableRowView : public QWidget {
    Q_OBJECT
public:
    explicit TableRowView(QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    QWidget* contentView() const { return content_; }
    void setContentView(QWidget* content);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool selected_ = false;
    QPointer<QWidget> content_;
};

// A one-column, view-based table for lists of any length: row views exist only for the rows
// on screen, made through the delegate as rows come into view and destroyed as they leave it
// (after didRemoveRowView). Single selection, by click or by the arrow keys; other keys go on
// to the parent widget.
class TableView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TableView(QWidget* parent = nullptr);
    ~TableView() override;

    void setDelegate(TableViewDelegate* delegate);
    TableViewDelegate* delegate() const { return delegate_; }

    // Forgets every row view and asks the delegate afresh; the selection stays on its index
    // while that row still exists.
    void reloadData();
    // Rows [first, first + count) are new: the rows below them, their views and the selection
    // move down with their records; the delegate hears of no selection change.
    void insertRows(qint64 first, qint64 count);
    // Rows [first, first + count) are gone with their views: the rows below move up, a
    // selection among them becomes none (the delegate hears of it), one below moves up.
    void removeRows(qint64 first, qint64 count);
    qint64 numberOfRows() const { return rows_; }
    int rowHeight() const { return rowHeight_; }

    // -1 when no row is selected.
    qint64 selectedRow() const { return selected_; }
    // Selects one row (or none with -1) and tells the delegate when that changes the selection.
    void selectRow(qint64 row);
    void scrollRowToVisible(qint64 row);
    // The row view of a row on screen; with makeIfNecessary, made for a row that is not.
    TableRowView* rowViewAtRow(qint64 row, bool makeIfNecessary);
    // The row under a point of the viewport, or -1.
    qint64 rowAtPoint(const QPoint& point) const;
    // The rows that have views now, in order.
    QList<qint64> visibleRows() const { return rowViews_.keys(); }

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // Takes the number of rows (and their height) from the delegate.
    void countRows();
    void updateScrollRange();
    void layoutRows();
    TableRowView* makeRowView(qint64 row);
    void removeRowView(qint64 row);
    void removeAllRowViews();

    TableViewDelegate* delegate_ = nullptr;
    qint64 rows_ = 0;
    int rowHeight_ = 1;
    qint64 selected_ = -1;
    QMap<qint64, TableRowView*> rowViews_;
    bool reloading_ = false;
};
