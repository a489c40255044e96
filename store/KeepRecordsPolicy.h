#pragma once

#include "store/ContentList.h"

#include <QtGlobal>

class SettingsModel;

// Which unmarked records a keep-records pass removes, by the settings at its start.
// Modes: 0 by age, 1 by number, 2 all at quit, anything else nothing.
class KeepRecordsPolicy {
public:
    explicit KeepRecordsPolicy(const SettingsModel& settings);

    // Seconds of the duration choice; an unlisted choice counts as 24 hours.
    static qint64 durationSeconds(qint64 saveTime);
    // Recent-list positions that stay whatever they hold; an unlisted choice counts as 100.
    static qsizetype keptPositions(qint64 saveCount);

    // The records of `snapshot` (newest first) to delete, in its order. `now` is in seconds
    // since 1970; a record whose age is exactly the duration goes.
    ContentList contentsToDelete(const ContentList& snapshot, bool terminating, double now) const;
    // Whether the history is read again after the pass.
    bool reloadsAfterPass(bool terminating) const;

private:
    qint64 saveMode_;
    qint64 saveTime_;
    qint64 saveCount_;
};
