#pragma once
// The contact bookkeeping the 2D and 3D physics worlds share. Each step a
// world reports what touches now (Touch); the tracker keeps the pairs, turns
// pairs not seen this step into exits (Sweep) and hands the step's events
// out exits first (Dispatch), skipping those a callback before them made
// stale. A world only decides who is told.

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Ref.h"

namespace engine {

enum class ContactKind : uint8_t {
    TriggerEnter,
    TriggerStay,
    TriggerExit,
    CollisionEnter,
    CollisionStay,
    CollisionExit
};

constexpr bool IsTriggerContact(ContactKind k) {
    return k == ContactKind::TriggerEnter || k == ContactKind::TriggerStay ||
           k == ContactKind::TriggerExit;
}

// Removes `item` from `list` in O(1) by moving the last item into its place;
// `indexOf(T&)` gives the int& where an item keeps its index. Leaves -1.
template <class T, class IndexOf>
void SwapRemoveIndexed(std::vector<T*>& list, T& item, IndexOf indexOf) {
    int& index = indexOf(item);
    if (index >= 0 && size_t(index) < list.size() && list[index] == &item) {
        T* last = list.back();
        list[index] = last;
        indexOf(*last) = index;
        list.pop_back();
    }
    index = -1;
}

// A stack of receiver snapshots: a delivery appends the receivers it works
// through and drops them when done, so deliveries may nest (a handler that
// ends contacts) and handlers may change components meanwhile.
template <class Entry>
class SnapshotStack {
public:
    class Scope {
    public:
        explicit Scope(SnapshotStack& s) : s_(s), base_(s.items_.size()) {}
        ~Scope() { s_.items_.resize(base_); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        size_t Base() const { return base_; }

    private:
        SnapshotStack& s_;
        size_t base_;
    };
    std::vector<Entry>& Items() { return items_; }

private:
    std::vector<Entry> items_;
};

// C is the collider type; Traits gives `static uint32_t Id(const C&)` (a
// number unique among live colliders, never 0) and `static int&
// PairCount(C&)`; V is the velocity type carried by enter events.
template <class C, class Traits, class V>
class ContactTracker {
public:
    struct Pair {
        C* a = nullptr;
        C* b = nullptr;
        uint64_t seen = 0;
        bool entered = false;  // its enter was delivered (or nobody listened)
    };
    struct Ended {
        bool trigger;
        Ref<C> other;
        bool entered;  // an exit is owed
    };

    void BeginStep(uint64_t step) { step_ = step; }

    // The pair of a and b when they touched already, or null.
    Pair* Find(bool trigger, const C& a, const C& b) {
        auto& map = Map(trigger);
        auto it = map.find(Key(Traits::Id(a), Traits::Id(b)));
        return it == map.end() ? nullptr : &it->second;
    }
    bool SeenThisStep(const Pair* p) const { return p && p->seen == step_; }

    // a and b touch now. `known` is their pair when the caller looked it up.
    // A new pair gets an enter when `tellEnter`, or counts as entered (so
    // later listeners get its exit); a held one gets a stay when `tellStay`.
    // relativeAB: b's velocity minus a's, for the enter.
    void Touch(bool trigger, C* a, C* b, Pair* known, bool tellEnter, bool tellStay,
               V relativeAB) {
        const uint64_t key = Key(Traits::Id(*a), Traits::Id(*b));
        bool inserted = false;
        if (!known) {
            auto [it, added] = Map(trigger).try_emplace(key);
            known = &it->second;
            inserted = added;
        }
        Pair& p = *known;
        if (!inserted && p.seen == step_) return;
        p.seen = step_;
        if (inserted) {
            if (Traits::Id(*a) > Traits::Id(*b)) {
                std::swap(a, b);
                relativeAB = -relativeAB;
            }
            p.a = a;
            p.b = b;
            ++Traits::PairCount(*a);
            ++Traits::PairCount(*b);
            if (tellEnter)
                events_.push_back({Phase::Enter, trigger, key, Ref<C>(a), Ref<C>(b), relativeAB});
            else
                p.entered = true;
        } else if (tellStay) {
            events_.push_back({Phase::Stay, trigger, key, Ref<C>(p.a), Ref<C>(p.b), V(0.0f)});
        }
    }

    // Pairs not touched this step end; `tellExit(a, b)` says whether anyone
    // is to hear of an entered one.
    template <class TellExit>
    void Sweep(TellExit&& tellExit) {
        for (int trig = 0; trig < 2; ++trig) {
            auto& map = Map(trig == 1);
            for (auto it = map.begin(); it != map.end();) {
                Pair& p = it->second;
                if (p.seen == step_) {
                    ++it;
                    continue;
                }
                --Traits::PairCount(*p.a);
                --Traits::PairCount(*p.b);
                if (p.entered && tellExit(*p.a, *p.b))
                    exits_.push_back({Phase::Exit, trig == 1, it->first, Ref<C>(p.a),
                                      Ref<C>(p.b), V(0.0f)});
                it = map.erase(it);
            }
        }
    }

    // The step's events, exits first: deliver(kind, a, b, relativeAB).
    template <class Deliver>
    void Dispatch(Deliver&& deliver) {
        if (exits_.empty() && events_.empty()) return;
        std::vector<Event> all = std::move(exits_);
        all.insert(all.end(), events_.begin(), events_.end());
        exits_.clear();
        events_.clear();
        for (Event& e : all) {
            C* a = e.a.Get();
            C* b = e.b.Get();
            if (!a || !b) continue;
            if (e.phase != Phase::Exit) {
                // A callback before this one may have ended the pair.
                auto& map = Map(e.trigger);
                auto it = map.find(e.key);
                if (it == map.end()) continue;
                if (e.phase == Phase::Enter) it->second.entered = true;
            }
            deliver(KindOf(e.trigger, e.phase), *a, *b, e.relative);
        }
    }

    // Takes every pair of `c` out, keeping both sides' counts right, and
    // returns what ended (the caller delivers the exits owed).
    std::vector<Ended> TakeContactsOf(C& c) {
        std::vector<Ended> ended;
        int& count = Traits::PairCount(c);
        for (int trig = 0; trig < 2; ++trig) {
            auto& map = Map(trig == 1);
            for (auto it = map.begin(); it != map.end() && count > 0;) {
                Pair& p = it->second;
                if (p.a != &c && p.b != &c) {
                    ++it;
                    continue;
                }
                C* other = p.a == &c ? p.b : p.a;
                --Traits::PairCount(*other);
                --count;
                ended.push_back({trig == 1, Ref<C>(other), p.entered});
                it = map.erase(it);
            }
        }
        count = 0;
        return ended;
    }

    size_t PairCount() const { return triggers_.size() + collisions_.size(); }

private:
    enum class Phase : uint8_t { Enter, Stay, Exit };
    struct Event {
        Phase phase;
        bool trigger;
        uint64_t key;
        Ref<C> a, b;
        V relative;
    };
    static uint64_t Key(uint32_t a, uint32_t b) {
        if (a > b) std::swap(a, b);
        return (uint64_t(a) << 32) | b;
    }
    static ContactKind KindOf(bool trigger, Phase phase) {
        int k = int(phase) + (trigger ? 0 : 3);
        return ContactKind(k);
    }
    std::unordered_map<uint64_t, Pair>& Map(bool trigger) {
        return trigger ? triggers_ : collisions_;
    }

    std::unordered_map<uint64_t, Pair> triggers_, collisions_;
    std::vector<Event> exits_, events_;
    uint64_t step_ = 0;
};

}  // namespace engine
