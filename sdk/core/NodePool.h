#pragma once
// Allocation for the small nodes documents are made of (leaves and trees with
// their shared_ptr control blocks). Parsing a large document makes tens of
// thousands of them at once and frees them at once, which the general
// allocator handles poorly. Nodes are cut in turn from per-thread slabs; a
// slab goes back to the system allocator as soon as its last node is freed,
// on whichever thread, so nothing outlives the documents that used it.
// Sanitizer builds use the plain allocator, so they still see every misuse.

#include <cstddef>
#include <memory>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_NODE_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QV_NODE_POOL 0
#endif
#endif
#ifndef QV_NODE_POOL
#define QV_NODE_POOL 1
#endif

namespace Quorvane::detail {

// Chunks of a multiple of 16 bytes, at most 256.
void* PoolAllocate(size_t size);
void PoolFree(void* p, size_t size);
// The bytes of the slabs that hold live chunks, are being cut or are kept
// for reuse; a thread keeps at most PoolKeptBytes of them once its nodes are
// freed, and nothing once it has ended.
size_t PoolBytesInUse();
inline constexpr size_t PoolSlabBytes = 64 * 1024;
// 32 spares, the one being cut and one whose frees are being counted.
inline constexpr size_t PoolKeptBytes = 34 * PoolSlabBytes;

template <class T>
struct NodeAllocator {
    using value_type = T;
    NodeAllocator() = default;
    template <class U>
    NodeAllocator(const NodeAllocator<U>&) {}

    static constexpr size_t kSize = (sizeof(T) + 15) / 16 * 16;
    static constexpr bool kPooled = QV_NODE_POOL && kSize <= 256 && alignof(T) <= 16;

    T* allocate(size_t n) {
        if (kPooled && n == 1) return static_cast<T*>(PoolAllocate(kSize));
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, size_t n) {
        if (kPooled && n == 1)
            PoolFree(p, kSize);
        else
            std::allocator<T>().deallocate(p, n);
    }
    template <class U>
    bool operator==(const NodeAllocator<U>&) const {
        return true;
    }
};

template <class T, class... A>
std::shared_ptr<T> MakeNode(A&&... args) {
    return std::allocate_shared<T>(NodeAllocator<T>(), std::forward<A>(args)...);
}

}  // namespace Quorvane::detail
