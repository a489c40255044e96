/*
 * Keeps the fake pasteboard's contents and counts. Clearing and a copy from another application
 * replace the items, raise the change count and call the handler if one is set. setData only adds
 * a type to the first item and counts no change, so the writes after a clear belong to that one
 * change.
 */
#include "tests/fakes/FakePasteboard.h"

QList<PasteboardItem> FakePasteboard::items() const
{
    ++readCount_;
    return items_;
}

qint64 FakePasteboard::clearContents()
{
    items_.clear();
    ++changeCount_;
    if (changed_) {
        changed_();
    }
    return changeCount_;
}

bool FakePasteboard::setChangeHandler(std::function<void()> changed)
{
    // Without announcesChanges the handler is dropped, and the false result reports that no notice
    // will come.
    changed_ = announcesChanges ? std::move(changed) : nullptr;
    return announcesChanges;
}

bool FakePasteboard::setData(const QByteArray& data, const QString& type)
{
    if (items_.isEmpty()) {
        items_.append(PasteboardItem());
    }
    items_.first().append(type, data);
    return true;
}

void FakePasteboard::copyFromOtherApplication(QList<PasteboardItem> items)
{
    items_ = std::move(items);
    ++changeCount_;
    if (changed_) {
        changed_();
    }
}
