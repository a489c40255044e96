/*
 * Turns the saved keep-records settings into a choice of records: the three setting values are
 * copied at construction, contentsToDelete filters a newest-first snapshot by the mode, and
 * reloadsAfterPass tells the pass whether to read the history again. Marked records are never
 * chosen in any mode.
 */
#include "store/KeepRecordsPolicy.h"

#include "store/PBContent.h"
#include "store/SettingsModel.h"

namespace {

// The numbers that saveMode() holds for each mode.
enum SaveMode : qint64 { ByDuration = 0, ByNumber = 1, ClearAtQuit = 2 };

} // namespace

KeepRecordsPolicy::KeepRecordsPolicy(const SettingsModel& settings)
    : saveMode_(settings.saveMode()), saveTime_(settings.saveTime()),
      saveCount_(settings.saveCount())
{
}

qint64 KeepRecordsPolicy::durationSeconds(qint64 saveTime)
{
    switch (saveTime) {
    case 1:
        // Choice 1: 3 × 86400 = 259200 seconds.
        return 3 * 86400;
    case 2:
        return 5 * 86400;
    case 3:
        return 7 * 86400;
    default:
        return 86400;
    }
}

qsizetype KeepRecordsPolicy::keptPositions(qint64 saveCount)
{
    // Positions are counted from the newest: with choice 2, indices 0 to 499 stay and unmarked
    // records from index 500 on go.
    switch (saveCount) {
    case 1:
        return 300;
    case 2:
        return 500;
    case 3:
        return 1000;
    default:
        return 100;
    }
}

ContentList KeepRecordsPolicy::contentsToDelete(const ContentList& snapshot, bool terminating,
                                                double now) const
{
    ContentList doomed;
    switch (saveMode_) {
    case ByDuration: {
        const double duration = static_cast<double>(durationSeconds(saveTime_));
        for (const ContentPtr& content : snapshot) {
            // With choice 0, a record dated exactly 86400 s before now goes; one dated 86399 s
            // before stays.
            if (!content->marked() && now - content->date() >= duration) {
                doomed.append(content);
            }
        }
        break;
    }
    case ByNumber:
        // A marked record past the kept positions stays, but the positions are fixed indices, so
        // it does not let an older record keep its place.
        for (qsizetype i = keptPositions(saveCount_); i < snapshot.size(); ++i) {
            if (!snapshot[i]->marked()) {
                doomed.append(snapshot[i]);
            }
        }
        break;
    case ClearAtQuit:
        // Outside termination this mode picks nothing.
        if (terminating) {
            for (const ContentPtr& content : snapshot) {
                if (!content->marked()) {
                    doomed.append(content);
                }
            }
        }
        break;
    default:
        break;
    }
    return doomed;
}

bool KeepRecordsPolicy::reloadsAfterPass(bool terminating) const
{
    // Only modes 0 and 1 reload, and never while terminating.
    return !terminating && (saveMode_ == ByDuration || saveMode_ == ByNumber);
}
