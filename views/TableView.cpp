/*
 * Keeps row views only for the rows within the visible pixel window, in a map from row index to
 * view. They are made through the delegate and deleted as they scroll out. Every row has the
 * height the delegate gives for row 0. Scrolling, resizing and showing all lead to layoutRows,
 * which derives the visible range from the scroll bar's value and the viewport's height. Inserting
 * and removing rows re-key the map and shift the selection index before re-counting rows from the
 * delegate, so the delegate must already report the new count. The selection is one index,
 * mirrored into the flag of whichever row view exists for it.
 */
#include "views/TableView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

TableRowView::TableRowView(QWidget* parent) : QWidget(parent) {}

void TableRowView::setSelected(bool selected)
{
    if (selected_ != selected) {
        selected_ = selected;
        update();
    }
}

void TableRowView::setContentView(QWidget* content)
{
    if (content_ == content) {
        return;
    }
    content_ = content;
    if (content_) {
        content_->setParent(this);
        // The content fills the row, and resizeEvent keeps it so.
        content_->setGeometry(rect());
        content_->show();
    }
}

void TableRowView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (content_) {
        content_->setGeometry(rect());
    }
}

TableView::TableView(QWidget* parent) : QAbstractScrollArea(parent)
{
    // Strong focus lets the arrow keys reach keyPressEvent; there is only one column, so there is
    // no horizontal bar.
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Base);
}

TableView::~TableView()
{
    // The delegate may be going too: row views leave without news.
    delegate_ = nullptr;
    qDeleteAll(rowViews_);
}

void TableView::setDelegate(TableViewDelegate* delegate)
{
    delegate_ = delegate;
}

void TableView::reloadData()
{
    // setRange in countRows can clamp the scroll value and so trigger scrollContentsBy. The flag
    // turns the resulting layoutRows into a no-op, so no row views are made before the reload
    // finishes.
    reloading_ = true;
    removeAllRowViews();
    countRows();
    reloading_ = false;
    // The selection keeps its index; one beyond the new count is dropped and the delegate is told.
    if (selected_ >= rows_) {
        selected_ = -1;
        if (delegate_) {
            delegate_->selectionDidChange(this);
        }
    }
    layoutRows();
}

void TableView::countRows()
{
    // A negative count becomes 0, and no delegate means no rows.
    rows_ = delegate_ ? std::max<qint64>(0, delegate_->numberOfRowsInTableView(this)) : 0;
    // The height is kept at least 1, so the divisions by rowHeight_ elsewhere never divide by
    // zero.
    rowHeight_ = (delegate_ && rows_ > 0) ? std::max(1, delegate_->heightOfRow(this, 0)) : 1;
    updateScrollRange();
}

void TableView::insertRows(qint64 first, qint64 count)
{
    // first may equal rows_ so that rows can be appended at the end.
    if (count <= 0 || first < 0 || first > rows_) {
        return;
    }
    QMap<qint64, TableRowView*> moved;
    for (auto it = rowViews_.cbegin(); it != rowViews_.cend(); ++it) {
        // For example, views at rows 4, 5 and 6 with first 5 and count 2 become rows 4, 7 and 8.
        moved.insert(it.key() >= first ? it.key() + count : it.key(), it.value());
    }
    rowViews_ = std::move(moved);
    // A selection at first moves down too, since the new rows go before it.
    if (selected_ >= first) {
        selected_ += count;
    }
    countRows();
    layoutRows();
}

void TableView::removeRows(qint64 first, qint64 count)
{
    if (count <= 0 || first < 0 || first + count > rows_) {
        return;
    }
    const qint64 last = first + count - 1;
    // The keys are copied first because removeRowView takes entries out of the map.
    const QList<qint64> shown = rowViews_.keys();
    for (qint64 row : shown) {
        if (row >= first && row <= last) {
            removeRowView(row);
        }
    }
    QMap<qint64, TableRowView*> moved;
    for (auto it = rowViews_.cbegin(); it != rowViews_.cend(); ++it) {
        // For example, removing first 2 and count 3 makes last 4, and a view at row 7 becomes row
        // 4.
        moved.insert(it.key() > last ? it.key() - count : it.key(), it.value());
    }
    rowViews_ = std::move(moved);
    const bool selectionWent = selected_ >= first && selected_ <= last;
    if (selectionWent) {
        selected_ = -1;
    } else if (selected_ > last) {
        selected_ -= count;
    }
    countRows();
    layoutRows();
    // The delegate is told only after the count and the layout are consistent again.
    if (selectionWent && delegate_) {
        delegate_->selectionDidChange(this);
    }
}

void TableView::updateScrollRange()
{
    // The product is taken in 64 bits. For example, 100 rows of 20 px is 2000; with a 300 px page
    // the maximum is 1700, capped at the int limit that the bar holds.
    const qint64 total = rows_ * rowHeight_;
    const int page = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    const qint64 maximum = std::max<qint64>(0, total - page);
    bar->setRange(0, int(std::min<qint64>(maximum, std::numeric_limits<int>::max())));
    bar->setPageStep(page);
    // One arrow step on the bar moves one row.
    bar->setSingleStep(rowHeight_);
}

qint64 TableView::rowAtPoint(const QPoint& point) const
{
    if (point.y() < 0 || rows_ == 0) {
        return -1;
    }
    // For example, a value of 1700 and y 50 give 1750 / 20 = row 87.
    const qint64 row = (qint64(verticalScrollBar()->value()) + point.y()) / rowHeight_;
    return row < rows_ ? row : -1;
}

void TableView::layoutRows()
{
    if (reloading_) {
        return;
    }
    const qint64 offset = verticalScrollBar()->value();
    const int height = viewport()->height();
    const int width = viewport()->width();
    // For example, an offset of 1710, a height of 300 and a row height of 20 give first 85 and
    // last 2009 / 20 = 100, which is capped to 99 for 100 rows.
    qint64 first = offset / rowHeight_;
    // Taking at least 1 means a zero-height viewport still counts the row at the offset.
    qint64 last = (offset + std::max(height, 1) - 1) / rowHeight_;
    if (rows_ == 0) {
        first = 0;
        last = -1;
    }
    // With no rows, last is -1, so every view is removed and none is made.
    last = std::min(last, rows_ - 1);
    const QList<qint64> shown = rowViews_.keys();
    for (qint64 row : shown) {
        if (row < first || row > last) {
            removeRowView(row);
        }
    }
    for (qint64 row = first; row <= last; ++row) {
        TableRowView* rowView = rowViews_.value(row);
        if (!rowView) {
            rowView = makeRowView(row);
            if (!rowView) {
                // Without a delegate no view can be made, so the row stays empty.
                continue;
            }
        }
        rowView->setGeometry(0, int(row * rowHeight_ - offset), width, rowHeight_);
        rowView->show();
    }
}

TableRowView* TableView::makeRowView(qint64 row)
{
    if (!delegate_) {
        return nullptr;
    }
    // The delegate may supply its own row view, else a plain one is made. Either way the table
    // deletes it in removeRowView.
    TableRowView* rowView = delegate_->rowViewForRow(this, row);
    if (!rowView) {
        rowView = new TableRowView;
    }
    rowView->setParent(viewport());
    // The flag is set here because selectRow updates only the views that exist at that time.
    rowView->setSelected(row == selected_);
    rowViews_.insert(row, rowView);
    rowView->setGeometry(0, int(row * rowHeight_ - verticalScrollBar()->value()),
                         viewport()->width(), rowHeight_);
    if (QWidget* content = delegate_->viewForRow(this, row)) {
        rowView->setContentView(content);
    }
    return rowView;
}

TableRowView* TableView::rowViewAtRow(qint64 row, bool makeIfNecessary)
{
    if (row < 0 || row >= rows_) {
        return nullptr;
    }
    if (TableRowView* rowView = rowViews_.value(row)) {
        return rowView;
    }
    // A view made off screen is removed by the next layoutRows.
    return makeIfNecessary ? makeRowView(row) : nullptr;
}

void TableView::removeRowView(qint64 row)
{
    TableRowView* rowView = rowViews_.take(row);
    if (!rowView) {
        return;
    }
    // The delegate hears of the view while it is still alive, just before it is deleted, so it
    // must not keep the pointer.
    rowView->hide();
    if (delegate_) {
        delegate_->didRemoveRowView(this, rowView, row);
    }
    delete rowView;
}

void TableView::removeAllRowViews()
{
    const QList<qint64> rows = rowViews_.keys();
    for (qint64 row : rows) {
        removeRowView(row);
    }
}

void TableView::selectRow(qint64 row)
{
    // -1 is allowed and clears the selection.
    if (row < -1 || row >= rows_) {
        return;
    }
    if (row == selected_) {
        return;
    }
    if (TableRowView* old = rowViews_.value(selected_)) {
        old->setSelected(false);
    }
    selected_ = row;
    if (TableRowView* now = rowViews_.value(selected_)) {
        now->setSelected(true);
    }
    if (delegate_) {
        delegate_->selectionDidChange(this);
    }
}

void TableView::scrollRowToVisible(qint64 row)
{
    if (row < 0 || row >= rows_) {
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    const qint64 top = row * rowHeight_;
    const qint64 bottom = top + rowHeight_;
    // Scrolls by the least amount. For example, row 99 at 20 px spans 1980 to 2000; with a value
    // of 1500 and a 300 px page, the value becomes 1700.
    if (top < bar->value()) {
        bar->setValue(int(top));
    } else if (bottom > bar->value() + viewport()->height()) {
        bar->setValue(int(bottom - viewport()->height()));
    }
}

void TableView::scrollContentsBy(int, int)
{
    // The deltas are unused; layoutRows places every row again from the bar's current value.
    layoutRows();
}

void TableView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The page step and maximum depend on the viewport's height.
    updateScrollRange();
    layoutRows();
}

bool TableView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Show) {
        layoutRows();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void TableView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // Takes the focus so that the arrow keys then reach the table.
    setFocus(Qt::MouseFocusReason);
    const qint64 row = rowAtPoint(event->position().toPoint());
    // A click below the last row leaves the selection as it is.
    if (row >= 0) {
        selectRow(row);
    }
    event->accept();
}

void TableView::keyPressEvent(QKeyEvent* event)
{
    qint64 target = -2;
    // For example, a 300 px viewport with 20 px rows pages by 15 rows. PageDown from row 90 of 100
    // goes to min(99, 105) = 99.
    const qint64 pageRows = std::max<qint64>(1, viewport()->height() / rowHeight_);
    switch (event->key()) {
    case Qt::Key_Up:
        // With no selection, Up starts at the last row; Up from row 0 gives -1, which the range
        // check below rejects.
        target = selected_ < 0 ? rows_ - 1 : selected_ - 1;
        break;
    case Qt::Key_Down:
        target = selected_ < 0 ? 0 : selected_ + 1;
        break;
    case Qt::Key_PageUp:
        target = std::max<qint64>(0, (selected_ < 0 ? 0 : selected_) - pageRows);
        break;
    case Qt::Key_PageDown:
        target = std::min(rows_ - 1, (selected_ < 0 ? 0 : selected_) + pageRows);
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = rows_ - 1;
        break;
    default:
        event->ignore(); // on to the parent widget
        return;
    }
    // Any modifier but the keypad one sends the key on, so combinations such as Ctrl+Home reach
    // the parent.
    if (event->modifiers() & ~(Qt::KeypadModifier)) {
        event->ignore();
        return;
    }
    // An empty table gives End a target of -1, so nothing is selected.
    if (target >= 0 && target < rows_) {
        selectRow(target);
        scrollRowToVisible(target);
    }
    event->accept();
}
