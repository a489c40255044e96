#include "store/PBContent.h"

#include "core/MainQueue.h"
#include "store/PBContentFields.h"

#include <QThreadPool>

#include <atomic>

void PBContent::releaseAway(QList<std::shared_ptr<PBContent>> contents)
{
    if (!contents.isDetached()) {
        return; // another copy of the list holds every record
    }
    // Even the look at each record is left to the worker: it costs a cache miss per record.
    auto list = std::make_shared<QList<std::shared_ptr<PBContent>>>(std::move(contents));
    QThreadPool::globalInstance()->start([list] {
        QList<std::shared_ptr<PBContent>> back;
        for (std::shared_ptr<PBContent>& content : *list) {
            if (content.use_count() == 1) {
                // Nobody else holds it, nor can get it again; what the last other holder did to
                // it is seen from here on.
                std::atomic_thread_fence(std::memory_order_acquire);
                if (!content->fields_->derived.load(std::memory_order_acquire) &&
                    !content->fields_->markedObservable) {
                    content.reset();
                    continue;
                }
            }
            back.append(std::move(content));
        }
        list->clear();
        if (!back.isEmpty()) {
            MainQueue::async([back = std::move(back)] {});
        }
    });
}
