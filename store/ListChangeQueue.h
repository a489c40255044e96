#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// Hands the store's list changes to the main thread in the order of the statements that caused
// them. A place can be taken before its work is known (a reload takes one where its snapshot of
// the table was taken): everything handed in after it waits until that place is filled, so a
// change made after the snapshot lands on top of the reload's result, never under it.
class ListChangeQueue {
public:
    class Place;
    using PlacePtr = std::shared_ptr<Place>;

    ListChangeQueue();
    ~ListChangeQueue();
    ListChangeQueue(const ListChangeQueue&) = delete;
    ListChangeQueue& operator=(const ListChangeQueue&) = delete;

    // Queues `work` behind everything handed in or reserved so far. Any thread.
    void post(std::function<void()> work);
    // Takes the next place in the order; nothing behind it runs until it is filled. Any thread.
    PlacePtr reserve();
    // Gives a reserved place its work. Any thread.
    void fill(const PlacePtr& place, std::function<void()> work);
    // Runs, at once, the work that is next in order and ready. Main thread.
    void runReady();

private:
    void scheduleRun();

    struct State;
    std::shared_ptr<State> state_; // shared with the runs scheduled on the main queue
};
