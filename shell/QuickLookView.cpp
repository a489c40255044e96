/*
 * Previews one file without blocking the window. setPreviewItem bumps a shared generation counter
 * and shows a blank page. load() then runs on the thread pool and fills a Content value: an image,
 * a PDF's first page, the start of a text, or a file card with kind, size and note. The Content is
 * posted back to the main thread, where display() fills one page of a stacked layout and
 * setState() brings that page up. Each stage compares its generation with the counter, so a result
 * for an earlier item is dropped. The counter is held in a shared_ptr, so a pool task can still
 * read it after the view is gone.
 */
#include "shell/QuickLookView.h"

#include "core/Log.h"
#include "platform/Platform.h"
#include "platform/RegularFile.h"
#include "richtext/PreviewText.h"
#include "shell/PdfPageRenderer.h"
#include "store/StringAdd.h"
#include "views/Image.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMimeDatabase>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QStringDecoder>
#include <QThreadPool>
#include <QVBoxLayout>

// Carries one load's result from the pool to the main thread. state chooses the page, and a size
// of -1 means unknown, so the size is left out of the details.
struct QuickLookView::Content {
    enum class Note { None, Missing, CannotPreview };

    State state = State::Empty;
    QImage image;
    QString text;
    QString path;
    QString name;
    QString kind;
    qint64 size = -1;
    bool isDir = false;
    Note note = Note::None;
};

namespace {

using Content = QuickLookView::Content;

// Either the type found from name and data or the magic bytes suffice. peek leaves the read
// position where it was.
bool isPdf(const QMimeType& mime, QIODevice& device)
{
    return mime.inherits(QStringLiteral("application/pdf")) || device.peek(5) == "%PDF-";
}

// The start of a text file as UTF-8 (or UTF-16/32 with a byte-order mark).
QString readText(QIODevice& device, qint64 size)
{
    // At most maxTextBytes are read. When the file holds more, an ellipsis line marks the cut.
    const QByteArray bytes = device.read(QuickLookView::maxTextBytes);
    // Only a byte-order mark or a recognisable encoding changes the decoder; anything else decodes
    // as UTF-8.
    const auto encoding = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    QString text = PreviewText::withShortLines(decoder.decode(bytes));
    if (size > bytes.size()) {
        text.append(QStringLiteral("\n…"));
    }
    return text;
}

QString kindOfSpecial(const QString& path)
{
    // Told by the path's type alone (QMimeDatabase stats it, never opens it).
    return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).comment();
}

// Runs on a pool thread. It returns early with a card for missing, folder and special paths.
// Before the costly image or PDF work it checks whether a newer item has taken over; the PDF
// drawer also polls the generation while it waits.
Content load(const QString& path, const std::atomic<quint64>& generation, quint64 mine)
{
    Content content;
    content.path = path;
    content.name = QFileInfo(path).fileName();
    content.state = QuickLookView::State::Info;
    // Opened without waiting: a pipe, a device or a socket shows as a file with no preview.
    const RegularFile file = RegularFile::open(path);
    switch (file.kind()) {
    case RegularFile::Kind::Missing:
        content.note = Content::Note::Missing;
        return content;
    case RegularFile::Kind::Folder:
        content.isDir = true;
        content.kind = QMimeDatabase().mimeTypeForName(QStringLiteral("inode/directory")).comment();
        return content;
    case RegularFile::Kind::Special:
        content.kind = kindOfSpecial(path);
        content.note = Content::Note::CannotPreview;
        return content;
    case RegularFile::Kind::Regular:
        break;
    }
    QIODevice& device = *file.device();
    content.size = file.size();
    const QMimeType mime = QMimeDatabase().mimeTypeForFileNameAndData(content.name, &device);
    content.kind = mime.comment();
    if (generation != mine) {
        return content; // superseded: the view has moved on
    }

    // Images are tried first. Auto-transform applies the file's orientation before the size is
    // read.
    QImageReader reader(&device);
    reader.setAutoTransform(true);
    if (reader.canRead()) {
        const QSize full = reader.size();
        const QSize bound(QuickLookView::maxImageSide, QuickLookView::maxImageSide);
        // Only images larger than the bound are scaled, keeping their aspect. With a bound side of
        // N, 8000×4000 becomes N×N/2, while a smaller image is read at its own size.
        if (full.isValid() && (full.width() > bound.width() || full.height() > bound.height())) {
            reader.setScaledSize(full.scaled(bound, Qt::KeepAspectRatio));
        }
        QImage image = reader.read();
        if (image.isNull()) {
            qCDebug(lcShell) << "no preview of an image:" << reader.errorString();
            content.note = Content::Note::CannotPreview;
            return content;
        }
        content.state = QuickLookView::State::Image;
        content.image = std::move(image);
        return content;
    }
    // Probing with the image reader may have moved the device. The PDF check and the text read
    // both need the start of the file.
    device.seek(0);
    if (isPdf(mime, device)) {
        // Drawn in a process of its own, with bounded memory and time; a page that cannot be
        // drawn in time shows as the file it is.
        const auto page = PdfPageRenderer::firstPage(
            *file.device(), QSize(QuickLookView::maxImageSide, QuickLookView::maxImageSide),
            PdfPageRenderer::kPreviewDeadline, [&generation, mine] { return generation == mine; });
        // A drawing that failed or ran out of time leaves only the page size, so the file shows as
        // a card with the cannot-preview note.
        if (!page || page->image.isNull()) {
            content.note = Content::Note::CannotPreview;
            return content;
        }
        content.state = QuickLookView::State::Image;
        content.image = page->image;
        return content;
    }
    // Any subtype of plain text qualifies. Every other regular file falls through as a card with
    // kind and size and no note.
    if (mime.inherits(QStringLiteral("text/plain"))) {
        content.state = QuickLookView::State::Text;
        content.text = readText(device, content.size);
    }
    return content;
}

} // namespace

// Draws an image scaled down to fit, centred; never larger than its own size.
class QuickLookView::ImageCanvas final : public QWidget {
public:
    // Keeps a pixmap scaled for the current widget size and device ratio. setImage drops it so the
    // next paint rebuilds it.
    explicit ImageCanvas(QWidget* parent) : QWidget(parent) {}

    void setImage(QImage image)
    {
        image_ = std::move(image);
        scaled_ = QPixmap();
        update();
    }
    const QImage& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (image_.isNull()) {
            return;
        }
        // Sizes work in device-independent units and are converted to pixels. For example, a
        // 400×300 image in a 200×200 widget fits to 200×150, which is 400×300 pixels at ratio 2.
        const qreal ratio = devicePixelRatioF();
        const QSizeF natural = image_.deviceIndependentSize();
        QSizeF fitted = natural;
        if (natural.width() > width() || natural.height() > height()) {
            fitted = natural.scaled(QSizeF(size()), Qt::KeepAspectRatio);
        }
        const QSize pixels = (fitted * ratio).toSize();
        if (pixels.isEmpty()) {
            return;
        }
        // Rescaling happens only when the target pixel size changes, so repaints without a resize
        // reuse the pixmap.
        if (scaled_.size() != pixels) {
            scaled_ = QPixmap::fromImage(
                image_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            scaled_.setDevicePixelRatio(ratio);
        }
        QPainter painter(this);
        const QPointF origin((width() - fitted.width()) / 2, (height() - fitted.height()) / 2);
        painter.drawPixmap(origin, scaled_);
    }

private:
    QImage image_;
    QPixmap scaled_;
};

// Builds the four pages once. blank_ serves both the Empty and the Loading states.
QuickLookView::QuickLookView(QWidget* parent)
    : QWidget(parent), generation_(std::make_shared<std::atomic<quint64>>(0))
{
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);

    blank_ = new QWidget(this);
    canvas_ = new ImageCanvas(this);

    textView_ = new QPlainTextEdit(this);
    textView_->setReadOnly(true);
    textView_->setFrameShape(QFrame::NoFrame);
    textView_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    info_ = new QWidget(this);
    auto* infoLayout = new QVBoxLayout(info_);
    infoLayout->setAlignment(Qt::AlignCenter);
    iconLabel_ = new QLabel(info_);
    iconLabel_->setAlignment(Qt::AlignCenter);
    titleLabel_ = new QLabel(info_);
    titleLabel_->setAlignment(Qt::AlignCenter);
    titleLabel_->setWordWrap(true);
    QFont titleFont = titleLabel_->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    titleLabel_->setFont(titleFont);
    detailLabel_ = new QLabel(info_);
    detailLabel_->setAlignment(Qt::AlignCenter);
    detailLabel_->setForegroundRole(QPalette::PlaceholderText);
    noteLabel_ = new QLabel(info_);
    noteLabel_->setAlignment(Qt::AlignCenter);
    noteLabel_->setWordWrap(true);
    // Plain-text format keeps file names and kinds from being read as markup.
    for (QLabel* label : {titleLabel_, detailLabel_, noteLabel_}) {
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    infoLayout->addWidget(iconLabel_);
    infoLayout->addWidget(titleLabel_);
    infoLayout->addWidget(detailLabel_);
    infoLayout->addWidget(noteLabel_);

    for (QWidget* page :
         {blank_, static_cast<QWidget*>(canvas_), static_cast<QWidget*>(textView_), info_}) {
        stack_->addWidget(page);
    }
    stack_->setCurrentWidget(blank_);
}

QuickLookView::~QuickLookView()
{
    // A read still running finds itself superseded and its result is dropped.
    ++*generation_;
}

// The old image and text are cleared first, so nothing stale lingers behind the blank page. A URL
// that is not a local file gets its card at once, synchronously.
void QuickLookView::setPreviewItem(const std::optional<QUrl>& url)
{
    item_ = url;
    const quint64 mine = ++*generation_;
    canvas_->setImage(QImage());
    textView_->clear();
    if (!url) {
        setState(State::Empty);
        emit previewReady();
        return;
    }
    setState(State::Loading);
    const QString path = url->isLocalFile() ? url->toLocalFile() : QString();
    if (path.isEmpty()) {
        Content content;
        content.state = State::Info;
        content.name = url->fileName();
        content.note = Content::Note::CannotPreview;
        display(content);
        return;
    }
    QPointer<QuickLookView> self(this);
    const std::shared_ptr<std::atomic<quint64>> generation = generation_;
    // Captures a QPointer and the shared counter, never a raw this. The generation is tested
    // before loading and again on the main thread.
    QThreadPool::globalInstance()->start([self, generation, mine, path] {
        if (*generation != mine) {
            return;
        }
        Content content = load(path, *generation, mine);
        // Posted to the application object, so the lambda runs on the main thread even when the
        // view is already destroyed; self is tested there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, mine, content = std::move(content)] {
                if (self && *generation == mine) {
                    self->display(content);
                }
            },
            Qt::QueuedConnection);
    });
}

// Fills the page for the state first, then switches to it and announces that the preview is ready.
void QuickLookView::display(const Content& content)
{
    switch (content.state) {
    case State::Image:
        canvas_->setImage(content.image);
        break;
    case State::Text:
        textView_->setPlainText(content.text);
        break;
    case State::Info: {
        const auto workspace = Platform::workspace();
        QIcon icon = content.isDir ? workspace->folderIcon()
                                   : workspace->iconForFileType(QFileInfo(content.name).suffix());
        // The icon falls back from the platform's file-type icon, to the theme's generic text
        // icon, to a bundled image.
        if (icon.isNull()) {
            icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
        }
        if (icon.isNull()) {
            // Desktops without an icon theme still get a picture of a file.
            if (const ImagePtr missing = Image::named(QStringLiteral("icon_miss_file"))) {
                icon = missing->icon();
            }
        }
        iconLabel_->setPixmap(icon.pixmap(QSize(128, 128)));
        titleLabel_->setText(content.name);
        QStringList details;
        if (!content.kind.isEmpty()) {
            details << content.kind;
        }
        if (content.size >= 0) {
            details << StringAdd::stringWithSize(content.size);
        }
        detailLabel_->setText(details.join(QStringLiteral(" — ")));
        switch (content.note) {
        case Content::Note::None:
            noteLabel_->clear();
            break;
        case Content::Note::Missing:
            noteLabel_->setText(tr("The file is no longer there."));
            break;
        case Content::Note::CannotPreview:
            noteLabel_->setText(tr("This file cannot be previewed."));
            break;
        }
        break;
    }
    case State::Empty:
    case State::Loading:
        break;
    }
    setState(content.state);
    emit previewReady();
}

// Only records the state and switches pages. Filling the pages is display()'s job.
void QuickLookView::setState(State state)
{
    state_ = state;
    switch (state) {
    case State::Image:
        stack_->setCurrentWidget(canvas_);
        break;
    case State::Text:
        stack_->setCurrentWidget(textView_);
        break;
    case State::Info:
        stack_->setCurrentWidget(info_);
        break;
    case State::Empty:
    case State::Loading:
        stack_->setCurrentWidget(blank_);
        break;
    }
}

// These accessors read back what the pages currently hold.
QImage QuickLookView::image() const
{
    return canvas_->image();
}
QString QuickLookView::text() const
{
    return textView_->toPlainText();
}
QPixmap QuickLookView::icon() const
{
    return iconLabel_->pixmap();
}

QString QuickLookView::title() const
{
    return titleLabel_->text();
}
QString QuickLookView::detail() const
{
    return detailLabel_->text();
}
QString QuickLookView::note() const
{
    return noteLabel_->text();
}
