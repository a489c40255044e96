#pragma once

#include "platform/Pasteboard.h"
#include "platform/linux/MimeTypeMapping.h"

#include <QObject>
#include <QPointer>

class QClipboard;
class QMimeData;

// The general pasteboard over QClipboard's CLIPBOARD selection (never PRIMARY).
//
// Another application's copy moves the change count by one (QClipboard::changed); our own
// publishing does not. The representations written after clearContents() are gathered and handed
// to QClipboard as one QMimeData from the event loop, or earlier when the pasteboard is read, so
// other applications see one copy with all its types.
class LinuxPasteboard final : public QObject, public Pasteboard {
    Q_OBJECT
public:
    LinuxPasteboard();
    ~LinuxPasteboard() override;

    qint64 changeCount() const override;
    QList<PasteboardItem> items() const override;
    qint64 clearContents() override;
    bool setData(const QByteArray& data, const QString& type) override;

private:
    void onClipboardChanged(int mode);
    void schedulePublish();
    void publish() const;
    QList<MimeEntry> offered(const QMimeData& mime) const;

    QPointer<QClipboard> clipboard_;
    qint64 changeCount_ = 0;
    // The content of ours since the last clearContents(), in write order.
    QList<std::pair<QString, QByteArray>> own_;
    mutable bool unpublished_ = false;
    mutable bool publishing_ = false;
    bool publishScheduled_ = false;
};
