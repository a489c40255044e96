/*
 * Keeps two contents apart: another application's items, replaced only when a reader snapshot
 * arrives on the main thread, and our own entries written since clearContents. Each clearContents
 * raises ownGeneration_ and marks the content unpublished; setData gathers representations and
 * schedulePublish queues one publish per event-loop turn, handing the whole set with its
 * generation to the reader. Snapshots read under an older generation are dropped, so they never
 * overwrite newer content of ours.
 */
#include "platform/linux/LinuxPasteboard.h"

#include "core/Log.h"
#include "core/MainQueue.h"
#include "platform/linux/MimeTypeMapping.h"

#include <QGuiApplication>

#include <utility>

LinuxPasteboard::LinuxPasteboard(X11ClipboardReader::Limits limits)
{
    // Only on X11: elsewhere (the offscreen platform of tests) there is no clipboard to share.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ||
        QGuiApplication::platformName() != QLatin1String("xcb")) {
        qCWarning(lcPlatform) << "not on X11: the pasteboard stays empty";
        return;
    }
    // The reader calls back from its own thread; the queued invocation on this object carries the
    // snapshot to the main thread before any member changes.
    reader_ = std::make_unique<X11ClipboardReader>(limits, [this](ClipboardSnapshot snapshot) {
        QMetaObject::invokeMethod(
            this,
            [this, snapshot = std::move(snapshot)]() mutable { onSnapshot(std::move(snapshot)); },
            Qt::QueuedConnection);
    });
}

LinuxPasteboard::~LinuxPasteboard()
{
    // Writes already made still reach the clipboard.
    publish();
    // Publishing needs the reader, so it runs before the reader is released.
    reader_.reset();
}

qint64 LinuxPasteboard::changeCount() const
{
    return changeCount_;
}

void LinuxPasteboard::onSnapshot(ClipboardSnapshot snapshot)
{
    // Read before a content of ours that replaced it.
    if (snapshot.ownGeneration < ownGeneration_) {
        return;
    }
    ++changeCount_;
    items_ = std::move(snapshot.items);
    own_ = false;
    ownEntries_.clear();
    unpublished_ = false;
    if (changed_) {
        changed_();
    }
}

qint64 LinuxPasteboard::clearContents()
{
    QB_ASSERT_MAIN_THREAD();
    ownEntries_.clear();
    own_ = true;
    ++ownGeneration_;
    ++changeCount_;
    unpublished_ = true;
    schedulePublish();
    if (changed_) {
        changed_();
    }
    return changeCount_;
}

bool LinuxPasteboard::setData(const QByteArray& data, const QString& type)
{
    QB_ASSERT_MAIN_THREAD();
    // Writes are refused without a reader, and until clearContents has made the content ours.
    if (!reader_ || !own_ || type.isEmpty()) {
        return false;
    }
    for (auto& [mime, bytes] : MimeTypeMapping::mimeForType(type, data)) {
        const auto same = [&mime = mime](const auto& entry) { return entry.first == mime; };
        // A later write of the same MIME type replaces the earlier one and moves it to the end.
        ownEntries_.erase(std::remove_if(ownEntries_.begin(), ownEntries_.end(), same),
                          ownEntries_.end());
        // An empty representation is still one: keep it apart from "no data".
        ownEntries_.append({mime, bytes.isNull() ? QByteArray("") : bytes});
    }
    unpublished_ = true;
    schedulePublish();
    return true;
}

bool LinuxPasteboard::setChangeHandler(std::function<void()> changed)
{
    // A handler is kept only when the reader watches owner changes; otherwise any old one is
    // dropped and false tells the caller no notice will come. Clearing with an empty function
    // always succeeds.
    if (changed && !(reader_ && reader_->watching())) {
        changed_ = nullptr;
        return false;
    }
    changed_ = std::move(changed);
    return true;
}

void LinuxPasteboard::schedulePublish()
{
    // Several writes in one turn share one queued publish.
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
    if (!unpublished_ || !reader_) {
        return;
    }
    // Cleared before handing over, so calls before the next write publish nothing again.
    unpublished_ = false;
    reader_->publish(ownGeneration_, ownEntries_);
}

QList<PasteboardItem> LinuxPasteboard::items() const
{
    QB_ASSERT_MAIN_THREAD();
    if (!own_) {
        return items_;
    }
    // Our pending content reaches the clipboard before we answer with it.
    publish();
    QList<MimeEntry> entries;
    for (const auto& [mime, bytes] : ownEntries_) {
        entries.append({mime, bytes});
    }
    return MimeTypeMapping::items(entries);
}

QList<PasteboardItem> LinuxPasteboard::takeItems()
{
    QB_ASSERT_MAIN_THREAD();
    if (!own_) {
        // Another application's items leave with this call; our own content stays, as it is still
        // ours.
        return std::exchange(items_, {});
    }
    return items();
}
