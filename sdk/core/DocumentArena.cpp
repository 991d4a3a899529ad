#include "sdk/core/DocumentArena.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace Quorvane::detail {

namespace {
// Slabs and text blocks double from the first size to the largest.
constexpr size_t kFirstSlabBytes = 2 * 1024;
constexpr size_t kFirstTextBytes = 1024;
constexpr size_t kLargestBytes = 64 * 1024;
// A document's tree takes about ten times its text; the first block holds
// that much, up to the largest block.
constexpr size_t kTreePerTextByte = 10;
constexpr size_t kFirstBlockMin = 4 * 1024;
}  // namespace

DocumentArena::DocumentArena(size_t textBytes)
    : firstBytes_(std::clamp(textBytes * kTreePerTextByte, kFirstBlockMin, kLargestBytes)) {}

void* DocumentArena::Grab(size_t bytes) {
    bytes = (bytes + alignof(Block) - 1) & ~(alignof(Block) - 1);
    if (!blocks_ && bytes <= firstBytes_) {
        void* memory = ::operator new(sizeof(Block) + firstBytes_);
        blocks_ = new (memory) Block{nullptr};
        spare_ = static_cast<char*>(memory) + sizeof(Block);
        spareLeft_ = firstBytes_;
        held_ += sizeof(Block) + firstBytes_;
    }
    if (bytes <= spareLeft_) {
        char* at = spare_;
        spare_ += bytes;
        spareLeft_ -= bytes;
        return at;
    }
    void* memory = ::operator new(sizeof(Block) + bytes);
    blocks_ = new (memory) Block{blocks_};
    held_ += sizeof(Block) + bytes;
    return static_cast<char*>(memory) + sizeof(Block);
}

DocumentArena::Chain& DocumentArena::AddChain(DestroyFn destroy, size_t size) {
    if (kinds_ == kKinds) throw std::logic_error("DocumentArena: too many node kinds");
    Chain& c = chains_[kinds_++];
    c.destroy = destroy;
    c.stride = (kTag + size + kTag - 1) / kTag * kTag;
    c.nextBytes = std::max(kFirstSlabBytes, sizeof(SlabHeader) + c.stride);
    return c;
}

char* DocumentArena::Chain::Next(DocumentArena* arena) {
    if (size_t(limit - cursor) < stride) {
        size_t bytes = nextBytes;
        nextBytes = std::max(nextBytes, std::min(bytes * 2, kLargestBytes));
        void* memory = arena->Grab(bytes);
        current = new (memory) SlabHeader{current, 0};
        cursor = static_cast<char*>(memory) + sizeof(SlabHeader);
        limit = static_cast<char*>(memory) + bytes;
    }
    char* at = cursor;
    cursor += stride;
    return at;
}

char* DocumentArena::CutFresh(size_t bytes) {
    size_t size = std::max(nextTextBytes_, kFirstTextBytes);
    nextTextBytes_ = std::min(size * 2, kLargestBytes);
    if (bytes > size / 4) {
        // A long text gets a block of its own, so the current one goes on.
        return static_cast<char*>(Grab(bytes));
    }
    textCursor_ = static_cast<char*>(Grab(size));
    textLeft_ = size;
    char* at = textCursor_;
    textCursor_ += bytes;
    textLeft_ -= bytes;
    return at;
}

DocumentArena::~DocumentArena() {
    // Nodes first (their members may point into the text), each slab's in
    // order; then the memory.
    for (int k = 0; k < kinds_; ++k) {
        Chain& c = chains_[k];
        for (SlabHeader* s = c.current; s; s = s->next) {
            char* first = reinterpret_cast<char*>(s) + sizeof(SlabHeader);
            for (uint32_t i = 0; i < s->count; ++i) c.destroy(first + i * c.stride + kTag);
        }
    }
    for (Block* b = blocks_; b;) {
        Block* next = b->next;
        ::operator delete(b);
        b = next;
    }
}

}  // namespace Quorvane::detail
