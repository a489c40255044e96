/*
 * Runs submitted work on one worker thread in submission order: async appends to the deque under
 * the mutex and wakes the worker, sync wraps the work in a promise and blocks on its future, and
 * run pops and runs items one at a time until stopping is set and nothing is left.
 */
#include "platform/SerialQueue.h"

#include "platform/Log.h"

#include <exception>
#include <future>

// thread_ is the last member declared, so the mutex, condition variable, deque and flag already
// exist when the worker starts in run().
SerialQueue::SerialQueue() : thread_([this] { run(); }) {}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SerialQueue::async(std::function<void()> work)
{
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void SerialQueue::sync(const std::function<void()>& work)
{
    // On the worker itself, queueing and then waiting would never end: the worker would be waiting
    // on its own item.
    if (isCurrent()) {
        work();
        return;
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

bool SerialQueue::isCurrent() const
{
    return std::this_thread::get_id() == thread_.get_id();
}

void SerialQueue::run()
{
    for (;;) {
        std::function<void()> next;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !work_.empty(); });
            // Only an empty deque ends the loop, so items queued before stopping_ was set still
            // run before the thread exits.
            if (work_.empty()) {
                return;
            }
            next = std::move(work_.front());
            work_.pop_front();
        }
        // Work that throws ends alone; the queue goes on with the next.
        try {
            next();
        } catch (const std::exception& error) {
            qCWarning(lcPlatform, "work on a serial queue failed: %s", error.what());
        } catch (...) {
            qCWarning(lcPlatform, "work on a serial queue failed");
        }
    }
}
