#pragma once
// One owner for the memory of a parsed document. Its leaves and trees are cut
// from slabs and its text from blocks, all freed at once when the last
// reference into the document goes; within the document, trees hold their
// members without reference counts (see NodeRef). Slabs and blocks start
// small and grow, so a small document stays small. Each node is preceded by
// its arena's address.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

namespace Quorvane::detail {

class DocumentArena : public std::enable_shared_from_this<DocumentArena> {
public:
    DocumentArena() = default;
    DocumentArena(const DocumentArena&) = delete;
    DocumentArena& operator=(const DocumentArena&) = delete;
    ~DocumentArena();

    template <class T, class... A>
    T* Make(A&&... args) {
        static_assert(alignof(T) <= alignof(DocumentArena*));
        Chain& chain = ChainFor(&Destroy<T>, sizeof(T));
        char* slot = chain.Next(this);
        T* node;
        try {
            node = ::new (slot + kTag) T(std::forward<A>(args)...);
        } catch (...) {
            chain.cursor -= chain.stride;  // the slot is cut again by the next node
            throw;
        }
        *reinterpret_cast<DocumentArena**>(slot) = this;
        ++chain.current->count;
        return node;
    }

    // A copy of the text that lives as long as the arena.
    std::string_view Keep(std::string_view text);

    // The arena of a node made by Make (given as itself or as a base class
    // that starts at the same address).
    static DocumentArena* Of(const void* node) {
        return *reinterpret_cast<DocumentArena* const*>(static_cast<const char*>(node) - kTag);
    }
    // Bytes held in slabs and text blocks.
    size_t BytesHeld() const { return held_; }

private:
    static constexpr size_t kTag = sizeof(DocumentArena*);
    using DestroyFn = void (*)(void*);
    template <class T>
    static void Destroy(void* p) {
        static_cast<T*>(p)->~T();
    }

    struct alignas(16) SlabHeader {
        SlabHeader* next;
        uint32_t count;  // nodes made
    };
    struct Chain {
        DestroyFn destroy = nullptr;
        size_t stride = 0;
        size_t nextBytes = 0;
        SlabHeader* current = nullptr;
        char* cursor = nullptr;
        char* limit = nullptr;
        char* Next(DocumentArena* arena);
    };
    Chain& ChainFor(DestroyFn destroy, size_t size) {
        for (int k = 0; k < kinds_; ++k)
            if (chains_[k].destroy == destroy) return chains_[k];
        return AddChain(destroy, size);
    }
    Chain& AddChain(DestroyFn destroy, size_t size);

    static constexpr int kKinds = 4;
    Chain chains_[kKinds];
    int kinds_ = 0;
    std::vector<std::unique_ptr<char[]>> text_;
    char* textCursor_ = nullptr;
    size_t textLeft_ = 0;
    size_t nextTextBytes_ = 0;
    size_t held_ = 0;
};

}  // namespace Quorvane::detail
