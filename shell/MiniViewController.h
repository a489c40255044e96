#pragma once

#include "core/Subscription.h"
#include "store/ContentList.h"
#include "views/BaseViewController.h"

#include <functional>
#include <memory>

class CategoryListViewController;
class ImageButton;
class MySearchField;
class Popover;
class PreviewViewController;
class QAbstractButton;
class QKeyEvent;
namespace Ui {
class MiniViewController;
}

// The mini window's content, for quick picking: the whole history newest first, swapped for the
// results of a search while the search field holds text. Space previews the current record of
// the list on show in a popover beside its row; the pin keeps the window above the others; the
// resume button goes back to the main window. The popover follows the highlight: it closes
// when the record it shows is no longer the visible list's current record. Main thread only.
class MiniViewController final : public BaseViewController {
    Q_OBJECT
public:
    static constexpr int kPreviewSize = 600;

    explicit MiniViewController(QObject* parent = nullptr);
    // Saves its window's frame under "MiniViewController".
    ~MiniViewController() override;

    // Interface outlets: none before the view has loaded.
    QWidget* allListContainer() const;
    QWidget* searchListContainer() const;
    ImageButton* pinButton() const;
    QAbstractButton* resumeButton() const;
    // Without a becomeFirstResponderBlock: a click in it only focuses it.
    MySearchField* searchField() const;

    CategoryListViewController* allListViewController() const { return allList_.get(); }
    CategoryListViewController* searchListViewController() const { return searchList_.get(); }

    // Made on the first call, the same one afterwards.
    PreviewViewController* previewVC();
    void setPreviewVC(std::unique_ptr<PreviewViewController> previewVC);
    Popover* popover();
    void setPopover(std::unique_ptr<Popover> popover);
    bool hasPopover() const { return popover_ != nullptr; }

    bool pin() const { return pin_; }
    // Only the flag: the image and the window's level follow onPinWindow alone.
    void setPin(bool pin) { pin_ = pin; }

    void setResumeBlock(std::function<void()> block) { resumeBlock_ = std::move(block); }

    // The interface's actions.
    void searchFieldValueChanged();
    void onPinWindow();
    void onResumeWindow();
    // Every key the lists pass on.
    void keyDown(QKeyEvent* event);

    // Whether a window is kept above the normal ones.
    static bool isFloating(const QWidget* window);

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CategoryListViewController* visibleList() const;
    void currentContentChanged(const CategoryListViewController* list, const ContentPtr& content);

    std::unique_ptr<Ui::MiniViewController> ui_;
    std::unique_ptr<CategoryListViewController> allList_;
    std::unique_ptr<CategoryListViewController> searchList_;
    std::unique_ptr<PreviewViewController> previewVC_;
    std::unique_ptr<Popover> popover_;
    bool pin_ = false;
    std::function<void()> resumeBlock_;
    ContentPtr previewed_; // what the popover shows
    Subscription allCurrentObserver_;
    Subscription searchCurrentObserver_;
};
