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
}  // namespace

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
        void* memory = ::operator new(bytes);
        current = new (memory) SlabHeader{current, 0};
        cursor = static_cast<char*>(memory) + sizeof(SlabHeader);
        limit = static_cast<char*>(memory) + bytes;
        arena->held_ += bytes;
    }
    char* at = cursor;
    cursor += stride;
    return at;
}

std::string_view DocumentArena::Keep(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() > textLeft_) {
        size_t size = std::max(nextTextBytes_, kFirstTextBytes);
        nextTextBytes_ = std::min(size * 2, kLargestBytes);
        if (text.size() > size / 4) {
            // A long text gets a block of its own, so the current one goes on.
            text_.push_back(std::make_unique_for_overwrite<char[]>(text.size()));
            held_ += text.size();
            std::memcpy(text_.back().get(), text.data(), text.size());
            return {text_.back().get(), text.size()};
        }
        text_.push_back(std::make_unique_for_overwrite<char[]>(size));
        held_ += size;
        textCursor_ = text_.back().get();
        textLeft_ = size;
    }
    char* at = textCursor_;
    std::memcpy(at, text.data(), text.size());
    textCursor_ += text.size();
    textLeft_ -= text.size();
    return {at, text.size()};
}

DocumentArena::~DocumentArena() {
    // Nodes first (their members may point into the text), each slab's in order.
    for (int k = 0; k < kinds_; ++k) {
        Chain& c = chains_[k];
        for (SlabHeader* s = c.current; s;) {
            char* first = reinterpret_cast<char*>(s) + sizeof(SlabHeader);
            for (uint32_t i = 0; i < s->count; ++i) c.destroy(first + i * c.stride + kTag);
            SlabHeader* next = s->next;
            ::operator delete(s);
            s = next;
        }
    }
}

}  // namespace Quorvane::detail
