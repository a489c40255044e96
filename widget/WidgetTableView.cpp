/*
 * A scroll area that shows a data source's rows as fixed-height widgets and builds widgets only
 * for the rows in view. reloadData defers a relayout to the event loop. layoutRows reads the row
 * count, sets the scroll range, recycles every previous row widget into per-identifier free lists,
 * then asks the source for each visible row, and makeViewWithIdentifier can hand those recycled
 * widgets back. Clicks map to rows by content y and report selection changes to the source.
 */
#include "widget/WidgetTableView.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <utility>

namespace {
const char* const kIdentifierProperty = "quillboxReuseIdentifier";
}

WidgetTableView::WidgetTableView(int rowHeight, QWidget* parent)
    : QAbstractScrollArea(parent), rowHeight_(qMax(1, rowHeight))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(rowHeight_ / 2);
}

WidgetTableView::~WidgetTableView() = default;

void WidgetTableView::setDataSource(WidgetTableDataSource* dataSource)
{
    dataSource_ = dataSource;
    reloadData();
}

void WidgetTableView::registerViewFactory(const QString& identifier, ViewFactory factory)
{
    factories_.insert(identifier, std::move(factory));
}

QWidget* WidgetTableView::makeViewWithIdentifier(const QString& identifier)
{
    auto& free = reusable_[identifier];
    // The free lists hold QPointers, so widgets deleted while parked are skipped. The most
    // recently recycled widget is reused first.
    while (!free.isEmpty()) {
        QPointer<QWidget> view = free.takeLast();
        if (view) {
            return view;
        }
    }
    const auto factory = factories_.constFind(identifier);
    // An unknown identifier or an empty factory gives null, and layoutRows skips null rows.
    if (factory == factories_.constEnd() || !*factory) {
        return nullptr;
    }
    QWidget* view = (*factory)(viewport());
    if (view) {
        view->setParent(viewport());
        // The identifier travels with the widget as a property, so recycle can file it in the
        // right free list.
        view->setProperty(kIdentifierProperty, identifier);
    }
    return view;
}

void WidgetTableView::reloadData()
{
    // Several reloads within one event-loop turn collapse into a single layout.
    if (reloadPending_) {
        return;
    }
    reloadPending_ = true;
    QTimer::singleShot(0, this, &WidgetTableView::layoutIfNeeded);
}

void WidgetTableView::layoutIfNeeded()
{
    if (reloadPending_) {
        layoutRows();
    }
}

QWidget* WidgetTableView::viewAtRow(int row) const
{
    return visible_.value(row).data();
}

QList<int> WidgetTableView::visibleRows() const
{
    QList<int> rows = visible_.keys();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void WidgetTableView::selectRow(int row)
{
    // Out-of-range rows and the current selection do not notify the source.
    if (row < 0 || row >= rows_ || row == selectedRow_) {
        return;
    }
    selectedRow_ = row;
    if (dataSource_) {
        dataSource_->tableViewSelectionDidChange(this);
    }
}

void WidgetTableView::deselectAll()
{
    if (selectedRow_ < 0) {
        return;
    }
    selectedRow_ = -1;
    if (dataSource_) {
        dataSource_->tableViewSelectionDidChange(this);
    }
}

int WidgetTableView::rowAt(const QPoint& viewportPoint) const
{
    if (viewportPoint.y() < 0) {
        return -1;
    }
    // With rows of 48 and a scroll offset of 100, a click at y 10 gives 110 / 48, which is row 2.
    const int row = (viewportPoint.y() + verticalScrollBar()->value()) / rowHeight_;
    return row < rows_ ? row : -1;
}

void WidgetTableView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutRows();
}

void WidgetTableView::scrollContentsBy(int, int)
{
    layoutRows();
}

void WidgetTableView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // A pending reload runs first, so rows_ and the row positions match the source before the
    // click is mapped.
    layoutIfNeeded();
    const int row = rowAt(event->position().toPoint());
    if (row >= 0) {
        selectRow(row);
    }
    event->accept();
}

void WidgetTableView::recycle(QWidget* view)
{
    if (!view) {
        return;
    }
    view->hide();
    reusable_[view->property(kIdentifierProperty).toString()].append(view);
}

void WidgetTableView::layoutRows()
{
    reloadPending_ = false;
    // A negative count reads as 0. A selection past the new end is cleared without notifying the
    // source.
    rows_ = dataSource_ ? qMax(0, dataSource_->numberOfRowsInTableView(this)) : 0;
    if (selectedRow_ >= rows_) {
        selectedRow_ = -1;
    }

    const int viewportHeight = viewport()->height();
    const qint64 contentHeight = qint64(rows_) * rowHeight_;
    QScrollBar* bar = verticalScrollBar();
    {
        // Blocking signals keeps the range change from emitting valueChanged and starting another
        // layout through scrolling.
        const QSignalBlocker blocker(bar);
        bar->setPageStep(viewportHeight);
        // The content height is computed in 64 bits, so large row counts cannot overflow. For
        // example, 10 rows of 48 in a 300-pixel viewport give a range of 0 to 180.
        bar->setRange(0, int(qBound(qint64(0), contentHeight - viewportHeight, qint64(INT_MAX))));
    }

    // Every previously visible widget is recycled first, so the source can take the same widgets
    // back for the new rows.
    const QHash<int, QPointer<QWidget>> previous = std::exchange(visible_, {});
    for (const QPointer<QWidget>& view : previous) {
        recycle(view);
    }
    if (!dataSource_ || rows_ == 0 || viewportHeight <= 0) {
        return;
    }

    const int offset = bar->value();
    const int first = offset / rowHeight_;
    // With offset 100, a 300-pixel viewport and rows of 48, first is 2 and last is 399 / 48 = 8,
    // capped at the final row.
    const int last = qMin(rows_ - 1, (offset + viewportHeight - 1) / rowHeight_);
    const int width = viewport()->width();
    for (int row = first; row <= last; ++row) {
        QWidget* view = dataSource_->tableViewViewForRow(this, row);
        if (!view) {
            continue;
        }
        if (view->parentWidget() != viewport()) {
            view->setParent(viewport());
        }
        // Each row is placed at its content y minus the offset, so a partly scrolled row is cut
        // off at the top edge.
        view->setGeometry(0, row * rowHeight_ - offset, width, rowHeight_);
        view->show();
        visible_.insert(row, view);
    }
}
