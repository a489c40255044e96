#include "shell/RowIconLoader.h"

#include "platform/MainQueue.h"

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

bool RowIconLoader::Ticket::isActive() const
{
    return loader_ && id_ != 0 && loader_->waiting_.count(id_) != 0;
}

RowIconLoader& RowIconLoader::shared()
{
    QB_ASSERT_MAIN_THREAD();
    static QPointer<RowIconLoader> instance;
    if (!instance) {
        instance = new RowIconLoader(2, QCoreApplication::instance());
    }
    return *instance;
}

RowIconLoader::RowIconLoader(int workers, QObject* parent)
    : QObject(parent), maxWorkers_(std::max(1, workers))
{
    pool_.setMaxThreadCount(maxWorkers_);
}

RowIconLoader::~RowIconLoader()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    // A decode under way finishes and posts its result, which goes with this object.
    pool_.waitForDone();
}

RowIconLoader::Ticket RowIconLoader::load(const ContentPtr& content, Done done)
{
    QB_ASSERT_MAIN_THREAD();
    if (!content) {
        return {};
    }
    const quint64 id = ++nextId_;
    waiting_.emplace(id, std::move(done));
    ++unfinished_;
    bool startWorker = false;
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back({id, content->iconDecoder()});
        if (workers_ < maxWorkers_) {
            ++workers_;
            startWorker = true;
        }
    }
    if (startWorker) {
        pool_.start([this] { work(); });
    }
    return Ticket(this, id);
}

void RowIconLoader::withdraw(quint64 id)
{
    QB_ASSERT_MAIN_THREAD();
    if (waiting_.erase(id) == 0) {
        return;
    }
    const std::lock_guard lock(mutex_);
    const auto found =
        std::find_if(queue_.begin(), queue_.end(), [id](const Job& job) { return job.id == id; });
    if (found != queue_.end()) {
        queue_.erase(found);
        --unfinished_;
    }
}

void RowIconLoader::deliver(quint64 id, const ContentImage& image)
{
    --unfinished_;
    const auto found = waiting_.find(id);
    if (found == waiting_.end()) {
        return; // withdrawn while it was decoded
    }
    const Done done = std::move(found->second);
    waiting_.erase(found);
    if (done) {
        done(image);
    }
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
