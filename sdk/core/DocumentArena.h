#pragma once
// One owner for the memory of a parsed document. Its leaves and trees are cut
// from slabs and its text from blocks, all freed at once when the last
// reference into the document goes; within the document, trees hold their
// members without reference counts (see NodeRef). Slabs and blocks start
// small and grow, so a small document stays small; the first ones are cut
// from one block sized by the document's length, so a small document costs
// one allocation. Each node is preceded by its arena's address.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

namespace Quorvane::detail {

class DocumentArena : public std::enable_shared_from_this<DocumentArena> {
public:
    // textBytes: the length of the document to be read, if known.
    explicit DocumentArena(size_t textBytes = 0);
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
    std::string_view Keep(std::string_view text) {
        if (text.empty()) return {};
        char* at = Cut(text.size());
        std::memcpy(at, text.data(), text.size());
        return {at, text.size()};
    }
    // Bytes aligned as a pointer, that live as long as the arena (the
    // entries of its trees' tables).
    void* Raw(size_t bytes) {
        // Text is cut byte by byte, so the cursor is rounded up first.
        size_t skip = size_t(-reinterpret_cast<uintptr_t>(textCursor_)) & (kAlign - 1);
        if (skip <= textLeft_) {
            textCursor_ += skip;
            textLeft_ -= skip;
        }
        return Cut((bytes + kAlign - 1) & ~(kAlign - 1));
    }

    // The arena of a node made by Make (given as itself or as a base class
    // that starts at the same address).
    static DocumentArena* Of(const void* node) {
        return *reinterpret_cast<DocumentArena* const*>(static_cast<const char*>(node) - kTag);
    }
    // Bytes held in slabs and text blocks.
    size_t BytesHeld() const { return held_; }

private:
    static constexpr size_t kTag = sizeof(DocumentArena*);
    static constexpr size_t kAlign = alignof(void*);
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
    // The next bytes of the text blocks.
    char* Cut(size_t bytes) {
        if (bytes > textLeft_) return CutFresh(bytes);
        char* at = textCursor_;
        textCursor_ += bytes;
        textLeft_ -= bytes;
        return at;
    }
    char* CutFresh(size_t bytes);
    // Memory for a slab or text block: from the first block while it lasts.
    void* Grab(size_t bytes);

    static constexpr int kKinds = 4;
    Chain chains_[kKinds];
    int kinds_ = 0;
    struct alignas(16) Block {
        Block* next;
    };
    Block* blocks_ = nullptr;  // every block of memory, freed last
    char* spare_ = nullptr;    // what is left of the first block
    size_t spareLeft_ = 0;
    size_t firstBytes_;
    char* textCursor_ = nullptr;
    size_t textLeft_ = 0;
    size_t nextTextBytes_ = 0;
    size_t held_ = 0;
};

}  // namespace Quorvane::detail
