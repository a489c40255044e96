/*
 * Decides for each incoming batch of records whether it goes on to be stored, by comparing it with
 * the remembered last batch and a flag saying whether that batch was already let through. The copy
 * mode is read fresh on each call. In mode 0 a batch passes unless it equals a remembered batch
 * that is marked. In any other mode a batch passes only on its second consecutive arrival, and
 * only once per run of repeats.
 */
#include "store/PBContentComparer.h"

#include "core/Log.h"
#include "store/PBContent.h"
#include "store/SettingsManager.h"

namespace {

// Only the first record's types are logged; an empty batch or a null first record logs "(null)".
QString typesDescription(const PBContentComparer::ContentList& batch)
{
    if (batch.isEmpty() || !batch.first()) {
        return QStringLiteral("(null)");
    }
    return u'(' + batch.first()->pasteboardTypes().join(QStringLiteral(", ")) + u')';
}

} // namespace

PBContentComparer::PBContentComparer()
    : PBContentComparer([] { return SettingsManager::sharedManager()->model().copyMode(); })
{
}

PBContentComparer::PBContentComparer(CopyModeSource copyMode) : copyMode_(std::move(copyMode)) {}

bool PBContentComparer::isEqualBatch(const ContentList& a, const ContentList& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        // A null entry on either side makes the batches unequal, even when both sides are null at
        // the same position.
        if (!a[i] || !b[i] || !a[i]->isEqualToContent(*b[i])) {
            return false;
        }
    }
    return true;
}

bool PBContentComparer::pushAndCompareDataArray(const ContentList& batch)
{
    qCInfo(lcCapture).noquote() << typesDescription(batch);

    // Read on every call, so a changed setting applies from the next batch.
    const qint64 mode = copyMode_();
    const qsizetype lastCount = lastDataArray_ ? lastDataArray_->size() : 0;

    if (mode == 0) {
        // Without a marked remembered batch, for instance right after the other mode cleared the
        // flag, the batch passes without being compared.
        if (lastCount == 0 || !marked_) {
            lastDataArray_ = batch;
            marked_ = true;
            return true;
        }
        if (isEqualBatch(batch, *lastDataArray_)) {
            return false;
        }
        lastDataArray_ = batch;
        marked_ = true;
        return true;
    }

    // Traced: A is refused and remembered, A again passes and is marked, a third A is refused as
    // "marked", then B is refused and a second B passes.
    if (lastCount == 0 || batch.isEmpty() || batch.size() != lastCount) {
        lastDataArray_ = batch;
        marked_ = false;
        qCInfo(lcCapture) << "Not Equal 1";
        return false;
    }
    if (!isEqualBatch(batch, *lastDataArray_)) {
        lastDataArray_ = batch;
        qCInfo(lcCapture) << "Not Equal 2";
        marked_ = false;
        return false;
    }
    if (marked_) {
        qCInfo(lcCapture) << "marked";
        return false;
    }
    marked_ = true;
    qCInfo(lcCapture) << "Equal";
    return true;
}
