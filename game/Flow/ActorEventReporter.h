#pragma once
// Announces its actor through an actor variable when an event bound in data
// calls Report (a death, say), so that objects of other scenes, which data
// cannot bind to directly, hear of it through the variable's listeners.

#include "engine/core/Object.h"
#include "toolkit/Actors/Actor.h"
#include "toolkit/Variables/Variables.h"

class ActorEventReporter : public engine::Behaviour {
public:
    void Report() {
        if (variable) variable->SetValue(actor);
    }

    Gearkit::Variables::ActorVariable* variable = nullptr;
    engine::Ref<Gearkit::Actors::Actor> actor;
};
