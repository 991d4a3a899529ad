#pragma once
// Bookkeeping the 2D and 3D physics worlds share: lists whose items know
// their own index, and the pair maps that record which colliders touch.

#include <vector>

#include "engine/core/Ref.h"

namespace engine {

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

template <class C>
struct EndedContact {
    bool trigger;
    Ref<C> other;
    bool entered;  // its enter was delivered, so an exit is owed
};

// Takes every pair that `c` is part of out of the collision and trigger maps
// (values with `a`, `b` and `entered`), keeping both sides' pair counts
// (`pairCountOf(C&)` gives the int&) right, and returns what ended.
template <class C, class Map, class PairCountOf>
std::vector<EndedContact<C>> TakeContactsOf(C& c, Map& collisions, Map& triggers,
                                            PairCountOf pairCountOf) {
    std::vector<EndedContact<C>> ended;
    int& count = pairCountOf(c);
    for (int trig = 0; trig < 2; ++trig) {
        Map& map = trig ? triggers : collisions;
        for (auto it = map.begin(); it != map.end() && count > 0;) {
            auto& p = it->second;
            if (p.a != &c && p.b != &c) {
                ++it;
                continue;
            }
            C* other = p.a == &c ? p.b : p.a;
            --pairCountOf(*other);
            --count;
            ended.push_back({trig == 1, Ref<C>(other), p.entered});
            it = map.erase(it);
        }
    }
    count = 0;
    return ended;
}

}  // namespace engine
