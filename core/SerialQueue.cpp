#include "core/SerialQueue.h"

#include "core/Log.h"

#include <pthread.h>

#include <exception>
#include <future>

namespace {

// The queue whose work the current thread runs, if any.
thread_local const SerialQueue* t_current = nullptr;
// The queue whose worker the current thread is, if any.
thread_local const SerialQueue* t_worker = nullptr;

// Marks the current thread as running `queue`'s work for as long as it lives.
class Running {
public:
    explicit Running(const SerialQueue* queue) : previous_(t_current) { t_current = queue; }
    ~Running() { t_current = previous_; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    const SerialQueue* previous_;
};

} // namespace

SerialQueue::SerialQueue(const char* name) : name_(name), thread_([this] { run(); }) {}

SerialQueue::~SerialQueue()
{
    finish();
}

void SerialQueue::finish()
{
    {
        std::lock_guard lock(mutex_);
        if (joined_ || stopping_) {
            return;
        }
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    std::lock_guard lock(mutex_);
    joined_ = true;
}

void SerialQueue::async(std::function<void()> work)
{
    {
        std::lock_guard lock(mutex_);
        if (!joined_) {
            work_.push_back(std::move(work));
            wake_.notify_all();
            return;
        }
    }
    // No worker any more: the caller runs it, as the worker would have, alone on the queue.
    try {
        sync(work);
    } catch (const std::exception& error) {
        qCWarning(lcPlatform, "work on a serial queue failed: %s", error.what());
    } catch (...) {
        qCWarning(lcPlatform, "work on a serial queue failed");
    }
}

void SerialQueue::sync(const std::function<void()>& work)
{
    if (isCurrent()) {
        work();
        return;
    }
    {
        std::unique_lock lock(mutex_);
        if (joined_) {
            wake_.wait(lock, [this] { return !busy_; });
        }
        if (!busy_ && work_.empty()) {
            busy_ = true;
            lock.unlock();
            runHere(work);
            return;
        }
    }
    std::promise<void> done;
    auto finished = done.get_future();
    async([&] {
        try {
            work();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    // The caller gets what the work threw, as if it had run the work itself.
    finished.get();
}

void SerialQueue::runHere(const std::function<void()>& work)
{
    const auto release = [this] {
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
        }
        // Work submitted meanwhile waits for the worker.
        wake_.notify_all();
    };
    try {
        const Running running(this);
        work();
    } catch (...) {
        release();
        throw;
    }
    release();
}

bool SerialQueue::isCurrent() const
{
    return t_current == this;
}

bool SerialQueue::isWorkerThread() const
{
    return t_worker == this;
}

void SerialQueue::run()
{
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    t_worker = this;
    const Running running(this);
    for (;;) {
        std::function<void()> next;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock,
                       [this] { return (stopping_ && !busy_) || (!busy_ && !work_.empty()); });
            if (work_.empty()) {
                return;
            }
            next = std::move(work_.front());
            work_.pop_front();
            busy_ = true;
        }
        // Work that throws ends alone; the queue goes on with the next.
        try {
            next();
        } catch (const std::exception& error) {
            qCWarning(lcPlatform, "work on a serial queue failed: %s", error.what());
        } catch (...) {
            qCWarning(lcPlatform, "work on a serial queue failed");
        }
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
        }
    }
}
