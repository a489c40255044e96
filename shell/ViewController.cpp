/*
 * Controls the main window's content. It builds the view from its form and waits for the store to
 * fetch all items while a spinner shows. It then builds six category tabs and a search page in a
 * stacked view, keeping each tab's count in step with the store. It also feeds pasteboard changes
 * to the capture road, switches between the main and the mini window, saves the window frame on
 * destruction, and asks for a review once per version on a set appearance of the view.
 */
#include "shell/ViewController.h"

#include "core/Log.h"
#include "core/MainQueue.h"
#include "platform/Platform.h"
#include "shell/CategoryViewController.h"
#include "shell/MySearchField.h"
#include "shell/ProgressIndicator.h"
#include "shell/ReviewRequest.h"
#include "shell/TabItemView.h"
#include "shell/WindowController.h"
#include "shell/WindowFrameAutosave.h"
#include "store/CaptureRoad.h"
#include "store/DBManager.h"
#include "store/PBContentComparer.h"
#include "store/PBWatcher.h"
#include "ui_ViewController.h"
#include "views/Image.h"
#include "views/NibAwake.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// Brings a window to the front with the keyboard, out of the dock if it was minimized.
void orderFrontAndMakeKey(QWidget* window)
{
    // Clears only the minimized flag, so a maximized or full-screen state is kept.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

// Appearances of the main window, shared by the whole process and never reset.
int appearances = 0;

// Wall-clock seconds with a millisecond fraction, used to time the load.
double secondsSince1970()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

QSettings userDefaults()
{
    return QSettings(QStringLiteral("Quillbox"), QStringLiteral("Quillbox"));
}

} // namespace

// Each row gives the tab's image name, its untranslated title, the fetch category of its page, a
// name for the count and the store member that yields the count. Row i goes with the i-th tab item
// of the form and the i-th page.
const std::array<ViewController::Tab, 6>& ViewController::tabTable()
{
    static const std::array<Tab, 6> table = {{
        {"tab_recent", QT_TR_NOOP("Recents"), 0, "recentCount", &DBManager::recentCount},
        {"tab_bookmark", QT_TR_NOOP("Marked"), 5, "markedCount", &DBManager::markedCount},
        {"tab_text", QT_TR_NOOP("Text"), 1, "textCount", &DBManager::textCount},
        {"tab_image", QT_TR_NOOP("Image"), 3, "imageCount", &DBManager::imageCount},
        {"tab_url", QT_TR_NOOP("URL"), 4, "urlCount", &DBManager::urlCount},
        {"tab_file", QT_TR_NOOP("File"), 2, "fileCount", &DBManager::fileCount},
    }};
    return table;
}

ViewController::ViewController()
    : loader_([](std::function<void()> completion) {
          // The default loader asks the shared store for all items and hands it the completion to
          // run when the fetch ends.
          DBManager::sharedManager()->fetchAllItemsWithBlock(std::move(completion));
      })
{
}

ViewController::~ViewController()
{
    // The window may already be gone (it goes before the application does).
    if (isViewLoaded() && view()->window() != view()) {
        // Saved under the class name, so every instance uses the same frame key.
        WindowFrameAutosave::saveFrameUsingName(view()->window(),
                                                QString::fromLatin1(metaObject()->className()));
    }
    // The pages' views lie in ours, which the base deletes after this: the pages go first,
    // while the views they hold are still there.
    countObservers_.clear();
    // exchange leaves each slot null, so later reads of pages_ during teardown find nothing.
    for (CategoryPage*& page : pages_) {
        delete std::exchange(page, nullptr);
    }
    delete std::exchange(searchVC_, nullptr);
}

std::shared_ptr<ViewController> ViewController::create()
{
    return std::shared_ptr<ViewController>(new ViewController());
}

PBContentComparer* ViewController::comparer() const
{
    // No comparer until a capture road exists; setComparer() or viewDidLoad() makes one.
    return capture_ ? &capture_->comparer() : nullptr;
}

void ViewController::setComparer(std::unique_ptr<PBContentComparer> comparer)
{
    if (!capture_) {
        capture_ = std::make_unique<CaptureRoad>();
    }
    capture_->setComparer(std::move(comparer));
}

QWidget* ViewController::loadView()
{
    auto* view = new QWidget;
    ui_ = std::make_unique<Ui::ViewController>();
    ui_->setupUi(view);
    awakeFromNib(view);
    connect(ui_->searchField, &QLineEdit::textChanged, this,
            [this] { searchFieldValueChanged(ui_->searchField); });
    connect(ui_->miniWindowButton, &QAbstractButton::clicked, this,
            [this] { onMiniWindow(ui_->miniWindowButton); });
    return view;
}

void ViewController::viewDidLoad()
{
    QB_ASSERT_MAIN_THREAD();
    if (!capture_) {
        capture_ = std::make_unique<CaptureRoad>();
    }
    // shared_from_this() needs the controller to be owned by a shared_ptr, as create() does.
    PBWatcher::sharedWatcher().addObserver(shared_from_this());

    ui_->tabItemsContainer->hide();
    ui_->loadingView->show();
    ui_->loadingView->startAnimation();

    loadStart_ = secondsSince1970();
    // The guarded pointer drops the completion if the controller is gone by the time the fetch
    // ends.
    loader_([self = QPointer<ViewController>(this)] {
        if (self) {
            self->fetchAllCompletion();
        }
    });
}

void ViewController::fetchAllCompletion()
{
    QB_ASSERT_MAIN_THREAD();
    const double elapsed = secondsSince1970() - loadStart_;
    qCInfo(lcShell, "loading time %fs", elapsed);
    // If loading took 0.2 s and the minimum is 0.5 s, the delay is 0.3 s; a load longer than the
    // minimum gives 0 and builds on the next event-loop turn.
    const double delay = std::max(kMinimumLoadingSeconds - elapsed, 0.0);
    // Truncated to whole nanoseconds here, then rounded up: 0.3000004 s becomes 300000400 ns and
    // then 301 ms.
    const auto nanoseconds = std::chrono::nanoseconds(qint64(delay * 1'000'000'000));
    // Rounded up, and precise: the spinner never goes before its half second is over.
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(nanoseconds);
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, this, &ViewController::buildTabBar);
}

void ViewController::buildTabBar()
{
    QB_ASSERT_MAIN_THREAD();
    // Built once: a second completion finds the first page in place and returns.
    if (pages_[0]) {
        return;
    }
    qCDebug(lcShell, "main window: building the tabs");
    ui_->tabItemsContainer->show();
    ui_->loadingView->stopAnimation();
    ui_->loadingView->hide();

    const QList<TabItemView*> items = allTabItems();
    for (std::size_t i = 0; i < tabTable().size(); ++i) {
        const Tab& tab = tabTable()[i];
        // Pairs row i with the i-th of the six items allTabItems() lists.
        TabItemView* item = items[qsizetype(i)];
        item->setIcon(Image::named(QString::fromLatin1(tab.image)));
        item->setTitle(tr(tab.title));
        auto* page = new CategoryPage(this);
        page->setFetchCategory(tab.category);
        ui_->tabView->addWidget(page->view());
        addChildViewController(page);
        pages_[i] = page;
        item->setClickBlock([self = QPointer<ViewController>(this), item, page] {
            if (self) {
                self->selectTab(item, page);
            }
        });
    }

    DBManager& store = *DBManager::sharedManager();
    for (std::size_t i = 0; i < tabTable().size(); ++i) {
        QPointer<TabItemView> item = items[qsizetype(i)];
        // Each value returned by subscribe is kept in countObservers_; the guarded item pointer
        // skips updates once the item is gone.
        countObservers_.push_back((store.*tabTable()[i].count)().subscribe([item](qint64 count) {
            if (item) {
                item->setCount(count);
            }
        }));
    }

    // The search page sits after the six tab pages in the stacked view, at the position where
    // pageAt() answers with it.
    searchVC_ = new CategoryPage(this);
    searchVC_->setFetchCategory(kSearchCategory);
    searchItem_ = searchVC_->view();
    ui_->tabView->addWidget(searchItem_);
    addChildViewController(searchVC_);

    ui_->searchField->setBecomeFirstResponderBlock([self = QPointer<ViewController>(this)] {
        if (self) {
            self->selectSearchPage();
        }
    });

    // The first row, the recent items, starts selected.
    selectTab(items.first(), pages_[0]);
    emit tabsBuilt();
}

void ViewController::selectTab(TabItemView* item, CategoryPage* page)
{
    for (TabItemView* each : allTabItems()) {
        each->setSelected(false);
    }
    item->setSelected(true);
    ui_->tabView->setCurrentWidget(page->view());
    // No control keeps the keyboard: the search field loses it. The window's own view holds
    // the focus instead of nothing, or activating the window again gives it back to the first
    // control that takes it, the search field.
    view()->setFocus(Qt::OtherFocusReason);
}

void ViewController::selectSearchPage()
{
    for (TabItemView* each : allTabItems()) {
        each->setSelected(false);
    }
    ui_->tabView->setCurrentWidget(searchItem_);
}

void ViewController::searchFieldValueChanged(QObject* sender)
{
    const auto* field = qobject_cast<const MySearchField*>(sender);
    // Keyword changes before the tabs are built are dropped, since no search page exists yet.
    if (field && searchVC_) {
        searchVC_->setKeyword(field->text());
    }
}

QList<TabItemView*> ViewController::allTabItems() const
{
    if (!ui_) {
        return {};
    }
    return {ui_->tabItem1, ui_->tabItem2, ui_->tabItem3,
            ui_->tabItem4, ui_->tabItem5, ui_->tabItem6};
}

QStackedWidget* ViewController::tabView() const
{
    return ui_ ? ui_->tabView : nullptr;
}

MySearchField* ViewController::searchField() const
{
    return ui_ ? ui_->searchField : nullptr;
}

QWidget* ViewController::tabContainer() const
{
    return ui_ ? ui_->tabContainer : nullptr;
}

ProgressIndicator* ViewController::loadingView() const
{
    return ui_ ? ui_->loadingView : nullptr;
}

QWidget* ViewController::tabItemsContainer() const
{
    return ui_ ? ui_->tabItemsContainer : nullptr;
}

ViewController::CategoryPage* ViewController::pageAt(int position) const
{
    if (position >= 0 && std::size_t(position) < pages_.size()) {
        return pages_[std::size_t(position)];
    }
    // Positions 0 to 5 give the tab pages, 6 the search page, and anything else null. Before the
    // tabs are built, every slot is null.
    return position == int(pages_.size()) ? searchVC_ : nullptr;
}

bool ViewController::eventFilter(QObject* watched, QEvent* event)
{
    // The base's answer is passed on unchanged; this only watches the view's own show events.
    const bool handled = BaseViewController::eventFilter(watched, event);
    // Shows coming from the window system are spontaneous and are not counted as appearances.
    if (isViewLoaded() && watched == view() && event->type() == QEvent::Show &&
        !event->spontaneous()) {
        // After the show has finished, as the window's own appearance does.
        QTimer::singleShot(0, this, &ViewController::viewDidAppear);
    }
    return handled;
}

void ViewController::viewDidAppear()
{
    ++appearances;
    // Only the appearance equal to the threshold schedules a request; the counter only grows, so
    // no later one does.
    if (appearances == kReviewAppearance) {
        QTimer::singleShot(kReviewDelayMs, this, &ViewController::requestReviewOncePerVersion);
    }
}

int ViewController::appearanceCount()
{
    return appearances;
}

QString ViewController::reviewFlagKey()
{
    // The flag key carries the application version, so each new version may ask once more.
    return QStringLiteral("com.mossline.rate_%1").arg(QCoreApplication::applicationVersion());
}

void ViewController::requestReviewOncePerVersion()
{
    QB_ASSERT_MAIN_THREAD();
    QSettings defaults = userDefaults();
    const QString key = reviewFlagKey();
    if (defaults.value(key).toBool()) {
        return;
    }
    ReviewRequest::requestReview();
    // Set only after a request, and synced at once so the flag is stored before the next check.
    defaults.setValue(key, true);
    defaults.sync();
}

void ViewController::pasteboardItemChanged(const QList<PasteboardItem>& items)
{
    QB_ASSERT_MAIN_THREAD();
    if (capture_) {
        // Each capture is tagged with the identifier of the application active at the moment of
        // the change.
        capture_->capture(items, Platform::workspace()->activeApplicationIdentifier());
    }
}

QWidget* ViewController::mainWindow()
{
    return view()->window();
}

void ViewController::onMiniWindow(QObject*)
{
    showMiniWindow();
}

void ViewController::showMiniWindow()
{
    QB_ASSERT_MAIN_THREAD();
    // The mini window controller is made on first use by miniLoader_, if one is set. Without it,
    // only the flag and the signal change.
    if (!miniWindowController_ && miniLoader_) {
        miniWindowController_ = miniLoader_();
    }
    if (miniWindowController_ && miniWindowController_->window()) {
        // The main window is closed before the mini window comes forward, so only one of them
        // shows.
        mainWindow()->close();
        orderFrontAndMakeKey(miniWindowController_->window());
    }
    // Remembered even when no mini window could be made, so a reopen asks for the mini window
    // again.
    miniWindowShowing_ = true;
    emit miniWindowRequested();
}

void ViewController::showMainWindow()
{
    QB_ASSERT_MAIN_THREAD();
    if (miniWindowController_ && miniWindowController_->window()) {
        miniWindowController_->window()->close();
    }
    orderFrontAndMakeKey(mainWindow());
    miniWindowShowing_ = false;
    emit mainWindowRequested();
}

void ViewController::handleReopenWindow()
{
    // A reopen shows whichever window was asked for last.
    if (miniWindowShowing_) {
        showMiniWindow();
    } else {
        showMainWindow();
    }
}
