#include "store/RecordArena.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>

namespace {

constexpr std::size_t kChunkSize = 2 * 1024 * 1024; // one huge page
constexpr std::size_t kSlabSize = 64 * 1024;
constexpr std::size_t kHeaderSize = 64;
// What an open slab or the arena itself adds to its chunk's count, so that blocks freed before
// their slab closes never bring the count to 0.
constexpr long long kHold = 1LL << 40;

} // namespace

// The head of every chunk: the blocks still in use, plus a hold for each slab still open.
struct RecordArenaChunk {
    std::atomic<long long> count{0};
};
static_assert(sizeof(RecordArenaChunk) <= kHeaderSize);

namespace {

RecordArenaChunk* newChunk()
{
    // Twice the size, so a chunk aligned to its own size lies inside; the rest goes back.
    void* mapped = mmap(nullptr, 2 * kChunkSize, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kChunkSize - 1) & ~(kChunkSize - 1);
    if (aligned > start) {
        munmap(mapped, aligned - start);
    }
    const std::uintptr_t tail = aligned + kChunkSize;
    if (start + 2 * kChunkSize > tail) {
        munmap(reinterpret_cast<void*>(tail), start + 2 * kChunkSize - tail);
    }
    void* chunk = reinterpret_cast<void*>(aligned);
    // Advice only: without huge pages the chunk works the same, page by page.
    madvise(chunk, kChunkSize, MADV_HUGEPAGE);
    return new (chunk) RecordArenaChunk;
}

void drop(RecordArenaChunk* chunk, long long count) noexcept
{
    if (chunk->count.fetch_sub(count, std::memory_order_acq_rel) == count) {
        chunk->~RecordArenaChunk();
        munmap(chunk, kChunkSize);
    }
}

RecordArenaChunk* chunkOf(void* block)
{
    return reinterpret_cast<RecordArenaChunk*>(reinterpret_cast<std::uintptr_t>(block) &
                                               ~(kChunkSize - 1));
}

} // namespace

RecordArena::~RecordArena()
{
    if (current_) {
        drop(current_, kHold);
    }
}

RecordArena::Slab RecordArena::takeSlab()
{
    std::lock_guard lock(mutex_);
    if (!current_ || std::size_t(reinterpret_cast<char*>(current_) + kChunkSize - currentNext_) <
                         kLargestBlock + kHeaderSize) {
        RecordArenaChunk* fresh = newChunk();
        fresh->count.store(kHold, std::memory_order_relaxed);
        if (current_) {
            drop(current_, kHold);
        }
        current_ = fresh;
        currentNext_ = reinterpret_cast<char*>(fresh) + kHeaderSize;
    }
    char* const end = reinterpret_cast<char*>(current_) + kChunkSize;
    char* const begin = currentNext_;
    // The last slab of a chunk takes the rest, so no sliver is left behind.
    currentNext_ = std::size_t(end - begin) < 2 * kSlabSize ? end : begin + kSlabSize;
    current_->count.fetch_add(kHold, std::memory_order_relaxed);
    return Slab{begin, currentNext_, current_};
}

void RecordArena::release(void* block) noexcept
{
    drop(chunkOf(block), 1);
}

RecordArena::Cursor::~Cursor()
{
    closeSlab();
}

void RecordArena::Cursor::closeSlab()
{
    if (!chunk_) {
        return;
    }
    // The blocks given out join the count as the slab's hold leaves it.
    drop(chunk_, kHold - blocks_);
    chunk_ = nullptr;
    next_ = end_ = nullptr;
    blocks_ = 0;
}

void* RecordArena::Cursor::allocate(std::size_t size, std::size_t alignment)
{
    if (size > kLargestBlock) {
        return nullptr;
    }
    for (;;) {
        if (next_) {
            const auto at = reinterpret_cast<std::uintptr_t>(next_);
            char* const block = next_ + ((alignment - at % alignment) % alignment);
            if (block + size <= end_) {
                next_ = block + size;
                ++blocks_;
                return block;
            }
        }
        closeSlab();
        const Slab slab = arena_.takeSlab();
        next_ = slab.begin;
        end_ = slab.end;
        chunk_ = slab.chunk;
    }
}
