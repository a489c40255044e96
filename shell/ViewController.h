#pragma once

#include "core/Observable.h"
#include "core/Subscription.h"
#include "shell/WindowController.h"
#include "store/ContentList.h"
#include "store/PBPasteboardItemObserver.h"
#include "views/BaseViewController.h"

#include <QList>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class CaptureRoad;
class CategoryViewController;
class DBManager;
class MySearchField;
class PBContentComparer;
class ProgressIndicator;
class QStackedWidget;
class TabItemView;

namespace Ui {
class ViewController;
}

// The main window's content: it owns the capture road (with its gate), to which it hands each
// change of the pasteboard; it shows a spinner while the first full load of the history runs (for
// half a second at least), then the tab bar of six categories with badges that follow the
// store's counts, one page per category and a seventh page for search. It asks for a review on
// the fifth appearance in a run, once per version, and switches between the main and the mini
// window. Main thread only.
class ViewController final : public BaseViewController,
                             public PBPasteboardItemObserver,
                             public std::enable_shared_from_this<ViewController> {
    Q_OBJECT
public:
    using CategoryPage = CategoryViewController;
    // Starts a full load of the history and calls `completion` on the main thread when it
    // has finished.
    using HistoryLoader = std::function<void(std::function<void()> completion)>;

    // One row of the tab bar: its image, title, page category and the store count its badge
    // follows ("recentCount" ...).
    struct Tab {
        const char* image;
        const char* title;
        qint64 category;
        const char* countName;
        Observable<qint64>& (DBManager::*count)();
    };
    static const std::array<Tab, 6>& tabTable();
    static constexpr qint64 kSearchCategory = 6;
    // The spinner shows at least this long, counted from the start of the load.
    static constexpr double kMinimumLoadingSeconds = 0.5;
    // The review prompt comes this long after the fifth appearance of the main window.
    static constexpr int kReviewDelayMs = 1500;
    static constexpr int kReviewAppearance = 5;

    // The watcher keeps its observers alive, so controllers are always shared.
    static std::shared_ptr<ViewController> create();
    ~ViewController() override;

    // The full load that the view starts when it loads; the store's by default. Set it before
    // the view loads.
    void setHistoryLoader(HistoryLoader loader) { loader_ = std::move(loader); }
    // Loads the interface "mini" and answers its window controller, whose window its caller
    // keeps; asked once, at the first request for the mini window. Without one there is no
    // mini window.
    using MiniWindowLoader = std::function<WindowController*()>;
    void setMiniWindowLoader(MiniWindowLoader loader) { miniLoader_ = std::move(loader); }

    // The watcher's observer: hands the change, with the active application, to the capture
    // road, which stores it off the main thread. Main thread.
    void pasteboardItemChanged(const QList<PasteboardItem>& items) override;
    // The road, made when the view loads.
    CaptureRoad* captureRoad() const { return capture_.get(); }

    // Window switching, asked for by the tray menu, the global shortcuts, reopen and the mini
    // window. Each closes the other window, brings its own to the front with the keyboard,
    // records which window was shown last and announces the request.
    void showMainWindow();
    void showMiniWindow();
    // The window shown last comes back: the mini window if it was, else the main window.
    void handleReopenWindow();
    bool miniWindowShowing() const { return miniWindowShowing_; }
    // The control of the main window that opens the mini window.
    void onMiniWindow(QObject* sender);

    // The search field's action: its text becomes the search page's keyword.
    void searchFieldValueChanged(QObject* sender);

    // The road's gate: read it once the road is done (CaptureRoad::waitUntilDone).
    PBContentComparer* comparer() const;
    void setComparer(std::unique_ptr<PBContentComparer> comparer);

    // The six tab items in the order of the tab table.
    QList<TabItemView*> allTabItems() const;
    // Interface outlets: none before the view has loaded.
    QStackedWidget* tabView() const;
    MySearchField* searchField() const;
    QWidget* tabContainer() const;
    ProgressIndicator* loadingView() const;
    QWidget* tabItemsContainer() const;
    // The pages, once the tab bar is built: one per tab in table order, then search.
    CategoryPage* pageAt(int position) const;
    CategoryPage* searchVC() const { return searchVC_; }
    QWidget* searchItem() const { return searchItem_; }
    WindowController* miniWindowController() const { return miniWindowController_; }

    // Appearances of the main window in this process; never reset.
    static int appearanceCount();
    // The user-defaults key that records the review prompt of this version.
    static QString reviewFlagKey();
    // Asks for a review unless this version has asked already, and records that it has.
    static void requestReviewOncePerVersion();

signals:
    void mainWindowRequested();
    void miniWindowRequested();
    // The tab bar has been built and Recents is shown.
    void tabsBuilt();

protected:
    QWidget* loadView() override;
    // Creates the capture road, registers with the shared watcher, shows the spinner and asks the
    // store for a full load (which, on first use, starts the store).
    void viewDidLoad() override;
    void viewDidAppear();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ViewController();

    void fetchAllCompletion();
    void buildTabBar();
    void selectTab(TabItemView* item, CategoryPage* page);
    void selectSearchPage();
    QWidget* mainWindow();

    std::unique_ptr<Ui::ViewController> ui_;
    std::unique_ptr<CaptureRoad> capture_;
    HistoryLoader loader_;
    MiniWindowLoader miniLoader_;
    double loadStart_ = 0; // seconds since 1970
    std::array<CategoryPage*, 6> pages_{};
    CategoryPage* searchVC_ = nullptr;
    QPointer<QWidget> searchItem_;
    QPointer<WindowController> miniWindowController_;
    std::vector<Subscription> countObservers_;
    bool miniWindowShowing_ = false;
    bool recentsPainted_ = false;
};
