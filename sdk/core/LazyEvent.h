#pragma once
// An rt::Event created on first subscription. Documents hold many thousands of
// leaves that nobody watches; each would otherwise carry the allocations and
// mutex of a full event.

#include <atomic>
#include <utility>

#include "runtime/core/Event.h"

namespace Quorvane {

// A value made on first use from any thread; until then one null pointer.
template <class T>
class LazyBox {
public:
    LazyBox() = default;
    LazyBox(const LazyBox&) = delete;
    LazyBox& operator=(const LazyBox&) = delete;
    ~LazyBox() { delete value_.load(std::memory_order_acquire); }

    T& Get() {
        T* v = value_.load(std::memory_order_acquire);
        if (v) return *v;
        T* fresh = new T();
        if (value_.compare_exchange_strong(v, fresh, std::memory_order_acq_rel)) return *fresh;
        delete fresh;  // another thread won
        return *v;
    }
    // Null until made.
    T* Find() const { return value_.load(std::memory_order_acquire); }

private:
    std::atomic<T*> value_{nullptr};
};

template <class... Args>
class LazyEvent {
public:
    // The event itself, created on first use; safe from any thread.
    rt::Event<Args...>& Get() { return box_.Get(); }

    template <class... A>
    void Raise(A&&... args) const {
        if (auto* e = box_.Find()) e->Raise(std::forward<A>(args)...);
    }

private:
    LazyBox<rt::Event<Args...>> box_;
};

}  // namespace Quorvane
