/*
 * Builds one history row from its form and keeps it in step with its record. setContent swaps the
 * record and its mark subscription, viewWillAppear rebuilds hover tracking and refreshes icon,
 * text and time, and each clock notification redraws only the time. An icon not yet decoded is
 * asked of RowIconLoader, and the ticket for it is let go whenever the record changes or the icon
 * is asked for again. Every asynchronous callback holds a QPointer to the controller and checks
 * it, and the form, before touching a widget.
 */
#include "shell/CategoryItemViewController.h"

#include "core/NotificationCenter.h"
#include "shell/PreviewViewController.h"
#include "store/PBContent.h"
#include "store/StringAdd.h"
#include "store/TimeUpdater.h"
#include "store/Utils.h"
#include "views/Colors.h"
#include "views/CopyAnimationView.h"
#include "views/Image.h"
#include "views/ImageView.h"
#include "views/NibAwake.h"
#include "views/TemplateButton.h"
#include "views/TrackingArea.h"

#include "ui_CategoryItemViewController.h"

#include <QEvent>
#include <QPointer>

namespace {
// Enough text for any row width: the label shows one line, elided.
constexpr qsizetype kDetailPrefix = 400;
} // namespace

CategoryItemViewController::CategoryItemViewController(QObject* parent) : BaseViewController(parent)
{
}

CategoryItemViewController::~CategoryItemViewController() = default;

QWidget* CategoryItemViewController::loadView()
{
    auto* view = new QWidget;
    ui_ = std::make_unique<Ui::CategoryItemViewController>();
    ui_->setupUi(view);
    awakeFromNib(view);

    // The detail text is 13 px and the time 11 px, the time taking the secondary label colour
    // derived from its own palette.
    QFont detailFont = ui_->detailLabel->font();
    detailFont.setPixelSize(13);
    ui_->detailLabel->setFont(detailFont);
    QFont timeFont = ui_->timeLabel->font();
    timeFont.setPixelSize(11);
    ui_->timeLabel->setFont(timeFont);
    QPalette grey = ui_->timeLabel->palette();
    grey.setColor(QPalette::WindowText, Colors::secondaryLabelColor(grey));
    ui_->timeLabel->setPalette(grey);

    // The confirmation plays over the whole row, above everything, and lets the pointer through.
    ui_->animationContainer->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui_->animationContainer->raise();

    // Each resize of the detail label comes to eventFilter, which elides the text again for the
    // new width.
    ui_->detailLabel->installEventFilter(this);
    connect(ui_->bookmarkButton, &QAbstractButton::clicked, this,
            &CategoryItemViewController::onBookmarkButton);
    connect(ui_->openButton, &QAbstractButton::clicked, this,
            &CategoryItemViewController::onOpenButton);
    return view;
}

void CategoryItemViewController::viewDidLoad()
{
    // The bookmark stays hidden until the mark observer reports a marked record or the pointer
    // enters the row.
    ui_->bookmarkButton->setHidden(true);
    // A tick that arrives after the controller is destroyed finds the QPointer empty and does
    // nothing.
    QPointer<CategoryItemViewController> self(this);
    tick_ =
        NotificationCenter::defaultCenter().observe(TimeUpdater::kUpdateTimeNotification, [self] {
            if (self) {
                self->updateTimeString();
            }
        });
}

void CategoryItemViewController::viewWillAppear()
{
    // Tracking is rebuilt on every appearance so that it covers the row's current rect.
    updateTracking();
    updateUI();
    updateObserver();
}

void CategoryItemViewController::setContent(ContentPtr content)
{
    // The labels are not redrawn here; updateUI does that when the row next appears.
    content_ = std::move(content);
    iconTicket_.reset(); // the icon under way is the previous record's
    updateObserver();
}

void CategoryItemViewController::updateObserver()
{
    // The previous record's mark subscription ends first, so only the current record drives the
    // bookmark button; with no record nothing is observed.
    markedDisposable_.dispose();
    if (!content_) {
        return;
    }
    QPointer<CategoryItemViewController> self(this);
    markedDisposable_ = content_->observeMarked([self](bool marked) {
        if (!self || !self->ui_) {
            return;
        }
        // Marked shows the filled image; unmarked hides the button with the outline image set,
        // which is the one hover then reveals.
        self->ui_->bookmarkButton->setHidden(!marked);
        self->ui_->bookmarkButton->setImage(
            Image::named(marked ? QStringLiteral("bookmark_s") : QStringLiteral("bookmark_n")));
    });
}

void CategoryItemViewController::updateTracking()
{
    // The old area goes before the new one is made. Without a loaded view the area gets no widget
    // and an empty rect. Capturing this is bounded by trackingArea_, which the controller owns.
    trackingArea_.reset();
    QWidget* row = isViewLoaded() ? view() : nullptr;
    trackingArea_ = std::make_unique<TrackingArea>(
        row, row ? row->rect() : QRect(),
        TrackingArea::MouseEnteredAndExited | TrackingArea::ActiveInKeyWindow,
        [this] { mouseEntered(); }, [this] { mouseExited(); });
}

void CategoryItemViewController::updateUI()
{
    // Nothing to draw before the view has loaded.
    if (!ui_) {
        return;
    }
    showIcon();
    showDetail();
    updateTimeString();
}

void CategoryItemViewController::showIcon()
{
    // Any earlier request is dropped. A ready icon shows at once; otherwise the view is cleared,
    // and with a record a decode is requested.
    iconTicket_.reset();
    const auto ready = content_ ? content_->iconIfReady() : std::nullopt;
    ui_->iconView->setImage(ready ? std::make_shared<Image>(ready->icon) : nullptr);
    if (ready || !content_) {
        return;
    }
    // An image is decoded away from the main thread: the row shows without it until it comes.
    QPointer<CategoryItemViewController> self(this);
    // Keeping the ticket ties the request to this row: resetting it in setContent or the next
    // showIcon lets the request go.
    iconTicket_ = RowIconLoader::shared().load(content_, [self](const ContentImage& image) {
        if (self && self->ui_) {
            self->ui_->iconView->setImage(std::make_shared<Image>(image.icon));
            // A PDF's page size comes with its icon.
            self->showDetail();
        }
    });
}

void CategoryItemViewController::showDetail()
{
    // Only the first 400 characters are kept, then line breaks and tabs become spaces, one for
    // one; "a\nb\tc" becomes "a b c". A record without a description, or no record, gives an empty
    // label.
    detailText_.clear();
    if (content_) {
        detailText_ = content_->desc().value_or(QString()).left(kDetailPrefix);
        for (const QChar separator : {u'\n', u'\r', u'\t'}) {
            detailText_.replace(separator, QLatin1Char(' '));
        }
    }
    elideDetail();
}

void CategoryItemViewController::elideDetail()
{
    QLabel* label = ui_->detailLabel;
    // Elides to the label's width at this moment; the resize filter calls this again so the
    // ellipsis follows the width.
    label->setText(label->fontMetrics().elidedText(detailText_, Qt::ElideRight, label->width()));
}

void CategoryItemViewController::updateTimeString()
{
    // Called by the clock for rows with no view or no record too, so both are checked.
    if (!ui_ || !content_) {
        return;
    }
    ui_->timeLabel->setText(StringAdd::stringWithDate(content_->date()));
}

void CategoryItemViewController::mouseEntered()
{
    if (!ui_ || !content_) {
        return;
    }
    // Hover always shows the bookmark button, and the open button only for File and Url records.
    ui_->bookmarkButton->setHidden(false);
    const qint64 kind = content_->type();
    ui_->openButton->setHidden(kind != PBContent::File && kind != PBContent::Url);
}

void CategoryItemViewController::mouseExited()
{
    if (!ui_) {
        return;
    }
    // On leaving, the bookmark stays only for a marked record.
    ui_->bookmarkButton->setHidden(!(content_ && content_->marked()));
    ui_->openButton->setHidden(true);
}

void CategoryItemViewController::onBookmarkButton()
{
    if (content_) {
        // The completion does nothing; the mark observer updates the button when the store reports
        // the change.
        Utils::toggleMarked({content_}, [] {});
    }
}

void CategoryItemViewController::onOpenButton()
{
    if (content_) {
        Utils::openContent(content_);
    }
}

void CategoryItemViewController::startAnimation()
{
    if (ui_) {
        // The container covers the whole row, its geometry kept in step with the row's resizes in
        // eventFilter.
        CopyAnimationView::startAnimationInView(ui_->animationContainer);
    }
}

bool CategoryItemViewController::eventFilter(QObject* watched, QEvent* event)
{
    // A pointer on a web address is likely to choose it: the web engine gets ready for its page.
    if (event->type() == QEvent::Enter && watched == view() && content_ &&
        content_->type() == PBContent::Url) {
        PreviewViewController::prepareWebEngine();
    }
    if (ui_ && event->type() == QEvent::Resize) {
        if (watched == ui_->detailLabel) {
            elideDetail();
        } else if (watched == view()) {
            // Keeps the animation container at the row's full size.
            ui_->animationContainer->setGeometry(view()->rect());
        }
    }
    // This filter never consumes an event; each one goes on to the base filter.
    return BaseViewController::eventFilter(watched, event);
}

ImageView* CategoryItemViewController::iconView() const
{
    // Every outlet is null until loadView has built the form.
    return ui_ ? ui_->iconView : nullptr;
}

QLabel* CategoryItemViewController::detailLabel() const
{
    return ui_ ? ui_->detailLabel : nullptr;
}

TemplateButton* CategoryItemViewController::bookmarkButton() const
{
    return ui_ ? ui_->bookmarkButton : nullptr;
}

QLabel* CategoryItemViewController::timeLabel() const
{
    return ui_ ? ui_->timeLabel : nullptr;
}

TemplateButton* CategoryItemViewController::openButton() const
{
    return ui_ ? ui_->openButton : nullptr;
}

QWidget* CategoryItemViewController::animationContainer() const
{
    return ui_ ? ui_->animationContainer : nullptr;
}
