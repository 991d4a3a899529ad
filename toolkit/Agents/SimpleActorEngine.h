#pragma once
// A small driver of an actor: it follows the ability casts of its casters
// (whether the actor may move and turn during one) and can make the actor
// look where it moves.

#include <vector>

#include "engine/core/Ref.h"
#include "runtime/core/Event.h"
#include "toolkit/Actors/Ownable.h"

namespace Gearkit::Actors {

class ActorAbilityCaster;

class SimpleActorEngine : public OwnableBehaviour {
public:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    bool UpdateMovement() const { return updateMovement; }
    void SetUpdateMovement(bool v) { updateMovement = v; }
    bool UpdateRotation() const { return updateRotation; }
    void SetUpdateRotation(bool v) { updateRotation = v; }
    bool UpdateJumpGravity() const { return updateJumpGravity; }
    void SetUpdateJumpGravity(bool v) { updateJumpGravity = v; }

    bool updateMovement = true;
    bool updateRotation = true;
    bool updateJumpGravity = true;
    bool alwaysLookAtDirection = false;
    std::vector<engine::Ref<ActorAbilityCaster>> abilityCasters;

private:
    struct CasterSubscriptions {
        engine::Ref<ActorAbilityCaster> caster;
        rt::Subscription cast;
        rt::Subscription end;
    };
    std::vector<CasterSubscriptions> subscriptions_;
};

}  // namespace Gearkit::Actors
