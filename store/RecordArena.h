#pragma once

#include <cstddef>
#include <mutex>
#include <new>

struct RecordArenaChunk;

// Memory for the records of one read of the history: 2 MB chunks that the kernel may back with
// huge pages, cut into slabs that each builder thread fills on its own. A fresh process faults
// in a loaded history's tens of megabytes a 4 KB page at a time otherwise, and on this kind of
// machine that costs more than reading the rows. A chunk goes back to the system when the last
// block in it is freed, whichever thread frees it.
class RecordArena {
public:
    // The largest block taken from a chunk; larger ones are the caller's to allocate elsewhere.
    static constexpr std::size_t kLargestBlock = 16 * 1024;

    RecordArena() = default;
    ~RecordArena();
    RecordArena(const RecordArena&) = delete;
    RecordArena& operator=(const RecordArena&) = delete;

    // One thread's place to allocate from. Not shared between threads.
    class Cursor {
    public:
        explicit Cursor(RecordArena& arena) : arena_(arena) {}
        ~Cursor();
        Cursor(const Cursor&) = delete;
        Cursor& operator=(const Cursor&) = delete;

        // A block of `size` bytes; none when `size` is over kLargestBlock. Throws
        // std::bad_alloc when the system has no memory left.
        void* allocate(std::size_t size, std::size_t alignment);

    private:
        void closeSlab();

        RecordArena& arena_;
        char* next_ = nullptr;
        char* end_ = nullptr;
        RecordArenaChunk* chunk_ = nullptr;
        long long blocks_ = 0; // allocated from the open slab, not yet counted in its chunk
    };

    // Frees a block that a cursor gave out.
    static void release(void* block) noexcept;

    // An allocator for std::allocate_shared that places the object and its count in the arena.
    template <typename T> class Allocator {
    public:
        using value_type = T;
        explicit Allocator(Cursor& cursor) : cursor_(&cursor) {}
        template <typename U> Allocator(const Allocator<U>& other) : cursor_(other.cursor_) {}

        T* allocate(std::size_t count)
        {
            void* block = cursor_->allocate(count * sizeof(T), alignof(T));
            if (!block) {
                throw std::bad_alloc();
            }
            return static_cast<T*>(block);
        }
        void deallocate(T* block, std::size_t) noexcept { release(block); }

        template <typename U> bool operator==(const Allocator<U>& other) const
        {
            return cursor_ == other.cursor_;
        }

    private:
        template <typename U> friend class Allocator;
        Cursor* cursor_; // used only to allocate: a block is freed through its chunk
    };

private:
    struct Slab {
        char* begin;
        char* end;
        RecordArenaChunk* chunk;
    };
    Slab takeSlab();

    std::mutex mutex_;
    RecordArenaChunk* current_ = nullptr; // the chunk slabs are cut from
    char* currentNext_ = nullptr;
};
