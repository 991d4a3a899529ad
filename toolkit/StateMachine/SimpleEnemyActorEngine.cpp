/*
 * Builds an enemy's state machine and drives it. Start wires the states, their transitions and a
 * hit listener around one shared EnemyActorFSM; Update then lets the machine evaluate, after
 * forcing death if the owner is dead. Idle and chase store the detected target in that context and
 * the transition conditions read it back, so a target found in one update takes effect in the
 * next.
 */
#include "toolkit/StateMachine/SimpleEnemyActorEngine.h"

#include "engine/core/Debug.h"
#include "engine/core/Math.h"
#include "engine/core/Time.h"
#include "toolkit/Agents/ActorAgent.h"
#include "toolkit/RegisterTypes.h"

namespace Gearkit::Actors {

// ---- context and states ---------------------------------------------------------

ActorAgent* EnemyActorFSM::Agent() const {
    ActorAgentFollower* f = Follower();
    return f ? f->ActorAgent() : nullptr;
}

// Follows the scanner's own order. Without a subject, or with one that has no faction, own is
// null: damageables without a faction are then skipped and living ones of any faction qualify.
Damageable* EnemyActorFSM::DetectTarget() const {
    DamageableScanner* s = Scanner();
    Actor* subject = Subject();
    if (!s) return nullptr;
    const ActorFaction* own = subject ? subject->Faction() : nullptr;
    for (Damageable* d : s->NearObjects())
        // The scanner tests aliveness only when a candidate enters: a target
        // killed since then is not one any more.
        if (d->Faction() != own && d->IsAlive()) return d;
    return nullptr;
}

namespace {
void HeadFor(EnemyActorFSM& fsm, Damageable* target) {
    if (!target) return;
    if (ActorAgent* agent = fsm.Agent()) agent->SetActorAgentDestination(&target->GetTransform());
}

void StopAgent(EnemyActorFSM& fsm) {
    if (ActorAgent* agent = fsm.Agent()) agent->StopActorAgent(true);
}
}  // namespace

void EnemyActorIdleState::Update() {
    Fsm().SetTarget(Fsm().DetectTarget());
}

void EnemyActorChaseTargetState::OnEnter() {
    HeadFor(Fsm(), Fsm().Target());
    if (ActorAgentFollower* f = Fsm().Follower()) f->SetFollowing(true);
}

void EnemyActorChaseTargetState::Update() {
    Fsm().SetTarget(Fsm().DetectTarget());
}

void EnemyActorChaseTargetState::OnExit() {
    StopAgent(Fsm());
}

EnemyActorAttackingState::EnemyActorAttackingState(EnemyActorFSM& context,
                                                   SimpleEnemyActorEngine& engine)
    : EnemyActorSimpleState(context), engine_(&engine) {}

void EnemyActorAttackingState::OnEnter() {
    // Taken at the first entry and kept, but taken again once that target is
    // dead or gone: otherwise the first kill would end every later attack.
    Damageable* kept = targetDamageable.Get();
    if (!kept || !kept->IsAlive()) targetDamageable = Fsm().Target();
    HeadFor(Fsm(), Fsm().Target());
    if (Actor* subject = Fsm().Subject())
        attackPatternRoutine = subject->StartRoutine(AttackPattern(engine_, this));
}

void EnemyActorAttackingState::OnExit() {
    StopAgent(Fsm());
    if (Actor* subject = Fsm().Subject()) subject->StopRoutine(attackPatternRoutine);
    attackPatternRoutine = {};
}

// Holds its own copy of the engine handle because it can be resumed after the engine is gone;
// state is a plain pointer, read only after the engine check. Once it ends on a dead or missing
// target, only OnEnter starts another.
engine::Routine EnemyActorAttackingState::AttackPattern(engine::Ref<SimpleEnemyActorEngine> engine,
                                                        EnemyActorAttackingState* state) {
    for (;;) {
        // The states live as long as their engine.
        if (!engine) co_return;
        Damageable* target = state->targetDamageable.Get();
        if (!target || !target->IsAlive()) co_return;
        EnemyActorFSM& fsm = state->Fsm();
        // Held as a handle since the caster may vanish during the wait below; the cooldown loop
        // then ends.
        engine::Ref<ActorAbilityCaster> caster(fsm.AttackAbilityCaster());
        if (caster) caster->CastAbility(nullptr);
        while (caster && caster->Cooldown() > 0) co_await engine::NextFrame{};
        if (!engine) co_return;
        // With nothing found the agent keeps its way; the machine leaves this
        // state at its next evaluation.
        fsm.SetTarget(fsm.DetectTarget());
        HeadFor(fsm, fsm.Target());
        float elapsed = 0.0f;
        // The delta is added before yielding: with steps of 0.125 s the sum goes 0.125, 0.25,
        // 0.375, 0.5, so it yields four times before the next cast.
        while (elapsed < 0.4f) {
            elapsed += engine::Time::DeltaTime();
            co_await engine::NextFrame{};
        }
    }
}

// ---- engine ---------------------------------------------------------------------

SimpleEnemyActorEngine::SimpleEnemyActorEngine() = default;
SimpleEnemyActorEngine::~SimpleEnemyActorEngine() = default;

void SimpleEnemyActorEngine::Start() {
    BuildMachine();
}

// Every early return comes before enemyFSM is created, so a failed setup leaves Update without
// effect and HasTarget false.
void SimpleEnemyActorEngine::BuildMachine() {
    Actor* owner = Owner();
    if (!owner || !scanner || !agentFollower || !attackAbilityCaster) {
        engine::Debug::LogError(
            "[SimpleEnemyActorEngine] An owner actor, a scanner, an agent follower and an "
            "attack caster are required on " + Name());
        return;
    }
    Damageable* damageable = owner->GetComponent<Damageable>();
    if (!damageable) {
        engine::Debug::LogError("[SimpleEnemyActorEngine] The owner actor has no Damageable: " +
                                owner->Name());
        return;
    }
    ownerDamageable = damageable;

    enemyFSM = std::make_unique<EnemyActorFSM>();
    enemyFSM->SetSubject(owner);
    enemyFSM->SetScanner(scanner.Get());
    enemyFSM->SetFollower(agentFollower.Get());
    enemyFSM->SetTarget(nullptr);
    enemyFSM->SetAttackAbilityCaster(attackAbilityCaster.Get());

    // The states keep a reference to the machine, which is declared before them in the class and
    // so is destroyed after them.
    idleState = std::make_unique<EnemyActorIdleState>(*enemyFSM);
    chaseState = std::make_unique<EnemyActorChaseTargetState>(*enemyFSM);
    attackingState = std::make_unique<EnemyActorAttackingState>(*enemyFSM, *this);
    deathState = std::make_unique<EnemyActorDeathState>(*enemyFSM);

    EnemyActorFSM* fsm = enemyFSM.get();
    auto targetInRange = [this, fsm] {
        Damageable* t = fsm->Target();
        return t && TargetInRange(t->GetTransform().Position());
    };
    idleState->AddTransition(*chaseState, [this] { return HasTarget(); });
    chaseState->AddTransition(*idleState, [this] { return !HasTarget(); });
    chaseState->AddTransition(*attackingState, targetInRange);
    // Order decides: with no target both conditions below hold, and idle wins over chase because
    // it is added first.
    attackingState->AddTransition(*idleState, [this] { return !HasTarget(); });
    attackingState->AddTransition(*chaseState, [targetInRange] { return !targetInRange(); });

    // The listener sits in the damageable's event and may outlast the engine, hence the handle
    // instead of this. A hit during an attack runs OnExit at once, which stops the routine.
    engine::Ref<SimpleEnemyActorEngine> self(this);
    hitSubscription_ = damageable->Events().onHit.AddListener([self](engine::Ref<HitBox>) {
        SimpleEnemyActorEngine* e = self.Get();
        if (e && e->enemyFSM) e->enemyFSM->TransitionTo(*e->idleState);
    });
    enemyFSM->Initialize(*idleState);
}

void SimpleEnemyActorEngine::Update() {
    if (!enemyFSM) return;
    Damageable* own = ownerDamageable.Get();
    // Comes before UpdateFSM so that death overrides any state, including the idle a hit may have
    // just set. deathState has no transitions out, so the evaluation stays there.
    if (own && !own->IsAlive()) enemyFSM->TransitionTo(*deathState);
    enemyFSM->UpdateFSM();
}

void SimpleEnemyActorEngine::OnDestroy() {
    if (Damageable* d = ownerDamageable.Get()) d->Events().onHit.RemoveListener(hitSubscription_);
    // The routine was started on the owner actor, which may live on after this component.
    if (attackingState && attackingState->attackPatternRoutine.IsRunning())
        attackingState->attackPatternRoutine.Stop();
}

bool SimpleEnemyActorEngine::HasTarget() const {
    return enemyFSM && enemyFSM->Target() != nullptr;
}

// Compares squared lengths: at the default range 12 the limit is 144, and exactly 12 is out. A
// target 10 ahead and 4 aside passes (116, about 22 degrees); 10 ahead and 5 aside is near enough
// (125) but about 27 degrees off, beyond the default 25.
bool SimpleEnemyActorEngine::TargetInRange(glm::vec3 position) const {
    glm::vec3 d = position - GetTransform().Position();
    if (!(glm::dot(d, d) < attackRange * attackRange)) return false;
    return engine::Vector3::Angle(GetTransform().Forward(), d) < sightAngle;
}

}  // namespace Gearkit::Actors

namespace Gearkit {

// Only the references and limits are listed; the machine, its states and ownerDamageable come from
// BuildMachine.
void RegisterStateMachine(rt::TypeRegistry& reg) {
    using namespace Actors;
    engine::RegisterComponent<SimpleEnemyActorEngine>("Gearkit.Actors.SimpleEnemyActorEngine",
                                                      "Gearkit")
        .Base<OwnableBehaviour>()
        .Field("scanner", &SimpleEnemyActorEngine::scanner)
        .Field("agentFollower", &SimpleEnemyActorEngine::agentFollower)
        .Field("attackAbilityCaster", &SimpleEnemyActorEngine::attackAbilityCaster)
        .Field("attackRange", &SimpleEnemyActorEngine::attackRange)
        .Field("sightAngle", &SimpleEnemyActorEngine::sightAngle);
}

}  // namespace Gearkit
