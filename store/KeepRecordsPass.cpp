/*
 * Runs one keep-records pass on the main thread: the policy picks records from a snapshot of the
 * recent list, their rows are deleted quietly through the model, the data files of the rows that
 * went are queued for removal, and a reload is scheduled when the policy asks for one. Settings
 * and the clock are read through the callbacks on each run.
 */
#include "store/KeepRecordsPass.h"

#include "core/Log.h"
#include "core/MainQueue.h"
#include "store/HistoryModel.h"
#include "store/KeepRecordsPolicy.h"
#include "store/PBContent.h"

#include <QPointer>

KeepRecordsPass::KeepRecordsPass(HistoryModel& model, std::function<SettingsModel()> settings,
                                 std::function<double()> now)
    : model_(model), settings_(std::move(settings)), now_(std::move(now))
{
}

void KeepRecordsPass::run(bool terminating)
{
    QB_ASSERT_MAIN_THREAD();
    // Its deletes reach the lists only through the reload that follows.
    model_.stopAttachingFirstReload();
    const KeepRecordsPolicy policy(settings_());
    const ContentList snapshot = model_.lists().recent;
    const ContentList doomed = policy.contentsToDelete(snapshot, terminating, now_());
    QStringList uuids;
    uuids.reserve(doomed.size());
    for (const ContentPtr& content : doomed) {
        uuids.append(content->uuid());
    }
    // One result per uuid in the same order, so deleted[i] tells about doomed[i].
    const QList<bool> deleted = model_.deleteRowsQuietly(uuids);
    int count = 0;
    std::vector<DataFileRemover::Removal> files;
    for (qsizetype i = 0; i < doomed.size(); ++i) {
        // A row that stays keeps its data files: without them it could not be shown or
        // copied back.
        if (deleted[i]) {
            files.emplace_back(doomed[i]->dataPathArray(), doomed[i]->uuid());
            ++count;
        }
    }
    model_.removals().remove(std::move(files));
    if (terminating) {
        model_.removals().finish();
    }
    if (policy.reloadsAfterPass(terminating)) {
        // The reload runs later on the main queue; the guard turns it into nothing if the model is
        // gone by then.
        QPointer<HistoryModel> guard(&model_);
        MainQueue::async([guard] {
            if (guard) {
                guard->fetchAllItemsWithBlock([] {});
            }
        });
    }
    // Counts only the rows that were really deleted.
    qCInfo(lcStore, "delete data count: %d", count);
}
