/*
 * Drives a TableView as its delegate over a ContentListModel: the model's row insertions and
 * removals become row edits in the table, and a model reset reloads the table with the selection
 * kept. viewDidLoad gives categories 0 to 5 their store list and follows that category's count,
 * while the search list watches the Recents count only to drop a deleted current record. Each row
 * view owns a CategoryItemViewController that is given its record and made a child when the table
 * asks for the row's view, and is removed again when the table drops the row. Selecting sets
 * currentContent_, copies the record to the pasteboard and animates the row; key presses on the
 * view go to the parent first, and Backspace or Delete deletes the current record.
 */
#include "shell/CategoryListViewController.h"

#include "core/Log.h"
#include "platform/Platform.h"
#include "shell/CategoryItemViewController.h"
#include "shell/MyTableRowView.h"
#include "store/DBManager.h"
#include "store/PBContent.h"
#include "views/EmptyView.h"
#include "views/NibAwake.h"
#include "views/OverlayScroller.h"

#include "ui_CategoryListViewController.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>

CategoryListViewController::CategoryListViewController(QObject* parent) : BaseViewController(parent)
{
    // The range is inclusive, so rows 2 to 4 give 3 rows from row 2. Before the view has loaded
    // there is no table, and the change is not applied.
    connect(&model_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                if (ui_) {
                    ui_->tableView->insertRows(first, last - first + 1);
                }
            });
    connect(&model_, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                if (ui_) {
                    ui_->tableView->removeRows(first, last - first + 1);
                }
            });
    connect(&model_, &QAbstractItemModel::modelReset, this,
            &CategoryListViewController::reloadKeepingSelection);
}

CategoryListViewController::~CategoryListViewController()
{
    // The count subscription ends before the members it reaches are destroyed.
    listReloadObserver_.dispose();
    if (ui_) {
        // Row views go with the table; their controllers are ours no more.
        ui_->tableView->setDelegate(nullptr);
    }
}

QWidget* CategoryListViewController::loadView()
{
    auto* view = new QWidget;
    ui_ = std::make_unique<Ui::CategoryListViewController>();
    ui_->setupUi(view);
    awakeFromNib(view);
    OverlayScroller::install(ui_->tableView);
    // Key presses on the list's view reach eventFilter, which hands them to keyDown.
    view->installEventFilter(this);
    return view;
}

TableView* CategoryListViewController::tableView() const
{
    return ui_ ? ui_->tableView : nullptr;
}

EmptyView* CategoryListViewController::emptyView() const
{
    return ui_ ? ui_->emptyView : nullptr;
}

Observable<qint64>* CategoryListViewController::observedCount(DBManager& store) const
{
    // Search, and any value outside 0 to 5, has no count to follow.
    switch (fetchCategory_) {
    case Recents:
        return &store.recentCount();
    case Text:
        return &store.textCount();
    case File:
        return &store.fileCount();
    case Image:
        return &store.imageCount();
    case Url:
        return &store.urlCount();
    case Marked:
        return &store.markedCount();
    default:
        return nullptr;
    }
}

void CategoryListViewController::viewDidLoad()
{
    ui_->tableView->setDelegate(this);
    if (fetchCategory_ == Search) {
        ui_->emptyView->setForSearch(true);
    }
    QPointer<CategoryListViewController> self(this);
    if (fetchCategory_ == Search) {
        // Every change of the history sets the count of Recents, which holds every record.
        listReloadObserver_ = DBManager::sharedManager()->recentCount().subscribe([self](qint64) {
            if (self) {
                self->dropDeletedCurrentContent();
            }
        });
    }
    // The array below is indexed by category, so its order must match FetchCategory from Recents
    // to Marked.
    if (fetchCategory_ < Recents || fetchCategory_ > Marked) {
        reloadData();
        return;
    }
    DBManager& store = *DBManager::sharedManager();
    const ContentList* lists[] = {&store.recentItems(), &store.textItems(), &store.fileItems(),
                                  &store.imageItems(),  &store.urlItems(),  &store.markedItems()};
    model_.showList(lists[fetchCategory_]);
    // Not null here, since the category is between Recents and Marked.
    Observable<qint64>* count = observedCount(store);
    // Every set of the count, changed or not, makes the model follow its list again.
    listReloadObserver_ = count->subscribe([self](qint64) {
        if (self) {
            self->model_.followList();
        }
    });
}

void CategoryListViewController::reloadData()
{
    if (ui_) {
        ui_->tableView->reloadData();
    }
}

void CategoryListViewController::reloadKeepingSelection()
{
    if (!ui_) {
        return;
    }
    // The record is taken before the reload; its row, or -1 when it has none, is selected again
    // with restoringSelection_ set, so selectionDidChange neither copies nor animates. With -1 the
    // selection clears and the current record becomes null.
    const ContentPtr current = currentContent_.get();
    const qint64 row = model_.rowOfRecord(current);
    restoringSelection_ = true;
    ui_->tableView->reloadData();
    ui_->tableView->selectRow(row);
    restoringSelection_ = false;
    // A reload makes new objects: the current record is the one the row now shows.
    const ContentPtr shown = row < 0 ? nullptr : contentWithRow(row);
    if (shown != current) {
        currentContent_.set(shown);
    }
}

void CategoryListViewController::deselect()
{
    if (ui_) {
        ui_->tableView->selectRow(-1);
    }
    // The observable is set only when a record was current.
    if (currentContent_.get()) {
        currentContent_.set(nullptr);
    }
}

void CategoryListViewController::dropDeletedCurrentContent()
{
    const ContentPtr current = currentContent_.get();
    if (!current) {
        return;
    }
    const ContentList& all = DBManager::sharedManager()->recentItems();
    // Matched by UUID rather than by pointer, since the store's lists may hold other objects for
    // the same record.
    const bool kept = std::any_of(all.cbegin(), all.cend(), [&](const ContentPtr& content) {
        return content->hasSameUuid(*current);
    });
    if (!kept) {
        deselect();
    }
}

void CategoryListViewController::setAsc(bool asc)
{
    // An unchanged order only reloads the rows; a new order is left to the model, whose signals
    // update the table.
    if (asc == model_.asc()) {
        reloadData();
        return;
    }
    model_.setAsc(asc);
}

void CategoryListViewController::setKeyword(const QString& keyword)
{
    keyword_ = keyword;
    // Each call, an empty keyword included, takes a new generation: after "a" then "ab", results
    // for "a" carry 1 against the current 2 and are released unshown.
    const quint64 generation = ++keywordGeneration_;
    if (keyword.isEmpty()) {
        model_.showOwnList({});
        return;
    }
    QPointer<CategoryListViewController> self(this);
    DBManager::sharedManager()->searchResults(
        keyword, [self, generation](SearchResultsPtr results) {
            // Only the latest keyword's results count.
            if (!self || generation != self->keywordGeneration_) {
                SearchResults::releaseAway(std::move(results));
                return;
            }
            self->model_.showResults(std::move(results));
        });
}

qint64 CategoryListViewController::numberOfRowsInTableView(TableView*)
{
    // Each row-count query also switches between the empty view and the table and records
    // emptiness in empty_.
    const qint64 count = model_.count();
    const bool nothing = count == 0;
    ui_->emptyView->setVisible(nothing);
    ui_->tableView->setVisible(!nothing);
    empty_.set(nothing);
    return count;
}

TableRowView* CategoryListViewController::rowViewForRow(TableView*, qint64)
{
    // The row view owns the item controller made for it.
    auto* rowView = new MyTableRowView;
    rowView->setContentVC(std::make_unique<CategoryItemViewController>());
    return rowView;
}

QWidget* CategoryListViewController::viewForRow(TableView* table, qint64 row)
{
    // true lets the table make the row view if it has none yet.
    auto* rowView = static_cast<MyTableRowView*>(table->rowViewAtRow(row, true));
    if (!rowView) {
        return nullptr;
    }
    CategoryItemViewController* item = rowView->contentVC();
    item->setContent(contentWithRow(row));
    // The item becomes a child each time its view is asked for, and leaves again in
    // didRemoveRowView.
    addChildViewController(item);
    return item->view();
}

int CategoryListViewController::heightOfRow(TableView*, qint64)
{
    return kRowHeight;
}

void CategoryListViewController::didRemoveRowView(TableView*, TableRowView* rowView, qint64)
{
    // A row view without a controller is skipped.
    if (auto* row = static_cast<MyTableRowView*>(rowView); row->contentVC()) {
        row->contentVC()->removeFromParentViewController();
    }
}

void CategoryListViewController::selectionDidChange(TableView* table)
{
    // A reselection made by reloadKeepingSelection is not a choice by the user.
    if (restoringSelection_) {
        return;
    }
    const qint64 row = table->selectedRow();
    if (row < 0) {
        currentContent_.set(nullptr);
        return;
    }
    currentContent_.set(contentWithRow(row));
    // A row that yields no record leaves the current record null, with nothing copied.
    if (!currentContent_.get()) {
        return;
    }
    copyCurrentContent();
    // false means a row not yet built is not built for the animation, which is then skipped.
    if (auto* rowView = static_cast<MyTableRowView*>(table->rowViewAtRow(row, false))) {
        rowView->contentVC()->startAnimation();
    }
}

MyTableRowView* CategoryListViewController::selectRowView() const
{
    if (!ui_ || ui_->tableView->selectedRow() < 0) {
        return nullptr;
    }
    return static_cast<MyTableRowView*>(
        ui_->tableView->rowViewAtRow(ui_->tableView->selectedRow(), false));
}

void CategoryListViewController::copyCurrentContent()
{
    const ContentPtr content = currentContent_.get();
    if (!content) {
        return;
    }
    const std::shared_ptr<Pasteboard> pasteboard = Platform::pasteboard();
    // Types and data pair by index and the shorter list bounds the loop: 3 types with 2 data items
    // write 2. Without data the pasteboard is only cleared.
    pasteboard->clearContents();
    const QStringList types = content->pasteboardTypes();
    const QList<QByteArray> data = content->dataArray().value_or(QList<QByteArray>());
    for (qsizetype i = 0; i < types.size() && i < data.size(); ++i) {
        pasteboard->setData(data[i], types[i]);
    }
}

void CategoryListViewController::deleteCurrentContent()
{
    const ContentPtr content = currentContent_.get();
    if (!content) {
        return;
    }
    QPointer<CategoryListViewController> self(this);
    // The deleted record is captured, so the completion can tell it from a row chosen while the
    // deletion ran.
    DBManager::sharedManager()->deletePbContents({content}, [self, content] {
        // The store's lists have lost its row by now; a search result keeps its row, but not
        // the selection. A row chosen meanwhile stays chosen.
        if (self && (!self->currentContent_.get() || self->currentContent_.get() == content)) {
            self->deselect();
        }
    });
}

bool CategoryListViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (ui_ && watched == view() && event->type() == QEvent::KeyPress) {
        keyDown(static_cast<QKeyEvent*>(event));
        // Every key press on the view is consumed here.
        return true;
    }
    return BaseViewController::eventFilter(watched, event);
}

void CategoryListViewController::keyDown(QKeyEvent* event)
{
    // Logs the key code.
    qCInfo(lcShell, "%d", event->key());
    // The enclosing view hears every key first, Delete included.
    if (QWidget* next = view()->parentWidget()) {
        // The copy goes synchronously to the parent, so the parent handles the key before any
        // deletion below.
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                       event->nativeVirtualKey(), event->nativeModifiers(), event->text(),
                       event->isAutoRepeat(), event->count());
        QCoreApplication::sendEvent(next, &copy);
    }
    event->accept();
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        deleteCurrentContent();
    }
}
