#pragma once
// What the spawners and the enemies hear about the player (created, car
// repaired): subscriptions to actor variables that the listener undoes.

#include <initializer_list>
#include <utility>
#include <vector>

#include "runtime/core/Event.h"
#include "toolkit/Variables/Variables.h"

using PlayerSubscriptions =
    std::vector<std::pair<Gearkit::Variables::ActorVariable*, rt::Subscription>>;

// Subscribes fn to each non-null variable; the pairs let the caller undo it.
template <class Fn>
void SubscribePlayerVariables(PlayerSubscriptions& subs,
                              std::initializer_list<Gearkit::Variables::ActorVariable*> vars,
                              Fn fn) {
    for (auto* v : vars)
        if (v) subs.emplace_back(v, v->OnValueChanged.Subscribe(fn));
}

inline void UnsubscribeAll(PlayerSubscriptions& subs) {
    for (auto& [v, s] : subs) v->OnValueChanged.Unsubscribe(s);
    subs.clear();
}
