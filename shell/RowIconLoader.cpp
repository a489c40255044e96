#include "shell/RowIconLoader.h"

#include "core/MainQueue.h"

#include <QCoreApplication>

#include <algorithm>

RowIconLoader::Ticket::Ticket(Ticket&& other) noexcept
    : loader_(std::move(other.loader_)), id_(std::exchange(other.id_, 0))
{
}

RowIconLoader::Ticket& RowIconLoader::Ticket::operator=(Ticket&& other) noexcept
{
    if (this != &other) {
        reset();
        loader_ = std::move(other.loader_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

RowIconLoader::Ticket::~Ticket()
{
    reset();
}

void RowIconLoader::Ticket::reset()
{
    if (loader_ && id_ != 0) {
        loader_->withdraw(id_);
    }
    loader_.clear();
    id_ = 0;
}

namespace {

QPointer<RowIconLoader>& sharedInstance()
{
    static QPointer<RowIconLoader> instance;
    return instance;
}

} // namespace

RowIconLoader& RowIconLoader::shared()
{
    QB_ASSERT_MAIN_THREAD();
    QPointer<RowIconLoader>& instance = sharedInstance();
    if (!instance) {
        instance = new RowIconLoader(2, QCoreApplication::instance());
    }
    return *instance;
}

RowIconLoader* RowIconLoader::existing()
{
    return sharedInstance().data();
}

void RowIconLoader::endShared()
{
    QB_ASSERT_MAIN_THREAD();
    delete sharedInstance().data();
}

RowIconLoader::RowIconLoader(int workers, QObject* parent)
    : QObject(parent), maxWorkers_(std::max(1, workers))
{
    pool_.setObjectName(QStringLiteral("qb-row-icons"));
    pool_.setMaxThreadCount(maxWorkers_);
}

RowIconLoader::~RowIconLoader()
{
    stop();
}

void RowIconLoader::stop()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    // A decode under way finishes and posts its result, which finds nobody waiting.
    pool_.waitForDone();
}

RowIconLoader::Ticket RowIconLoader::load(const ContentPtr& content, Done done)
{
    QB_ASSERT_MAIN_THREAD();
    if (!content) {
        return {};
    }
    const QString uuid = content->uuid();
    quint64 job = 0;
    if (const auto shared = jobByUuid_.find(uuid); !uuid.isEmpty() && shared != jobByUuid_.end()) {
        job = shared->second;
    } else {
        job = ++nextId_;
        jobs_.emplace(job, JobState{uuid, {}});
        if (!uuid.isEmpty()) {
            jobByUuid_.emplace(uuid, job);
        }
        ++unfinished_;
        bool startWorker = false;
        {
            const std::lock_guard lock(mutex_);
            queue_.push_back({job, content->iconDecoder()});
            if (workers_ < maxWorkers_) {
                ++workers_;
                startWorker = true;
            }
        }
        if (startWorker) {
            pool_.start([this] { work(); });
        }
    }
    const quint64 request = ++nextId_;
    waiting_.emplace(request, Request{std::move(done), job});
    jobs_[job].requests.push_back(request);
    return Ticket(this, request);
}

void RowIconLoader::withdraw(quint64 request)
{
    QB_ASSERT_MAIN_THREAD();
    const auto found = waiting_.find(request);
    if (found == waiting_.end()) {
        return;
    }
    const quint64 job = found->second.job;
    waiting_.erase(found);
    JobState& state = jobs_[job];
    std::erase(state.requests, request);
    if (!state.requests.empty()) {
        return;
    }
    // Nobody waits for it: dropped if it has not started; one under way finishes, and a row
    // that asks again meanwhile joins it.
    bool dropped = false;
    {
        const std::lock_guard lock(mutex_);
        const auto queued = std::find_if(queue_.begin(), queue_.end(),
                                         [job](const Job& entry) { return entry.id == job; });
        if (queued != queue_.end()) {
            queue_.erase(queued);
            dropped = true;
        }
    }
    if (dropped) {
        --unfinished_;
        forget(job);
    }
}

void RowIconLoader::deliver(quint64 job, const ContentImage& image)
{
    --unfinished_;
    const auto found = jobs_.find(job);
    if (found == jobs_.end()) {
        return;
    }
    const std::vector<quint64> requests = std::move(found->second.requests);
    forget(job);
    for (const quint64 request : requests) {
        const auto waiting = waiting_.find(request);
        if (waiting == waiting_.end()) {
            continue;
        }
        const Done done = std::move(waiting->second.done);
        waiting_.erase(waiting);
        if (done) {
            done(image);
        }
    }
}

void RowIconLoader::forget(quint64 job)
{
    const auto found = jobs_.find(job);
    if (found == jobs_.end()) {
        return;
    }
    if (const auto byUuid = jobByUuid_.find(found->second.uuid);
        byUuid != jobByUuid_.end() && byUuid->second == job) {
        jobByUuid_.erase(byUuid);
    }
    jobs_.erase(found);
}

void RowIconLoader::work()
{
    for (;;) {
        Job job;
        {
            const std::lock_guard lock(mutex_);
            if (stopping_ || queue_.empty()) {
                --workers_;
                return;
            }
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        const ContentImage image = job.decode();
        QMetaObject::invokeMethod(
            this, [this, id = job.id, image] { deliver(id, image); }, Qt::QueuedConnection);
    }
}
