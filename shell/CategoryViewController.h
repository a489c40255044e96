#pragma once

#include "core/Subscription.h"
#include "store/ContentList.h"
#include "views/BaseViewController.h"

#include <QString>

#include <memory>

class CategoryListViewController;
class HighlightButton;
class PreviewViewController;
class QMessageBox;

namespace Ui {
class CategoryViewController;
}

// One page of the main window: the history list of one category with its tool bar (sort order,
// clear), and the record chosen in the list in a preview with its tools (open, mark, copy,
// delete). The tool bar shows while the list has rows, the record tools while a record is
// chosen. Clearing asks first; on the Marked page it unmarks instead of deleting. Main thread
// only.
class CategoryViewController final : public BaseViewController {
    Q_OBJECT
public:
    explicit CategoryViewController(QObject* parent = nullptr);
    ~CategoryViewController() override;

    // What the page lists (CategoryListViewController::FetchCategory). Read once, when the view
    // loads.
    qint64 fetchCategory() const { return fetchCategory_; }
    void setFetchCategory(qint64 category) { fetchCategory_ = category; }

    // The search text, handed at once to the list; before the view has loaded there is no list,
    // and the text is only kept.
    QString keyword() const { return keyword_; }
    void setKeyword(const QString& keyword);

    // None before the view has loaded.
    CategoryListViewController* listViewController() const { return listViewController_.get(); }
    // The preview pane, built on the first call.
    PreviewViewController* previewVC();

    const ContentPtr& currentContent() const { return currentContent_; }
    // Shows the record's tools and preview, or hides the tools and empties the preview.
    void setCurrentContent(ContentPtr content);

    void onSortButton();
    // Asks in a sheet on the page's window whether to clear the list; only "Clear" clears.
    void onEmptyButton();
    void onOpenButton();
    void onBookmarkButton();
    void onCopyButton();
    void onDeleteButton();

    // The question of onEmptyButton while it is shown, else none.
    QMessageBox* emptyConfirmation() const;

    // Interface outlets: none before the view has loaded.
    QWidget* listContainer() const;
    QWidget* toolsContainer() const;
    HighlightButton* sortButton() const;
    HighlightButton* emptyButton() const;
    QWidget* previewContainer() const;
    QWidget* previewToolsContainer() const;
    QWidget* openContainer() const;
    HighlightButton* openButton() const;
    HighlightButton* markButton() const;
    HighlightButton* copyButton() const;
    HighlightButton* deleteButton() const;

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

private:
    void clearList();

    std::unique_ptr<Ui::CategoryViewController> ui_;
    qint64 fetchCategory_ = 0;
    QString keyword_;
    std::unique_ptr<CategoryListViewController> listViewController_;
    std::unique_ptr<PreviewViewController> previewVC_;
    ContentPtr currentContent_;
    QPointer<QMessageBox> emptyConfirmation_;
    Subscription emptyObserver_;
    Subscription currentContentObserver_;
    Subscription markedDisposable_;
};
