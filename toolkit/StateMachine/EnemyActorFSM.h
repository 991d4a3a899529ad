#pragma once
// The enemy's machine: idle, chase, attack and death over one shared context
// (the enemy, its scanner, its target, its follower and its attack caster).

#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "toolkit/Abilities/ActorAbilityCaster.h"
#include "toolkit/Actors/Actor.h"
#include "toolkit/Actors/Damageable.h"
#include "toolkit/Agents/ActorAgentFollower.h"
#include "toolkit/Scanners/Scanners.h"
#include "toolkit/StateMachine/GKStateMachine.h"

namespace Gearkit::Actors {

class ActorAgent;
class SimpleEnemyActorEngine;

class EnemyActorFSM : public GKStateMachine {
public:
    Actor* Subject() const { return subject_.Get(); }
    void SetSubject(Actor* a) { subject_ = a; }
    DamageableScanner* Scanner() const { return scanner_.Get(); }
    void SetScanner(DamageableScanner* s) { scanner_ = s; }
    Damageable* Target() const { return target_.Get(); }
    void SetTarget(Damageable* d) { target_ = d; }
    ActorAgentFollower* Follower() const { return follower_.Get(); }
    void SetFollower(ActorAgentFollower* f) { follower_ = f; }
    ActorAbilityCaster* AttackAbilityCaster() const { return caster_.Get(); }
    void SetAttackAbilityCaster(ActorAbilityCaster* c) { caster_ = c; }

    // The follower's agent, when it has one.
    ActorAgent* Agent() const;
    // The first listed damageable of another faction than the subject's that
    // is still alive; null when there is none.
    Damageable* DetectTarget() const;

private:
    engine::Ref<Actor> subject_;
    engine::Ref<DamageableScanner> scanner_;
    engine::Ref<Damageable> target_;
    engine::Ref<ActorAgentFollower> follower_;
    engine::Ref<ActorAbilityCaster> caster_;
};

class EnemyActorSimpleState : public GKStateMachine::State {
public:
    explicit EnemyActorSimpleState(EnemyActorFSM& context)
        : GKStateMachine::State(context), fsm_(context) {}
    EnemyActorFSM& Fsm() const { return fsm_; }

private:
    EnemyActorFSM& fsm_;
};

class EnemyActorIdleState : public EnemyActorSimpleState {
public:
    using EnemyActorSimpleState::EnemyActorSimpleState;
    void Update() override;
};

class EnemyActorChaseTargetState : public EnemyActorSimpleState {
public:
    using EnemyActorSimpleState::EnemyActorSimpleState;
    void OnEnter() override;
    void Update() override;
    void OnExit() override;
};

class EnemyActorAttackingState : public EnemyActorSimpleState {
public:
    // The routine keeps its engine by handle and ends with it.
    EnemyActorAttackingState(EnemyActorFSM& context, SimpleEnemyActorEngine& engine);
    void OnEnter() override;
    void OnExit() override;

    engine::RoutineHandle attackPatternRoutine;
    engine::Ref<Damageable> targetDamageable;

private:
    static engine::Routine AttackPattern(engine::Ref<SimpleEnemyActorEngine> engine,
                                         EnemyActorAttackingState* state);
    engine::Ref<SimpleEnemyActorEngine> engine_;
};

class EnemyActorDeathState : public EnemyActorSimpleState {
public:
    using EnemyActorSimpleState::EnemyActorSimpleState;
};

}  // namespace Gearkit::Actors
