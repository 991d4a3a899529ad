/*
 * Keeps an amount between zero and a maximum that depends on the owner's stats, and mirrors it
 * into optional shared variables. SetAmount evaluates the maximum, clamps and publishes; Update
 * publishes again each frame, using the maximum from the last evaluation.
 */
#include "toolkit/Actors/ActorResourceContainer.h"

#include <algorithm>

#include "toolkit/Actors/Actor.h"
#include "toolkit/RegisterTypes.h"
#include "toolkit/Variables/Variables.h"

namespace Gearkit::Actors {

void ActorResourceContainer::Update() {
    UpdateVariables();
}

void ActorResourceContainer::SetAmount(int32_t value) {
    maxAmount.Evaluate(Owner());
    // A maximum below 0 (a failed expression gives -1) holds nothing rather
    // than a negative amount.
    int32_t max = std::max(maxAmount.Value, 0);
    // With a maximum of 50, a request for 70 stores 50 and a request for -5 stores 0.
    amount = value < 0 ? 0 : std::min(value, max);
    UpdateVariables();
}

void ActorResourceContainer::Restore() {
    SetAmount(maxAmount.Value);
}

void ActorResourceContainer::UpdateVariables() {
    if (resourceAmountVariable) resourceAmountVariable->SetValue(amount);
    if (resourcePctVariable) {
        int32_t max = maxAmount.Value;
        // An amount of 30 under a maximum of 120 publishes 25; a maximum of 0 publishes 0 instead
        // of dividing by zero.
        resourcePctVariable->SetValue(max != 0 ? float(amount) * 100.0f / float(max) : 0.0f);
    }
}

}  // namespace Gearkit::Actors

namespace Gearkit {

void RegisterActorResourceContainer(rt::TypeRegistry& reg) {
    using namespace Actors;
    using namespace Variables;
    constexpr const char* kModule = "Gearkit";
    engine::RegisterComponent<ActorResourceContainer>("Gearkit.Actors.ActorResourceContainer",
                                                      kModule)
        .Base<OwnableBehaviour>()
        .Field("resource", &ActorResourceContainer::resource)
        .Field("maxAmount", &ActorResourceContainer::maxAmount)
        .Field("resourceAmountVariable", &ActorResourceContainer::resourceAmountVariable)
        .Field("resourcePctVariable", &ActorResourceContainer::resourcePctVariable)
        .Field("amount", &ActorResourceContainer::amount)
        .Method("Restore", &ActorResourceContainer::Restore);
}

}  // namespace Gearkit
