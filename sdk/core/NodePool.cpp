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
// brings the count to 0 ends the slab. The freeing thread keeps up to
// kSpareSlabs ended slabs for its next documents (a 1 MB document's nodes
// fit) and returns the rest to the system allocator at once; a thread that
// ends returns its spares and hands its last slab to the chunks in it.
// Frees are told to their slab in runs (see Carver::Free), so a thread holds
// back at most one emptied slab until its next free elsewhere or its end.
constexpr size_t kSlabBytes = PoolSlabBytes;
constexpr size_t kHeaderBytes = 64;
constexpr int64_t kCarving = int64_t(1) << 40;
constexpr int kSpareSlabs = 32;
static_assert(PoolKeptBytes == (kSpareSlabs + 2) * kSlabBytes);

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

void FreeSlab(Slab* slab) {
    slab->~Slab();
    std::free(slab);
    slabsInUse.fetch_sub(1, std::memory_order_relaxed);
}

// Plain data, so it needs no set-up or guard on each use; CarverEnd ends it
// with the thread.
struct Carver {
    Slab* slab;
    char* cursor;
    size_t left;
    int64_t carved;
    bool ended;
    Slab* spare[kSpareSlabs];
    int spares;
    // Frees of one slab in a row are counted here and told to the slab at
    // once: a dropped tree frees its nodes in about the order they were cut.
    Slab* freeing;
    int64_t freed;

    void End() {
        Flush();
        Retire();
        ended = true;
        while (spares > 0) FreeSlab(spare[--spares]);
    }
    // The slab's last chunk was freed on this thread.
    void Ended(Slab* s);
    void Release(Slab* s, int64_t count) {
        if (s->live.fetch_sub(count, std::memory_order_acq_rel) == count) Ended(s);
    }
    void Retire() {
        if (!slab) return;
        Release(slab, kCarving - carved);
        slab = nullptr;
        left = 0;
        carved = 0;
    }
    void Free(Slab* s) {
        if (s != freeing) {
            Flush();
            freeing = s;
            ArmEnd();
        }
        ++freed;
    }
    void Flush() {
        if (!freeing) return;
        Slab* s = freeing;
        int64_t n = freed;
        freeing = nullptr;
        freed = 0;
        Release(s, n);
    }
    static void ArmEnd();
    void* Cut(size_t size);
};
thread_local Carver carver{};

struct CarverEnd {
    bool armed = false;
    ~CarverEnd() { carver.End(); }
};
thread_local CarverEnd carverEnd;

void Carver::ArmEnd() {
    carverEnd.armed = true;
}

void Carver::Ended(Slab* s) {
    if (!ended && spares < kSpareSlabs) {
        spare[spares++] = s;
        ArmEnd();  // a thread that only frees keeps spares too
    } else {
        FreeSlab(s);
    }
}

void* Carver::Cut(size_t size) {
    if (left < size) {
        Retire();
        if (spares > 0) {
            slab = spare[--spares];
            slab->live.store(kCarving, std::memory_order_relaxed);
        } else {
            slab = NewSlab(kCarving);
            ArmEnd();
        }
        cursor = reinterpret_cast<char*>(slab) + kHeaderBytes;
        left = kSlabBytes - kHeaderBytes;
    }
    void* p = cursor;
    cursor += size;
    left -= size;
    ++carved;
    return p;
}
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
    if (carver.ended)
        carver.Release(slab, 1);
    else
        carver.Free(slab);
}

}  // namespace Quorvane::detail
