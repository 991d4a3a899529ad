#pragma once
// A queue that also lets its elements be removed from the middle.

#include <cstdint>
#include <functional>
#include <list>

#include "runtime/core/Exceptions.h"

namespace Quorvane {

template <class T>
class ManagedQueue {
public:
    void Enqueue(T item) { list_.push_back(std::move(item)); }
    // The queue must not be empty (InvalidOperationException otherwise).
    T Dequeue() {
        if (list_.empty()) throw rt::InvalidOperationException("Queue empty.");
        T item = std::move(list_.front());
        list_.pop_front();
        return item;
    }
    const T& Peek() const {
        if (list_.empty()) throw rt::InvalidOperationException("Queue empty.");
        return list_.front();
    }
    // The first equal element; false when there is none.
    bool Remove(const T& item) {
        for (auto it = list_.begin(); it != list_.end(); ++it)
            if (*it == item) {
                list_.erase(it);
                return true;
            }
        return false;
    }
    // The number removed.
    int32_t RemoveAllMatching(const std::function<bool(const T&)>& match) {
        return int32_t(list_.remove_if(match));
    }
    bool Contains(const T& item) const {
        for (const T& e : list_)
            if (e == item) return true;
        return false;
    }
    void Clear() { list_.clear(); }
    int32_t Count() const { return int32_t(list_.size()); }
    std::list<T>& List() { return list_; }
    const std::list<T>& List() const { return list_; }

    auto begin() { return list_.begin(); }
    auto end() { return list_.end(); }
    auto begin() const { return list_.begin(); }
    auto end() const { return list_.end(); }

private:
    std::list<T> list_;
};

}  // namespace Quorvane
