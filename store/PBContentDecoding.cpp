#include "store/PBContent.h"

#include "platform/PasteboardTypes.h"
#include "platform/Platform.h"
#include "resources/Resources.h"
#include "store/DataManager.h"
#include "store/ImageIconCache.h"
#include "store/ImageIconEngine.h"
#include "store/PBContentFields.h"
#include "store/PdfImageHook.h"
#include "store/StringAdd.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <mutex>

namespace {

ContentImage resourceImage(const QString& name)
{
    const QString path = Resources::imagePath(name);
    const QSize size = QImageReader(path).size();
    return ContentImage{QIcon(path), size.isValid() ? QSizeF(size) : QSizeF(128, 128)};
}

const ContentImage& missAppImage()
{
    static const ContentImage image = resourceImage(QStringLiteral("icon_miss_app"));
    return image;
}

const ContentImage& missFileImage()
{
    static const ContentImage image = resourceImage(QStringLiteral("icon_miss_file"));
    return image;
}

// The longest side an image record's icon is decoded to: rows show it at 40 points. A large
// screenshot decoded whole costs the main thread tens of milliseconds, and megabytes kept for as
// long as the record lives.
constexpr int kIconSide = 256;

// An image record's icon with the bytes its pixels take.
struct DecodedIcon {
    ContentImage image;
    qsizetype pixelBytes = 0;
};

// The icon of an image, scaled down while it is decoded, with the image's own size. Read from
// a file, only what the decoder asks for is in memory at once.
DecodedIcon decodedIcon(QIODevice* device)
{
    QImageReader reader(device);
    const QSize full = reader.size();
    if (full.isValid() && (full.width() > kIconSide || full.height() > kIconSide)) {
        reader.setScaledSize(full.scaled(kIconSide, kIconSide, Qt::KeepAspectRatio));
    }
    const QImage decoded = reader.read();
    DecodedIcon result;
    if (!decoded.isNull()) {
        result.image.icon = QIcon(new ImageIconEngine(decoded));
        result.image.size = full.isValid() ? QSizeF(full) / decoded.devicePixelRatio()
                                           : decoded.deviceIndependentSize();
        result.pixelBytes = decoded.sizeInBytes();
    }
    return result;
}

// What an image record's icon is made from, taken from the record without reading a file.
struct ImageIconSource {
    QString uuid;
    std::optional<QByteArray> bytes; // the first representation, when the record holds it
    QString path;                    // else the file to read it from
    bool pdf = false;
};

ContentImage decodeImageIcon(const ImageIconSource& source)
{
    ImageIconCache& cache = ImageIconCache::shared();
    if (!source.uuid.isEmpty()) {
        if (auto cached = cache.find(source.uuid)) {
            return *cached;
        }
    }
    DecodedIcon decoded;
    std::optional<QSizeF> pageSize;
    if (source.pdf) {
        // Qt Gui reads no PDF: the first page comes from the renderer the application installs,
        // which reads a stored file itself.
        PdfImageHook::Source pdf;
        if (source.bytes) {
            pdf.bytes = *source.bytes;
        } else {
            pdf.path = source.path;
        }
        if (const auto page = PdfImageHook::firstPage(pdf)) {
            pageSize = page->size;
            if (!page->image.isNull()) {
                decoded.image.icon = QIcon(new ImageIconEngine(page->image));
                decoded.image.size = page->size;
                decoded.pixelBytes = page->image.sizeInBytes();
            }
        }
    } else if (source.bytes) {
        if (!source.bytes->isEmpty()) {
            QBuffer buffer;
            buffer.setData(*source.bytes);
            decoded = decodedIcon(&buffer);
        }
    } else if (!source.path.isEmpty()) {
        // A stored image of tens of megabytes is decoded from its file, not read into memory
        // beside the copy that may still be held elsewhere.
        if (const auto file = DataManager::sharedManager().openDataFile(source.path)) {
            decoded = decodedIcon(file.get());
        }
    }
    if (decoded.image.isNull()) {
        decoded.image = missFileImage();
        // A page too costly to draw still tells its size, which the record's text shows.
        if (pageSize) {
            decoded.image.size = *pageSize;
        }
    }
    return source.uuid.isEmpty() ? decoded.image
                                 : cache.insert(source.uuid, decoded.image, decoded.pixelBytes);
}

} // namespace

ContentImage PBContent::icon() const
{
    if (type() == Image) {
        return iconDecoder()();
    }
    Derived& d = derived();
    std::call_once(d.iconOnce, [this, &d] { d.icon = makeIcon(); });
    return d.icon;
}

std::optional<ContentImage> PBContent::iconIfReady() const
{
    if (type() != Image) {
        return icon();
    }
    const QString id = uuid();
    return id.isEmpty() ? std::nullopt : ImageIconCache::shared().find(id);
}

std::function<ContentImage()> PBContent::iconDecoder() const
{
    if (type() != Image) {
        return [image = icon()] { return image; };
    }
    missFileImage(); // made on the asking thread, before any worker needs it
    ImageIconSource source;
    source.uuid = uuid();
    source.pdf = firstTypeIsPdf();
    const QList<QByteArray>* held = fields_->data.get();
    if (const Derived* d = fields_->derived.load(std::memory_order_acquire);
        !held && d && d->dataRead.load(std::memory_order_acquire) && d->data) {
        held = &*d->data;
    }
    if (held) {
        if (!held->isEmpty()) {
            source.bytes = held->first();
        }
    } else if (const auto paths = dataPathArray(); paths && !paths->isEmpty()) {
        source.path = paths->first();
    }
    return [source = std::move(source)] { return decodeImageIcon(source); };
}

ContentImage PBContent::makeIcon() const
{
    const auto workspace = Platform::workspace();
    ContentImage image;
    switch (type()) {
    case Text:
    case Url:
        if (const auto application = app()) {
            image.icon = workspace->iconForApplication(*application);
            if (image.isNull()) {
                return missAppImage();
            }
            image.getBiggestImage();
        }
        break;
    case File:
        if (const auto path = derivedFilePath()) {
            const QFileInfo info(*path);
            if (info.exists()) {
                image.icon = (info.isDir() && !workspace->isFilePackage(*path))
                                 ? workspace->folderIcon()
                                 : workspace->iconForFileType(info.suffix());
                image.getBiggestImage();
            }
        }
        break;
    default:
        break;
    }
    if (image.isNull()) {
        return missFileImage();
    }
    return image;
}

std::optional<QString> PBContent::desc() const
{
    if (type() == Image && firstTypeIsPdf() && !iconIfReady()) {
        // A PDF's page size comes with its icon, drawn off the main thread (reading the page
        // tree alone costs up to seconds): until then the text tells the length alone, and is
        // not kept.
        return describedImage(std::nullopt);
    }
    Derived& d = derived();
    std::call_once(d.descOnce, [this, &d] { d.desc = makeDesc(); });
    return d.desc;
}

std::optional<QString> PBContent::makeDesc() const
{
    switch (type()) {
    case Text:
    case Url:
        return describedKeyword();
    case File:
        return derivedFilePath();
    case Image: {
        if (firstTypeIsPdf()) {
            // The page's size, known once the icon is drawn (desc() waits for it).
            const auto ready = iconIfReady();
            return describedImage(ready ? std::optional<QSizeF>(ready->size) : std::nullopt);
        }
        // The size comes from the image's header, so the text needs no decoding; the icon's
        // size only when it does not tell it.
        const auto data = firstData();
        if (data && !data->isEmpty()) {
            QBuffer buffer;
            buffer.setData(*data);
            if (const QSize header = QImageReader(&buffer).size(); header.isValid()) {
                return describedImage(QSizeF(header));
            }
        }
        return describedImage(icon().size);
    }
    default:
        return std::nullopt;
    }
}

bool PBContent::firstTypeIsPdf() const
{
    const QStringList types = pasteboardTypes();
    return !types.isEmpty() && types.first() == PasteboardTypes::PDF;
}

QString PBContent::describedImage(const std::optional<QSizeF>& size) const
{
    const QString length = StringAdd::stringWithSize(firstDataLength());
    if (!size) {
        return length;
    }
    return QString::number(static_cast<qint64>(size->width())) + QChar(0x00D7) +
           QString::number(static_cast<qint64>(size->height())) + QStringLiteral(" \n") + length;
}
