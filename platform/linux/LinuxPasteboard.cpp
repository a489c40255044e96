#include "platform/linux/LinuxPasteboard.h"

#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/linux/X11Targets.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

LinuxPasteboard::LinuxPasteboard()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        qCWarning(lcPlatform) << "no GUI application: the pasteboard stays empty";
        return;
    }
    clipboard_ = QGuiApplication::clipboard();
    connect(clipboard_, &QClipboard::changed, this,
            [this](QClipboard::Mode mode) { onClipboardChanged(mode); });
}

LinuxPasteboard::~LinuxPasteboard()
{
    // Writes already made still reach the clipboard.
    publish();
}

qint64 LinuxPasteboard::changeCount() const
{
    return changeCount_;
}

void LinuxPasteboard::onClipboardChanged(int mode)
{
    // Qt announces our own setMimeData() too, from inside the call.
    if (mode != QClipboard::Clipboard || publishing_) {
        return;
    }
    ++changeCount_;
    // A copy made elsewhere after our clear replaces what we have not handed over yet.
    unpublished_ = false;
    own_.clear();
}

qint64 LinuxPasteboard::clearContents()
{
    QB_ASSERT_MAIN_THREAD();
    own_.clear();
    ++changeCount_;
    unpublished_ = true;
    schedulePublish();
    return changeCount_;
}

bool LinuxPasteboard::setData(const QByteArray& data, const QString& type)
{
    QB_ASSERT_MAIN_THREAD();
    if (!clipboard_ || type.isEmpty()) {
        return false;
    }
    for (auto& [mime, bytes] : MimeTypeMapping::mimeForType(type, data)) {
        const auto same = [&](const auto& entry) { return entry.first == mime; };
        own_.erase(std::remove_if(own_.begin(), own_.end(), same), own_.end());
        // An empty representation is still one: keep it apart from "no data".
        own_.append({mime, bytes.isNull() ? QByteArray("") : bytes});
    }
    unpublished_ = true;
    schedulePublish();
    return true;
}

void LinuxPasteboard::schedulePublish()
{
    if (publishScheduled_) {
        return;
    }
    publishScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            publishScheduled_ = false;
            publish();
        },
        Qt::QueuedConnection);
}

void LinuxPasteboard::publish() const
{
    if (!unpublished_ || !clipboard_) {
        return;
    }
    unpublished_ = false;
    auto mime = std::make_unique<QMimeData>();
    for (const auto& [type, bytes] : own_) {
        mime->setData(type, bytes);
    }
    publishing_ = true;
    clipboard_->setMimeData(mime.release(), QClipboard::Clipboard);
    publishing_ = false;
}

QList<PasteboardItem> LinuxPasteboard::items() const
{
    QB_ASSERT_MAIN_THREAD();
    if (!clipboard_) {
        return {};
    }
    publish();
    const QMimeData* mime = clipboard_->mimeData(QClipboard::Clipboard);
    if (!mime) {
        return {};
    }
    return MimeTypeMapping::items(offered(*mime));
}

QList<MimeEntry> LinuxPasteboard::offered(const QMimeData& mime) const
{
    const QStringList formats = mime.formats();
    // Qt lists text/x-moz-url as text/uri-list; the owner's own target names tell them apart.
    bool uriListIsMozUrl = false;
    if (!clipboard_->ownsClipboard() && formats.contains(MimeTypeMapping::UriListMime) &&
        formats.contains(QStringLiteral("TARGETS"))) {
        const QStringList targets = X11Targets::names(mime.data(QStringLiteral("TARGETS")));
        uriListIsMozUrl = targets.contains(MimeTypeMapping::MozUrlMime) &&
                          !targets.contains(MimeTypeMapping::UriListMime);
    }

    QList<MimeEntry> entries;
    for (const QString& format : formats) {
        // Qt adds application/x-qt-image to any image offer; it is no type of the owner's.
        if (MimeTypeMapping::isMetaTarget(format) ||
            format == QLatin1String("application/x-qt-image")) {
            continue;
        }
        // A null block is a conversion the owner refused; an empty one is empty data.
        const QByteArray data = mime.data(format);
        const QString name = uriListIsMozUrl && format == MimeTypeMapping::UriListMime
                                 ? MimeTypeMapping::MozUrlMime
                                 : format;
        entries.append({name, data.isNull() ? std::nullopt : std::optional<QByteArray>(data)});
    }
    return entries;
}
