#include "widget/ListViewController.h"

#include "channel/Wormhole.h"
#include "core/MainQueue.h"
#include "platform/Platform.h"
#include "views/CopyAnimationView.h"
#include "views/NibAwake.h"
#include "views/OverlayScroller.h"
#include "widget/TodayItemView.h"
#include "widget/WidgetLog.h"
#include "widget/WidgetMetrics.h"

#include <QGridLayout>
#include <QHash>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

bool sameUuid(const SummaryPtr& a, const SummaryPtr& b)
{
    return a && b && a->uuid && b->uuid && *a->uuid == *b->uuid;
}

// Only lists of real summaries count; anything else another process wrote is no payload.
std::optional<SummaryList> summaryList(const OptionalPayload& payload)
{
    if (!payload || !std::holds_alternative<SummaryList>(*payload)) {
        return std::nullopt;
    }
    SummaryList list = std::get<SummaryList>(*payload);
    list.removeAll(SummaryPtr());
    return list;
}

} // namespace

ListViewController::ListViewController(QWidget* parent) : QWidget(parent) {}

ListViewController::~ListViewController()
{
    // Every received summary has its line, also when the panel goes before they are out.
    for (; !deleteLines_.empty(); deleteLines_.pop_front(), deleteLineAt_ = 0) {
        const SummaryList& batch = deleteLines_.front();
        for (; deleteLineAt_ < batch.size(); ++deleteLineAt_) {
            const SummaryPtr& received = batch.at(deleteLineAt_);
            qCInfo(lcWidget, "do delete:%s",
                   qUtf8Printable(received ? received->uuid.value_or(QString()) : QString()));
        }
    }
}

void ListViewController::requestUpdate()
{
    const QString identifier = category_ == markedCategory
                                   ? QStringLiteral("request.update.marked")
                                   : QStringLiteral("request.update.recent");
    wormhole()->passMessageObject(QString(), identifier);
}

const std::shared_ptr<Wormhole>& ListViewController::wormhole()
{
    if (wormhole_) {
        return wormhole_;
    }
    wormhole_ = std::make_shared<Wormhole>(QStringLiteral("QZ8K3T6WPM.wormhole"),
                                           QStringLiteral("wormhole"), Platform::notifier());
    const QPointer<ListViewController> weak(this);
    const bool marked = category_ == markedCategory;
    const QString response = marked ? QStringLiteral("response.update.marked")
                                    : QStringLiteral("response.update.recent");
    wormhole_->listenForMessageWithIdentifier(response, [weak, response](const OptionalPayload& p) {
        if (!weak) {
            return;
        }
        if (const auto list = summaryList(p)) {
            weak->doUpdate(*list);
        } else {
            qCDebug(lcWidget) << "unreadable" << response << "kept the rows";
        }
    });
    if (marked) {
        wormhole_->listenForMessageWithIdentifier(
            QStringLiteral("mark"), [weak](const OptionalPayload& p) {
                if (const auto list = summaryList(p); weak && list) {
                    weak->doMark(*list);
                }
            });
    } else {
        wormhole_->listenForMessageWithIdentifier(
            QStringLiteral("insert"), [weak](const OptionalPayload& p) {
                if (!weak || !p || !std::holds_alternative<SummaryPtr>(*p)) {
                    return;
                }
                if (const SummaryPtr summary = std::get<SummaryPtr>(*p)) {
                    weak->doInsert(summary);
                }
            });
    }
    wormhole_->listenForMessageWithIdentifier(
        QStringLiteral("delete"), [weak](const OptionalPayload& p) {
            if (const auto list = summaryList(p); weak && list) {
                weak->doDelete(*list);
            }
        });
    return wormhole_;
}

void ListViewController::doUpdate(const SummaryList& list)
{
    if (matching_) {
        waiting_.push_back([this, list] { doUpdate(list); });
        return;
    }
    contents_ = list;
    updateUI();
}

void ListViewController::doInsert(const SummaryPtr& summary)
{
    if (matching_) {
        waiting_.push_back([this, summary] { doInsert(summary); });
        return;
    }
    // A record is inserted once; the same uuid again comes from a message file read twice
    // (messages that follow each other fast replace the file before it is read).
    if (contents_ && summary && !find(summary)) {
        contents_->prepend(summary);
    }
    updateUI();
}

SummaryPtr* ListViewController::find(const SummaryPtr& summary)
{
    if (!contents_) {
        return nullptr;
    }
    for (SummaryPtr& entry : *contents_) {
        if (sameUuid(entry, summary)) {
            return &entry;
        }
    }
    return nullptr;
}

void ListViewController::doMark(const SummaryList& list)
{
    if (matching_) {
        waiting_.push_back([this, list] { doMark(list); });
        return;
    }
    if (contents_) {
        for (const SummaryPtr& received : list) {
            SummaryPtr target = received;
            if (SummaryPtr* held = find(received)) {
                target = *held;
                target->marked = received->marked;
            }
            contents_->removeOne(target);
            if (target->marked) {
                contents_->prepend(target);
            }
        }
    }
    updateUI();
}

void ListViewController::doDelete(const SummaryList& list)
{
    if (matching_) {
        waiting_.push_back([this, list] { doDelete(list); });
        return;
    }
    deleteLines_.push_back(list);
    writeDeleteLines();
    if (!contents_ || contents_->isEmpty() || list.isEmpty()) {
        updateUI();
        return;
    }
    if (list.size() <= kMatchedOnMainThread) {
        applyDelete(goneEntries(*contents_, list));
        return;
    }
    // A clear names every record of the history: the received summaries are matched away
    // from the window, and the messages after it wait until the list has changed.
    matching_ = true;
    const QPointer<ListViewController> self(this);
    QThreadPool::globalInstance()->start([self, held = *contents_, list] {
        std::vector<bool> gone = goneEntries(held, list);
        MainQueue::async([self, gone = std::move(gone)] {
            if (self) {
                self->matching_ = false;
                self->applyDelete(gone);
                self->runWaiting();
            }
        });
    });
}

std::vector<bool> ListViewController::goneEntries(const SummaryList& held,
                                                  const SummaryList& received)
{
    // Each received summary takes out the first entry left with its uuid. The held entries
    // (twenty, or the marked ones) are looked up by uuid, so a clear naming every record of
    // the history costs one look-up per summary, whatever the order.
    QHash<QString, QList<qsizetype>> byUuid;
    byUuid.reserve(held.size());
    for (qsizetype i = held.size() - 1; i >= 0; --i) {
        const SummaryPtr& entry = held.at(i);
        if (entry && entry->uuid) {
            byUuid[*entry->uuid].append(i); // last first: taken from the back
        }
    }
    std::vector<bool> gone(std::size_t(held.size()), false);
    for (const SummaryPtr& summary : received) {
        if (!summary || !summary->uuid) {
            continue;
        }
        const auto found = byUuid.find(*summary->uuid);
        if (found != byUuid.end() && !found.value().isEmpty()) {
            gone[std::size_t(found.value().takeLast())] = true;
        }
    }
    return gone;
}

void ListViewController::applyDelete(const std::vector<bool>& gone)
{
    if (contents_ && std::size_t(contents_->size()) == gone.size() &&
        std::find(gone.begin(), gone.end(), true) != gone.end()) {
        qsizetype index = 0;
        contents_->removeIf([&](const SummaryPtr&) { return gone[std::size_t(index++)]; });
    }
    updateUI();
}

void ListViewController::runWaiting()
{
    while (!matching_ && !waiting_.empty()) {
        const std::function<void()> next = std::move(waiting_.front());
        waiting_.pop_front();
        next();
    }
}

void ListViewController::writeDeleteLines()
{
    // A line per received summary: a clear of the whole history names every record, so the
    // lines go out a slice per turn of the event loop, in order, behind those before.
    qsizetype written = 0;
    while (!deleteLines_.empty() && written < kDeleteLinesPerTurn) {
        const SummaryList& batch = deleteLines_.front();
        const qsizetype end = std::min(batch.size(), deleteLineAt_ + kDeleteLinesPerTurn - written);
        for (; deleteLineAt_ < end; ++deleteLineAt_, ++written) {
            const SummaryPtr& received = batch.at(deleteLineAt_);
            qCInfo(lcWidget, "do delete:%s",
                   qUtf8Printable(received ? received->uuid.value_or(QString()) : QString()));
        }
        if (deleteLineAt_ < batch.size()) {
            break;
        }
        // The summaries of a large message are freed away from the window.
        QThreadPool::globalInstance()->start([done = std::move(deleteLines_.front())] {});
        deleteLines_.pop_front();
        deleteLineAt_ = 0;
    }
    if (!deleteLines_.empty() && !deleteLinesPending_) {
        deleteLinesPending_ = true;
        QTimer::singleShot(0, this, [this] {
            deleteLinesPending_ = false;
            writeDeleteLines();
        });
    }
}

void ListViewController::updateUI()
{
    const qsizetype count = contents_ ? contents_->size() : 0;
    qCDebug(lcWidget, "list %lld: %lld entries, first %s", qlonglong(category_), qlonglong(count),
            count ? qUtf8Printable(contents_->first()->uuid.value_or(QString())) : "none");
    if (!isViewLoaded()) {
        return;
    }
    tableView_->setHidden(count == 0);
    emptyView_->setHidden(!tableView_->isHidden());
    if (!reloadPending_) {
        reloadPending_ = true;
        QTimer::singleShot(0, this, &ListViewController::reloadIfNeeded);
    }
}

void ListViewController::reloadIfNeeded()
{
    if (reloadPending_ && tableView_) {
        reloadPending_ = false;
        tableView_->reloadData();
    }
}

void ListViewController::showEvent(QShowEvent* event)
{
    loadViewIfNeeded();
    QWidget::showEvent(event);
}

void ListViewController::loadViewIfNeeded()
{
    if (isViewLoaded()) {
        return;
    }
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tableView_ = new TableView(this);
    tableView_->setObjectName(QStringLiteral("tableView"));
    OverlayScroller::install(tableView_);
    emptyView_ = new EmptyView(this);
    emptyView_->setObjectName(QStringLiteral("emptyView"));
    awakeFromNib(emptyView_);
    layout->addWidget(tableView_, 0, 0);
    layout->addWidget(emptyView_, 0, 0);
    viewDidLoad();
}

void ListViewController::viewDidLoad()
{
    emptyView_->setHidden(false);
    tableView_->setHidden(true);
    tableView_->setDelegate(this);
    updateUI();
}

qint64 ListViewController::numberOfRowsInTableView(TableView*)
{
    const qsizetype count = contents_ ? contents_->size() : 0;
    if (category_ == recentsCategory) {
        return qMin<qsizetype>(count, maxRecentRows);
    }
    return count;
}

TableRowView* ListViewController::rowViewForRow(TableView*, qint64)
{
    return nullptr;
}

QWidget* ListViewController::viewForRow(TableView*, qint64 row)
{
    // The cell of the interface: a row view showing that entry.
    auto* view = new TodayItemView;
    if (contents_ && row >= 0 && row < contents_->size()) {
        view->setContent(contents_->at(row));
    }
    return view;
}

int ListViewController::heightOfRow(TableView*, qint64)
{
    return WidgetMetrics::rowHeight;
}

void ListViewController::selectionDidChange(TableView* tableView)
{
    const qint64 row = tableView->selectedRow();
    if (row < 0) {
        return;
    }
    TableRowView* rowView = tableView->rowViewAtRow(row, false);
    auto* view = qobject_cast<TodayItemView*>(rowView ? rowView->contentView() : nullptr);
    const SummaryPtr shown = view ? view->content() : SummaryPtr();
    if (view) {
        CopyAnimationView::startAnimationInView(view->animationContainer());
    }
    tableView->selectRow(-1);
    if (!shown) {
        return;
    }
    // The summary as it is now: the endpoint's writer must not share it with later marks. It
    // writes the picks in their order, so the last one is what the application copies.
    const auto summary = std::make_shared<PBContent_Extension>(*shown);
    wormhole()->postMessageObject(SummaryPtr(summary), QStringLiteral("copy"));
}
