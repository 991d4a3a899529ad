#pragma once
// A pool of one resource (mana, stamina) under a stat-scaled maximum.

#include <cstdint>

#include "toolkit/Actors/ActorResource.h"
#include "toolkit/Actors/Ownable.h"
#include "toolkit/Actors/StatScale.h"

namespace Gearkit::Variables {
class IntVariable;
class FloatVariable;
}  // namespace Gearkit::Variables

namespace Gearkit::Actors {

class ActorResourceContainer : public OwnableBehaviour {
public:
    void Update() override;

    ActorResource* Resource() const { return resource; }
    void SetResource(ActorResource* r) { resource = r; }
    const IntStatScale& MaxAmount() const { return maxAmount; }
    int32_t Amount() const { return amount; }
    // Re-evaluates the maximum, then clamps into [0, maximum].
    void SetAmount(int32_t value);
    void Restore();
    void UpdateVariables();

    ActorResource* resource = nullptr;
    IntStatScale maxAmount;
    Variables::IntVariable* resourceAmountVariable = nullptr;
    Variables::FloatVariable* resourcePctVariable = nullptr;
    int32_t amount = 0;
};

}  // namespace Gearkit::Actors
