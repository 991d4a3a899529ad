#include "sdk/core/NodePool.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace Quorvane::detail {

namespace {
// Chunks are cut in turn from 64 KB slabs aligned to their size, so a chunk
// finds its slab by masking its address. A slab counts the chunks not yet
// freed, plus kCarving while a thread still cuts from it; the free that
// brings the count to 0 returns the slab to the system allocator. Nothing is
// kept for reuse: a dropped document gives its memory back, whichever thread
// frees it, and a thread that ends hands its last slab to the chunks in it.
constexpr size_t kSlabBytes = 64 * 1024;
constexpr size_t kHeaderBytes = 64;
constexpr int64_t kCarving = int64_t(1) << 40;

struct alignas(kHeaderBytes) Slab {
    std::atomic<int64_t> live;
};
static_assert(sizeof(Slab) == kHeaderBytes);

std::atomic<size_t> slabsInUse{0};

Slab* NewSlab(int64_t live) {
    void* memory = std::aligned_alloc(kSlabBytes, kSlabBytes);
    if (!memory) throw std::bad_alloc();
    slabsInUse.fetch_add(1, std::memory_order_relaxed);
    return new (memory) Slab{live};
}

void Release(Slab* slab, int64_t count) {
    if (slab->live.fetch_sub(count, std::memory_order_acq_rel) == count) {
        slab->~Slab();
        std::free(slab);
        slabsInUse.fetch_sub(1, std::memory_order_relaxed);
    }
}

struct Carver {
    Slab* slab = nullptr;
    char* cursor = nullptr;
    size_t left = 0;
    int64_t carved = 0;
    bool ended = false;

    ~Carver() {
        Retire();
        ended = true;
    }
    void Retire() {
        if (!slab) return;
        Release(slab, kCarving - carved);
        slab = nullptr;
        left = 0;
        carved = 0;
    }
    void* Cut(size_t size) {
        if (left < size) {
            Retire();
            slab = NewSlab(kCarving);
            cursor = reinterpret_cast<char*>(slab) + kHeaderBytes;
            left = kSlabBytes - kHeaderBytes;
        }
        void* p = cursor;
        cursor += size;
        left -= size;
        ++carved;
        return p;
    }
};
thread_local Carver carver;
}  // namespace

void* PoolAllocate(size_t size) {
    if (carver.ended) {
        // Asked for during the thread's own end: a slab of its own.
        Slab* slab = NewSlab(1);
        return reinterpret_cast<char*>(slab) + kHeaderBytes;
    }
    return carver.Cut(size);
}

size_t PoolBytesInUse() {
    return slabsInUse.load(std::memory_order_relaxed) * kSlabBytes;
}

void PoolFree(void* p, size_t) {
    auto* slab = reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(p) & ~(kSlabBytes - 1));
    Release(slab, 1);
}

}  // namespace Quorvane::detail
