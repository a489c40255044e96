/*
 * Builds the mini window's content from its form and runs it. Two list controllers, one fetching
 * Recents and one fetching Search, sit in their own containers, and the search field's text
 * decides which container shows. Each list's current record is observed; a change in the visible
 * list closes the preview popover unless the change keeps the same record. Key presses reach this
 * object through event filters on the containers: Space opens a preview of the visible list's
 * current record, and other keys go on. The preview controller and the popover are made lazily and
 * can be replaced from outside.
 */
#include "shell/MiniViewController.h"

#include "core/Log.h"
#include "core/MainQueue.h"
#include "shell/CategoryListViewController.h"
#include "shell/MySearchField.h"
#include "shell/MyTableRowView.h"
#include "shell/PreviewViewController.h"
#include "shell/WindowFrameAutosave.h"
#include "store/PBContent.h"
#include "views/HighlightButton.h"
#include "views/Image.h"
#include "views/NibAwake.h"
#include "views/Popover.h"

#include "ui_MiniViewController.h"

#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Puts the list's view into the container, edge to edge.
void embed(CategoryListViewController& list, QWidget* container)
{
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(list.view());
}

// Floating: above the normal windows; else at the normal level. A shown window changes in
// place, without being hidden and shown again.
void setFloating(QWidget* window, bool floating)
{
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, floating);
    // When the flag is already as asked, nothing is touched, so the window is not re-created for
    // nothing.
    if (flags == window->windowFlags()) {
        return;
    }
    // setWindowFlags would hide a shown window; instead both the widget's record of its flags and
    // the native window's flags are changed in place.
    if (QWindow* handle = window->windowHandle(); handle && window->isVisible()) {
        window->overrideWindowFlags(flags);
        handle->setFlags(flags);
    } else {
        // A hidden window, or one with no native window yet, takes the flags when it next shows.
        window->setWindowFlags(flags);
    }
}

} // namespace

MiniViewController::MiniViewController(QObject* parent) : BaseViewController(parent) {}

MiniViewController::~MiniViewController()
{
    if (isViewLoaded()) {
        // The class name serves as the autosave name, so the frame is saved under the same name
        // wherever it is looked up by that name.
        WindowFrameAutosave::saveFrameUsingName(view()->window(),
                                                QString::fromLatin1(metaObject()->className()));
    }
}

QWidget* MiniViewController::loadView()
{
    auto* view = new QWidget;
    // The outlet getters test ui_, so they return null until this has run.
    ui_ = std::make_unique<Ui::MiniViewController>();
    ui_->setupUi(view);
    awakeFromNib(view);
    ui_->searchField->setPlaceholderText(tr("Search"));
    ui_->pinButton->setToolTip(tr("Keep Above Other Windows"));
    ui_->resumeButton->setToolTip(tr("Open Quillbox"));
    connect(ui_->searchField, &QLineEdit::textChanged, this,
            &MiniViewController::searchFieldValueChanged);
    connect(ui_->pinButton, &QAbstractButton::clicked, this, &MiniViewController::onPinWindow);
    connect(ui_->resumeButton, &QAbstractButton::clicked, this,
            &MiniViewController::onResumeWindow);
    return view;
}

void MiniViewController::viewDidLoad()
{
    // Both lists are child controllers owned here for this controller's whole life; the search
    // list's container starts hidden.
    allList_ = std::make_unique<CategoryListViewController>();
    allList_->setFetchCategory(CategoryListViewController::Recents);
    addChildViewController(allList_.get());
    embed(*allList_, ui_->allListContainer);

    searchList_ = std::make_unique<CategoryListViewController>();
    searchList_->setFetchCategory(CategoryListViewController::Search);
    addChildViewController(searchList_.get());
    embed(*searchList_, ui_->searchListContainer);

    ui_->searchListContainer->hide();
    // The subscriptions can fire after this controller is gone; the QPointer turns such calls into
    // nothing.
    QPointer<MiniViewController> self(this);
    allCurrentObserver_ = allList_->currentContent().subscribe([self](const ContentPtr& content) {
        if (self) {
            // Each callback names its own list, so currentContentChanged can ignore changes in the
            // hidden one.
            self->currentContentChanged(self->allList_.get(), content);
        }
    });
    searchCurrentObserver_ =
        searchList_->currentContent().subscribe([self](const ContentPtr& content) {
            if (self) {
                self->currentContentChanged(self->searchList_.get(), content);
            }
        });
    // The lists pass every key on to their container.
    ui_->allListContainer->installEventFilter(this);
    ui_->searchListContainer->installEventFilter(this);
    // The list has the keyboard when the window comes up: arrows pick, Space previews.
    view()->setFocusProxy(allList_->tableView());
    allList_->tableView()->setFocus();
}

QWidget* MiniViewController::allListContainer() const
{
    // Null before loadView; after it, the form's widget.
    return ui_ ? ui_->allListContainer : nullptr;
}

QWidget* MiniViewController::searchListContainer() const
{
    return ui_ ? ui_->searchListContainer : nullptr;
}

ImageButton* MiniViewController::pinButton() const
{
    return ui_ ? ui_->pinButton : nullptr;
}

QAbstractButton* MiniViewController::resumeButton() const
{
    return ui_ ? ui_->resumeButton : nullptr;
}

MySearchField* MiniViewController::searchField() const
{
    return ui_ ? ui_->searchField : nullptr;
}

PreviewViewController* MiniViewController::previewVC()
{
    // Lazy: the first call to previewVC() or popover() makes it.
    if (!previewVC_) {
        previewVC_ = std::make_unique<PreviewViewController>();
    }
    return previewVC_.get();
}

void MiniViewController::setPreviewVC(std::unique_ptr<PreviewViewController> previewVC)
{
    // When the popover shows the old controller's view, it is pointed at the new view (or at none)
    // before the old controller and its view are destroyed.
    if (popover_ && previewVC_ && popover_->contentView() == previewVC_->view()) {
        popover_->setContentView(previewVC ? previewVC->view() : nullptr);
    }
    previewVC_ = std::move(previewVC);
}

Popover* MiniViewController::popover()
{
    if (!popover_) {
        popover_ = std::make_unique<Popover>();
        popover_->setBehavior(Popover::Transient);
        // The popover shows previewVC's view; setPreviewVC keeps this tie when the controller is
        // replaced.
        popover_->setContentView(previewVC()->view());
        // Square, kPreviewSize on each side: 600 by 600.
        popover_->setContentSize(QSize(kPreviewSize, kPreviewSize));
        popover_->setWindowTitle(tr("Preview"));
    }
    return popover_.get();
}

void MiniViewController::setPopover(std::unique_ptr<Popover> popover)
{
    // Taken as given: its content view, behaviour, size and title are not set here, unlike those
    // of a popover made by popover().
    popover_ = std::move(popover);
}

CategoryListViewController* MiniViewController::visibleList() const
{
    // Whether the Recents container is hidden decides, as searchFieldValueChanged leaves it: with
    // text typed, Recents is hidden and the search list is on show. This needs the view to be
    // loaded.
    return ui_->allListContainer->isHidden() ? searchList_.get() : allList_.get();
}

void MiniViewController::currentContentChanged(const CategoryListViewController* list,
                                               const ContentPtr& content)
{
    // There is nothing to follow unless a popover exists and is shown, the change is in the list
    // on show, and a record was previewed.
    if (!popover_ || !popover_->isShown() || list != visibleList() || !previewed_) {
        return;
    }
    // A reload's new object for the same record keeps the preview.
    if (!content || !content->hasSameUuid(*previewed_)) {
        // A different record, or none at all, closes the preview and forgets what it showed.
        previewed_.reset();
        popover_->close();
    }
}

void MiniViewController::searchFieldValueChanged()
{
    const QString text = ui_->searchField->text();
    // Example: typing "a" shows the search list and hides Recents; clearing the field back to ""
    // swaps them again.
    ui_->searchListContainer->setVisible(!text.isEmpty());
    ui_->allListContainer->setVisible(text.isEmpty());
    // Every change starts its own search; the empty text empties the results.
    searchList_->setKeyword(text);
}

void MiniViewController::onPinWindow()
{
    // The flag flips first; the button's image (pin_s when pinned, pin_n when not) and the
    // window's level then follow it.
    pin_ = !pin_;
    ui_->pinButton->setImage(
        Image::named(pin_ ? QStringLiteral("pin_s") : QStringLiteral("pin_n")));
    setFloating(view()->window(), pin_);
}

void MiniViewController::onResumeWindow()
{
    // With no block set, the resume button does nothing.
    if (resumeBlock_) {
        resumeBlock_();
    }
}

void MiniViewController::keyDown(QKeyEvent* event)
{
    QB_ASSERT_MAIN_THREAD();
    // Only Space acts here; eventFilter lets every other key go on.
    if (event->key() != Qt::Key_Space) {
        return;
    }
    CategoryListViewController* list = visibleList();
    // With no current record in the visible list, Space does nothing.
    const ContentPtr content = list->currentContent().get();
    if (!content) {
        return;
    }
    // The row to place the popover beside; without one, the whole view is used instead.
    MyTableRowView* rowView = list->selectRowView();
    previewVC()->setPreviewContent(content);
    // Remembered so that currentContentChanged can tell when the highlight leaves this record.
    previewed_ = content;
    qCDebug(lcShell).noquote() << "preview of" << content->uuid();
    popover()->showRelativeToRect(QRect(), rowView ? static_cast<QWidget*>(rowView) : view(),
                                  Popover::MaxYEdge);
}

bool MiniViewController::isFloating(const QWidget* window)
{
    // A null window counts as not floating.
    return window && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

bool MiniViewController::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses on the two list containers are handled; everything else goes to the base
    // filter.
    if (ui_ && event->type() == QEvent::KeyPress &&
        (watched == ui_->allListContainer || watched == ui_->searchListContainer)) {
        auto* key = static_cast<QKeyEvent*>(event);
        keyDown(key);
        // Space ends here; every other key goes on up to the window.
        return key->key() == Qt::Key_Space;
    }
    return BaseViewController::eventFilter(watched, event);
}
