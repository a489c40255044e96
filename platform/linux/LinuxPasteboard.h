#pragma once

#include "platform/Pasteboard.h"
#include "platform/linux/X11ClipboardReader.h"

#include <QObject>

#include <memory>

// The general pasteboard over the X11 CLIPBOARD selection (never PRIMARY).
//
// Another application's copy is read off the main thread by the clipboard reader, which hands
// over one finished snapshot; only then does the change count move, so items() answers at once
// and the main thread never waits on another process. Our own publishing does not move the count.
// The representations written after clearContents() are gathered and handed over as one content
// from the event loop, or earlier when the pasteboard is read, so other applications see one
// copy with all its types.
class LinuxPasteboard final : public QObject, public Pasteboard {
    Q_OBJECT
public:
    explicit LinuxPasteboard(X11ClipboardReader::Limits limits = {});
    ~LinuxPasteboard() override;

    qint64 changeCount() const override;
    QList<PasteboardItem> items() const override;
    // Another application's items are handed over and no longer held; items() then answers
    // none until the next change.
    QList<PasteboardItem> takeItems() override;
    qint64 clearContents() override;
    bool setData(const QByteArray& data, const QString& type) override;
    // Told as soon as the reader hands over a finished snapshot; no notice without an X server
    // that announces the clipboard's owner changes (XFixes).
    bool setChangeHandler(std::function<void()> changed) override;

private:
    void onSnapshot(ClipboardSnapshot snapshot);
    void schedulePublish();
    void publish() const;

    std::unique_ptr<X11ClipboardReader> reader_;
    std::function<void()> changed_;
    qint64 changeCount_ = 0;
    // Another application's content, as last read.
    QList<PasteboardItem> items_;
    // The content of ours since the last clearContents(), in write order; current while `own_`.
    QList<std::pair<QString, QByteArray>> ownEntries_;
    bool own_ = false;
    quint64 ownGeneration_ = 0;
    mutable bool unpublished_ = false;
    bool publishScheduled_ = false;
};
