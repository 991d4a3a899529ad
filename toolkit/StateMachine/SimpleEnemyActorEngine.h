#pragma once
// Drives an enemy through idle, chase, attack and death: it chases the first
// scanned damageable of another faction, attacks while that target is
// within attackRange and sightAngle of its forward direction, falls back to
// chase when the target leaves that cone and to idle when no target remains
// or when it is hit; once dead it stays in death.

#include <memory>

#include <glm/glm.hpp>

#include "engine/core/Ref.h"
#include "runtime/core/Event.h"
#include "toolkit/Actors/Ownable.h"
#include "toolkit/StateMachine/EnemyActorFSM.h"

namespace Gearkit::Actors {

class SimpleEnemyActorEngine : public OwnableBehaviour {
public:
    SimpleEnemyActorEngine();
    ~SimpleEnemyActorEngine() override;

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    bool HasTarget() const;
    // Nearer than attackRange and less than sightAngle degrees off forward.
    bool TargetInRange(glm::vec3 position) const;

    EnemyActorFSM* Machine() const { return enemyFSM.get(); }
    EnemyActorIdleState* IdleState() const { return idleState.get(); }
    EnemyActorChaseTargetState* ChaseState() const { return chaseState.get(); }
    EnemyActorAttackingState* AttackingState() const { return attackingState.get(); }
    EnemyActorDeathState* DeathState() const { return deathState.get(); }

    engine::Ref<DamageableScanner> scanner;
    engine::Ref<ActorAgentFollower> agentFollower;
    engine::Ref<ActorAbilityCaster> attackAbilityCaster;
    float attackRange = 12.0f;
    float sightAngle = 25.0f;

    std::unique_ptr<EnemyActorFSM> enemyFSM;
    engine::Ref<Damageable> ownerDamageable;
    std::unique_ptr<EnemyActorDeathState> deathState;
    std::unique_ptr<EnemyActorIdleState> idleState;
    std::unique_ptr<EnemyActorAttackingState> attackingState;
    std::unique_ptr<EnemyActorChaseTargetState> chaseState;

private:
    void BuildMachine();
    rt::Subscription hitSubscription_;
};

}  // namespace Gearkit::Actors
