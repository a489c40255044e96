/*
 * Orders work for the main thread in a deque of places under one mutex: post appends a ready
 * place, reserve appends an empty one that fill readies later, and each post and each fill of a
 * place schedules a run on the main queue. A run takes only from the front, so ready work behind
 * an unfilled place waits. Example: reserve A, post B, fill A runs A, then B.
 */
#include "store/ListChangeQueue.h"

#include "core/MainQueue.h"

#include <QtGlobal>

class ListChangeQueue::Place {
public:
    std::function<void()> work;
    // Set, together with work, under the state's mutex; a run takes only places whose flag is
    // true.
    bool ready = false;
};

struct ListChangeQueue::State {
    std::mutex mutex;
    std::deque<PlacePtr> places;

    // The next ready work, taken out of the queue; empty when the front is not ready.
    std::function<void()> takeReady()
    {
        std::lock_guard lock(mutex);
        // Only the front is looked at: a ready place behind an unfilled one stays put.
        if (places.empty() || !places.front()->ready) {
            return {};
        }
        std::function<void()> work = std::move(places.front()->work);
        places.pop_front();
        return work;
    }

    void runReady()
    {
        // One at a time: work may hand in more, or run the queue itself.
        while (std::function<void()> work = takeReady()) {
            // The work runs after the lock is released, so it may post, reserve or fill without
            // deadlock.
            work();
        }
    }
};

ListChangeQueue::ListChangeQueue() : state_(std::make_shared<State>()) {}

ListChangeQueue::~ListChangeQueue() = default;

void ListChangeQueue::post(std::function<void()> work)
{
    auto place = std::make_shared<Place>();
    // An empty function becomes a no-op so the place still passes in its turn.
    place->work = work ? std::move(work) : [] {};
    place->ready = true;
    {
        std::lock_guard lock(state_->mutex);
        state_->places.push_back(std::move(place));
    }
    scheduleRun();
}

ListChangeQueue::PlacePtr ListChangeQueue::reserve()
{
    auto place = std::make_shared<Place>();
    std::lock_guard lock(state_->mutex);
    state_->places.push_back(place);
    return place;
}

void ListChangeQueue::fill(const PlacePtr& place, std::function<void()> work)
{
    if (!place) {
        return;
    }
    {
        std::lock_guard lock(state_->mutex);
        place->work = work ? std::move(work) : [] {};
        place->ready = true;
    }
    // Extra scheduled runs do no harm: they find nothing ready and stop.
    scheduleRun();
}

void ListChangeQueue::runReady()
{
    QB_ASSERT_MAIN_THREAD();
    state_->runReady();
}

void ListChangeQueue::scheduleRun()
{
    // A weak pointer: a run that reaches the main queue after the queue is destroyed does nothing.
    std::weak_ptr<State> weak = state_;
    MainQueue::async([weak] {
        if (const auto state = weak.lock()) {
            state->runReady();
        }
    });
}
