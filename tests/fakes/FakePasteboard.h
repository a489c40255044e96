#pragma once

#include "platform/Pasteboard.h"

// An in-memory pasteboard with the change-count rules of the real one.
class FakePasteboard final : public Pasteboard {
public:
    qint64 changeCount() const override
    {
        ++countReads_;
        return changeCount_;
    }
    QList<PasteboardItem> items() const override;
    qint64 clearContents() override;
    bool setData(const QByteArray& data, const QString& type) override;
    // Gives notice of its changes only once `announcesChanges` is set, as the X11 one does.
    bool setChangeHandler(std::function<void()> changed) override;

    // Another application copies these items.
    void copyFromOtherApplication(QList<PasteboardItem> items);
    // What our own writes since the last clear put on the pasteboard.
    QList<PasteboardItem> ownItems() const { return items_; }
    int readCount() const { return readCount_; }
    // How often the change count was asked: each tick of a poll asks it.
    int countReads() const { return countReads_; }

    bool announcesChanges = false;

private:
    qint64 changeCount_ = 0;
    QList<PasteboardItem> items_;
    mutable int readCount_ = 0;
    mutable int countReads_ = 0;
    std::function<void()> changed_;
};
