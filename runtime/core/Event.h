#pragma once
// Thread-safe multicast events with token-based removal.
//
// Semantics of Raise: the handler list is copied on write, so a raise walks
// the snapshot taken when it started. Handlers added during a raise are first
// called by the next raise. A handler removed during a raise (by an earlier
// handler, or by another thread) is skipped if the raise has not reached it
// yet: after Unsubscribe returns, the unsubscribing thread never sees the
// handler called again, while a raise on another thread that had already
// reached it may still be running it. Handlers are kept alive by the snapshot
// for as long as a raise uses them. An exception from a handler propagates out
// of Raise and the remaining handlers of that raise are not called, as with
// the platform's multicast delegates.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace rt {

// Identifies one subscription; unique across all events of the process.
struct Subscription {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(Subscription, Subscription) = default;
};

namespace detail {
class EventCore {
public:
    virtual ~EventCore() = default;
    virtual bool Remove(uint64_t id) = 0;
};
inline uint64_t NextSubscriptionId() {
    static std::atomic<uint64_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed) + 1;
}
}  // namespace detail

// Unsubscribes when destroyed or reset. It only holds a weak reference to the
// event, so the event may die first: the late unsubscribe then does nothing.
class ScopedSubscription {
public:
    ScopedSubscription() = default;
    ScopedSubscription(std::weak_ptr<detail::EventCore> event, Subscription token)
        : event_(std::move(event)), token_(token) {}
    ScopedSubscription(const ScopedSubscription&) = delete;
    ScopedSubscription& operator=(const ScopedSubscription&) = delete;
    ScopedSubscription(ScopedSubscription&& o) noexcept
        : event_(std::move(o.event_)), token_(std::exchange(o.token_, {})) {}
    ScopedSubscription& operator=(ScopedSubscription&& o) noexcept {
        if (this != &o) {
            Reset();
            event_ = std::move(o.event_);
            token_ = std::exchange(o.token_, {});
        }
        return *this;
    }
    ~ScopedSubscription() { Reset(); }

    void Reset() {
        if (!token_) return;
        if (auto e = event_.lock()) e->Remove(token_.id);
        event_.reset();
        token_ = {};
    }
    // Forgets the subscription without ending it.
    Subscription Release() {
        event_.reset();
        return std::exchange(token_, {});
    }
    Subscription Token() const { return token_; }
    explicit operator bool() const { return bool(token_); }

private:
    std::weak_ptr<detail::EventCore> event_;
    Subscription token_;
};

// Holds the subscriptions of one owner (a component, a service) so they all end
// with it. Owned by one thread; not itself synchronised.
class SubscriptionBag {
public:
    SubscriptionBag() = default;
    SubscriptionBag(const SubscriptionBag&) = delete;
    SubscriptionBag& operator=(const SubscriptionBag&) = delete;
    SubscriptionBag(SubscriptionBag&&) = default;
    SubscriptionBag& operator=(SubscriptionBag&& o) noexcept {
        if (this != &o) {
            Clear();
            items_ = std::move(o.items_);
        }
        return *this;
    }
    ~SubscriptionBag() { Clear(); }

    void Add(ScopedSubscription s) {
        if (s) items_.push_back(std::move(s));
    }
    SubscriptionBag& operator+=(ScopedSubscription s) {
        Add(std::move(s));
        return *this;
    }
    // Ends every held subscription, newest first.
    void Clear() {
        auto items = std::move(items_);
        items_.clear();
        while (!items.empty()) items.pop_back();
    }
    size_t Size() const { return items_.size(); }
    bool Empty() const { return items_.empty(); }

private:
    std::vector<ScopedSubscription> items_;
};

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    Event() : core_(std::make_shared<Core>()) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    // The moved-from event is left empty and usable.
    Event(Event&& o) noexcept : core_(std::exchange(o.core_, std::make_shared<Core>())) {}
    Event& operator=(Event&& o) noexcept {
        if (this != &o) core_ = std::exchange(o.core_, std::make_shared<Core>());
        return *this;
    }

    // An empty handler is ignored and gives an empty token.
    Subscription Subscribe(Handler fn) {
        if (!fn) return {};
        auto h = std::make_shared<Entry>(detail::NextSubscriptionId(), std::move(fn));
        Subscription token{h->id};
        std::lock_guard lock(core_->mutex);
        auto next = std::make_shared<List>(*core_->list);
        next->push_back(std::move(h));
        core_->list = std::move(next);
        return token;
    }
    ScopedSubscription SubscribeScoped(Handler fn) {
        auto token = Subscribe(std::move(fn));
        return ScopedSubscription(core_, token);
    }
    // True when the token was subscribed here and is now removed.
    bool Unsubscribe(Subscription token) { return token && core_->Remove(token.id); }

    template <class... A>
    void Raise(A&&... args) const {
        std::shared_ptr<const List> snapshot;
        {
            std::lock_guard lock(core_->mutex);
            snapshot = core_->list;
        }
        for (const auto& h : *snapshot)
            if (h->live.load(std::memory_order_acquire)) h->fn(args...);
    }

    size_t Count() const {
        std::lock_guard lock(core_->mutex);
        return core_->list->size();
    }
    bool Empty() const { return Count() == 0; }
    void Clear() {
        std::lock_guard lock(core_->mutex);
        for (const auto& h : *core_->list) h->live.store(false, std::memory_order_release);
        core_->list = std::make_shared<List>();
    }

private:
    struct Entry {
        Entry(uint64_t i, Handler f) : id(i), fn(std::move(f)) {}
        const uint64_t id;
        const Handler fn;
        std::atomic<bool> live{true};
    };
    using List = std::vector<std::shared_ptr<Entry>>;
    struct Core final : detail::EventCore {
        mutable std::mutex mutex;
        std::shared_ptr<const List> list = std::make_shared<List>();
        bool Remove(uint64_t id) override {
            std::lock_guard lock(mutex);
            auto it = std::find_if(list->begin(), list->end(),
                                   [id](const auto& h) { return h->id == id; });
            if (it == list->end()) return false;
            (*it)->live.store(false, std::memory_order_release);
            auto next = std::make_shared<List>();
            next->reserve(list->size() - 1);
            for (const auto& h : *list)
                if (h->id != id) next->push_back(h);
            list = std::move(next);
            return true;
        }
    };
    std::shared_ptr<Core> core_;
};

}  // namespace rt
