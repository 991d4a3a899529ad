#include "sdk/core/NodePool.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace Quorvane::detail {

namespace {
constexpr size_t kClasses = 256 / 16;
constexpr size_t kSlabBytes = 64 * 1024;

struct FreeChunk {
    FreeChunk* next;
};

// Slabs stay listed here for the life of the process, so no chunk is ever
// unreachable memory.
struct Slabs {
    std::mutex mutex;
    std::vector<void*> all;
    void* Take() {
        void* slab = std::malloc(kSlabBytes);
        if (!slab) throw std::bad_alloc();
        std::lock_guard lock(mutex);
        all.push_back(slab);
        return slab;
    }
};
Slabs& AllSlabs() {
    static Slabs* s = new Slabs();
    return *s;
}

struct ThreadPool {
    FreeChunk* free[kClasses] = {};
    char* cursor = nullptr;
    size_t left = 0;
};
thread_local ThreadPool pool;
}  // namespace

void* PoolAllocate(size_t size) {
    size_t c = size / 16 - 1;
    if (FreeChunk* f = pool.free[c]) {
        pool.free[c] = f->next;
        return f;
    }
    if (pool.left < size) {
        pool.cursor = static_cast<char*>(AllSlabs().Take());
        pool.left = kSlabBytes;
    }
    void* p = pool.cursor;
    pool.cursor += size;
    pool.left -= size;
    return p;
}

void PoolFree(void* p, size_t size) {
    size_t c = size / 16 - 1;
    auto* f = static_cast<FreeChunk*>(p);
    f->next = pool.free[c];
    pool.free[c] = f;
}

}  // namespace Quorvane::detail
