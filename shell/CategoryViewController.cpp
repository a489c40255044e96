/*
 * Runs one category page: loadView builds the widgets from the generated form and wires each
 * button to its handler, and viewDidLoad, which reads ui_ made there, embeds a list controller in
 * the list container and follows two of its streams. The list's empty state hides or shows the
 * tool bar, and its current record goes to setCurrentContent, which fills the record tools,
 * follows that record's marked state for the mark button and hands the record to a preview
 * controller built on first use. Every subscription is a member and ends in the destructor, before
 * the child controllers go.
 */
#include "shell/CategoryViewController.h"

#include "shell/CategoryListViewController.h"
#include "shell/ConfirmationSheet.h"
#include "shell/PreviewViewController.h"
#include "store/DBManager.h"
#include "store/PBContent.h"
#include "store/Utils.h"
#include "views/Colors.h"
#include "views/HighlightButton.h"
#include "views/Image.h"
#include "views/NibAwake.h"

#include "ui_CategoryViewController.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>

namespace {

// Puts a child's view into a container's grid, filling it edge to edge.
void pinToEdges(QWidget* view, QWidget* container)
{
    // The container's layout must be a grid layout from the form; the cast does not check it, and
    // the view takes cell 0,0.
    auto* grid = static_cast<QGridLayout*>(container->layout());
    grid->addWidget(view, 0, 0);
}

} // namespace

CategoryViewController::CategoryViewController(QObject* parent) : BaseViewController(parent) {}

CategoryViewController::~CategoryViewController()
{
    // The subscriptions end first, so no callback reaches ui_ or the children while they are being
    // torn down.
    markedDisposable_.dispose();
    currentContentObserver_.dispose();
    emptyObserver_.dispose();
    // Closes a clear question still on show; once it has deleted itself the pointer is null and
    // nothing is deleted.
    delete emptyConfirmation_.data();
    // The children's views lie in ours, which the base deletes after them.
    previewVC_.reset();
    listViewController_.reset();
}

QWidget* CategoryViewController::loadView()
{
    auto* view = new QWidget;
    // Until this runs every outlet accessor returns null.
    ui_ = std::make_unique<Ui::CategoryViewController>();
    ui_->setupUi(view);
    awakeFromNib(view);
    // Each separator line takes the grid colour as its WindowText.
    for (QFrame* line : {ui_->separator, ui_->toolsLine, ui_->previewToolsLine}) {
        QPalette palette = line->palette();
        palette.setColor(QPalette::WindowText, Colors::gridColor());
        line->setPalette(palette);
    }
    connect(ui_->sortButton, &QAbstractButton::clicked, this,
            &CategoryViewController::onSortButton);
    connect(ui_->emptyButton, &QAbstractButton::clicked, this,
            &CategoryViewController::onEmptyButton);
    connect(ui_->openButton, &QAbstractButton::clicked, this,
            &CategoryViewController::onOpenButton);
    connect(ui_->markButton, &QAbstractButton::clicked, this,
            &CategoryViewController::onBookmarkButton);
    connect(ui_->copyButton, &QAbstractButton::clicked, this,
            &CategoryViewController::onCopyButton);
    connect(ui_->deleteButton, &QAbstractButton::clicked, this,
            &CategoryViewController::onDeleteButton);
    return view;
}

void CategoryViewController::viewDidLoad()
{
    // The list exists only from here, so fetchCategory_ is read once now and a later
    // setFetchCategory does not reach it.
    listViewController_ = std::make_unique<CategoryListViewController>();
    listViewController_->setFetchCategory(fetchCategory_);
    addChildViewController(listViewController_.get());
    pinToEdges(listViewController_->view(), ui_->listContainer);

    // The callbacks can outlive the page; each one checks the guarded pointer before touching it.
    QPointer<CategoryViewController> self(this);
    // While the list has no rows the sort and clear tools are hidden.
    emptyObserver_ = listViewController_->empty().subscribe([self](bool empty) {
        if (self) {
            self->ui_->toolsContainer->setHidden(empty);
        }
    });
    currentContentObserver_ =
        listViewController_->currentContent().subscribe([self](const ContentPtr& content) {
            if (self) {
                self->setCurrentContent(content);
            }
        });
}

void CategoryViewController::setKeyword(const QString& keyword)
{
    keyword_ = keyword;
    // Before the view has loaded there is no list, and the keyword is only stored.
    if (listViewController_) {
        listViewController_->setKeyword(keyword);
    }
}

PreviewViewController* CategoryViewController::previewVC()
{
    // Needs the loaded view: previewContainer() is null before it, and pinToEdges would then have
    // no layout to add to.
    if (!previewVC_) {
        previewVC_ = std::make_unique<PreviewViewController>();
        addChildViewController(previewVC_.get());
        pinToEdges(previewVC_->view(), previewContainer());
    }
    return previewVC_.get();
}

void CategoryViewController::setCurrentContent(ContentPtr content)
{
    // A reload's new object for the record on show: the tools take it, the preview stays.
    const bool sameRecord = content && currentContent_ && content->hasSameUuid(*currentContent_);
    currentContent_ = std::move(content);
    // The old record's marked observer ends before anything else, so only the record now shown can
    // change the mark button.
    markedDisposable_.dispose();
    if (!currentContent_) {
        ui_->previewToolsContainer->hide();
    } else {
        ui_->previewToolsContainer->show();
        const qint64 type = currentContent_->type();
        // The open tool shows only for File and Url records.
        ui_->openContainer->setVisible(type == PBContent::File || type == PBContent::Url);
        QPointer<CategoryViewController> self(this);
        markedDisposable_ = currentContent_->observeMarked([self](bool marked) {
            if (self) {
                self->ui_->markButton->setImage(Image::named(
                    marked ? QStringLiteral("bookmark_s") : QStringLiteral("bookmark_n")));
            }
        });
    }
    // The preview keeps its record when only the object changed; when no preview exists yet it is
    // built even then, and a null record is passed on as well to empty it.
    if (!sameRecord || !previewVC_) {
        previewVC()->setPreviewContent(currentContent_);
    }
}

void CategoryViewController::onSortButton()
{
    if (!listViewController_) {
        return;
    }
    // Flips the list's order; the icon is then chosen from the order now in force.
    listViewController_->setAsc(!listViewController_->asc());
    ui_->sortButton->setImage(Image::named(
        listViewController_->asc() ? QStringLiteral("sort_desc") : QStringLiteral("sort_aes")));
}

void CategoryViewController::onEmptyButton()
{
    // At most one clear question at a time: the guarded pointer goes null when the sheet deletes
    // itself after its answer.
    if (!listViewController_ || emptyConfirmation_) {
        return;
    }
    QPointer<CategoryViewController> self(this);
    emptyConfirmation_ = ConfirmationSheet::begin(
        view(), tr("Are you sure you want to clear the list?"), tr("Clear"), [self](int response) {
            if (self && response == ConfirmationSheet::kActResponse) {
                self->clearList();
            }
        });
}

void CategoryViewController::clearList()
{
    const ContentList* listed = listViewController_->contents();
    if (!listed) {
        return;
    }
    // A copy, so the unmarking or deleting works on the rows as listed now, whatever the list
    // behind the pointer becomes meanwhile.
    const ContentList contents = *listed;
    // On the Marked page every listed record is marked, so toggling them all unmarks them and
    // keeps the records; other pages delete them from the store.
    if (fetchCategory_ == CategoryListViewController::Marked) {
        Utils::toggleMarked(contents, [] {});
    } else {
        DBManager::sharedManager()->deletePbContents(contents, [] {});
    }
}

void CategoryViewController::onOpenButton()
{
    if (currentContent_) {
        Utils::openContent(currentContent_);
    }
}

void CategoryViewController::onBookmarkButton()
{
    if (currentContent_) {
        // Toggles just the shown record; the mark icon follows through the observer set in
        // setCurrentContent.
        Utils::toggleMarked({currentContent_}, [] {});
    }
}

void CategoryViewController::onCopyButton()
{
    if (listViewController_) {
        listViewController_->copyCurrentContent();
    }
}

void CategoryViewController::onDeleteButton()
{
    if (listViewController_) {
        listViewController_->deleteCurrentContent();
    }
}

QMessageBox* CategoryViewController::emptyConfirmation() const
{
    // Null once the sheet has answered and deleted itself.
    return emptyConfirmation_;
}

QWidget* CategoryViewController::listContainer() const
{
    // Each outlet accessor returns null until loadView has built ui_.
    return ui_ ? ui_->listContainer : nullptr;
}

QWidget* CategoryViewController::toolsContainer() const
{
    return ui_ ? ui_->toolsContainer : nullptr;
}

HighlightButton* CategoryViewController::sortButton() const
{
    return ui_ ? ui_->sortButton : nullptr;
}

HighlightButton* CategoryViewController::emptyButton() const
{
    return ui_ ? ui_->emptyButton : nullptr;
}

QWidget* CategoryViewController::previewContainer() const
{
    return ui_ ? ui_->previewContainer : nullptr;
}

QWidget* CategoryViewController::previewToolsContainer() const
{
    return ui_ ? ui_->previewToolsContainer : nullptr;
}

QWidget* CategoryViewController::openContainer() const
{
    return ui_ ? ui_->openContainer : nullptr;
}

HighlightButton* CategoryViewController::openButton() const
{
    return ui_ ? ui_->openButton : nullptr;
}

HighlightButton* CategoryViewController::markButton() const
{
    return ui_ ? ui_->markButton : nullptr;
}

HighlightButton* CategoryViewController::copyButton() const
{
    return ui_ ? ui_->copyButton : nullptr;
}

HighlightButton* CategoryViewController::deleteButton() const
{
    return ui_ ? ui_->deleteButton : nullptr;
}
