#pragma once

#include "store/SettingsModel.h"

#include <functional>

class HistoryModel;

// The keep-records pass: deletes unmarked records (rows, then their data files) as the
// settings say, without telling the lists or the widget; a reload follows in modes 0 and 1
// unless terminating. A record whose row cannot be deleted keeps its files and is not counted.
class KeepRecordsPass {
public:
    KeepRecordsPass(HistoryModel& model, std::function<SettingsModel()> settings,
                    std::function<double()> now);

    // The files go on a thread of their own; when terminating, the call returns once they are
    // gone. Main thread.
    void run(bool terminating);

private:
    HistoryModel& model_;
    std::function<SettingsModel()> settings_; // read at the start of each pass
    std::function<double()> now_;             // seconds since 1970
};
