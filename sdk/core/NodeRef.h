#pragma once
// How a tree holds one of its members. A member made by the same document
// arena as the tree that holds it is held without a reference count: the
// arena outlives both. Any other member is shared as usual. A copy is always
// shared, so a member taken out of a tree keeps its document alive.

#include <memory>

#include "sdk/core/DocumentArena.h"

namespace Quorvane {

template <class T>
class NodeRef {
public:
    NodeRef() = default;
    NodeRef(std::shared_ptr<T> p) : p_(std::move(p)) {}  // NOLINT: shared pointers convert
    template <class U>
    NodeRef(std::shared_ptr<U> p) : p_(std::move(p)) {}  // NOLINT
    NodeRef(const NodeRef& o) : p_(o.Shared()) {}
    NodeRef(NodeRef&&) noexcept = default;
    NodeRef& operator=(const NodeRef& o) {
        if (this != &o) p_ = o.Shared();
        return *this;
    }
    NodeRef& operator=(NodeRef&&) noexcept = default;

    // A node of the holder's own arena, held without a count.
    static NodeRef Held(T* node) {
        NodeRef r;
        r.p_ = std::shared_ptr<T>(std::shared_ptr<T>(), node);
        return r;
    }
    bool IsHeld() const { return p_ && p_.use_count() == 0; }

    // A reference that keeps the node alive on its own.
    std::shared_ptr<T> Shared() const {
        if (!IsHeld()) return p_;
        return std::shared_ptr<T>(detail::DocumentArena::Of(p_.get())->shared_from_this(), p_.get());
    }
    operator std::shared_ptr<T>() const { return Shared(); }  // NOLINT
    template <class U>
    operator std::shared_ptr<U>() const {  // NOLINT
        return Shared();
    }

    // Held without a count when the node belongs to arena, which owns the holder.
    void HoldWithin(const detail::DocumentArena* arena) {
        if (!arena || !p_ || IsHeld()) return;
        // Only references into the arena's nodes share its count.
        std::weak_ptr<const detail::DocumentArena> self = arena->weak_from_this();
        if (p_.owner_before(self) || self.owner_before(p_)) return;
        p_ = std::shared_ptr<T>(std::shared_ptr<T>(), p_.get());
    }

    T* get() const { return p_.get(); }
    T* operator->() const { return p_.get(); }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return bool(p_); }
    friend bool operator==(const NodeRef& a, const NodeRef& b) { return a.get() == b.get(); }
    friend bool operator==(const NodeRef& a, std::nullptr_t) { return !a.p_; }

private:
    std::shared_ptr<T> p_;
};

}  // namespace Quorvane
