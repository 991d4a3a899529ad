/*
 * Runs an enemy through repeated lives on one pooled object. Awake and Start make the lasting
 * subscriptions, while enabling, disabling and the return to the pool reset what a single life
 * changes. A touch on the player leads to a kill one frame later; a death releases the spawn lease
 * and starts a timer, and that timer calls PutInPool. The second component trails its owner and
 * moves living enemies that leave its trigger to a spot along the owner's up direction.
 */
#include "game/Enemy.h"

#include <cmath>

#include "engine/animation/Animator.h"
#include "engine/core/Debug.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/physics2d/Collider2D.h"
#include "game/Actor2D.h"
#include "game/EnemyWaves.h"
#include "game/ObjectPool.h"
#include "game/RegisterTypes.h"
#include "toolkit/Actors/Damageable.h"

using Gearkit::Actors::Actor;

Actor2D* EnemyBehaviour::Actor2DOwner() const {
    return actor2DOwner_.Get();
}

std::string EnemyBehaviour::PoolKeyOf(const std::string& name) {
    static const std::string kClone = "(Clone)";
    std::string key = name;
    // Repeats until no marker is left, as a copy of a copy carries several: "Boss(Clone)(Clone)"
    // becomes "Boss".
    for (size_t at; (at = key.find(kClone)) != std::string::npos;) key.erase(at, kClone.size());
    return key;
}

void EnemyBehaviour::Awake() {
    actor2DOwner_ = dynamic_cast<Actor2D*>(Owner());
    pool = engine::FindObjectOfType<ObjectPool>(true);
    col2D = GetComponent<engine::Collider2D>();
    // The listener holds a Ref and tests it on each call, so a change published after this enemy
    // is gone does nothing.
    engine::Ref<EnemyBehaviour> self(this);
    SubscribePlayerVariables(playerSubs_, {playerFootCreatedVariable, playerCarRepairedVariable},
                             [self](engine::Ref<Actor> a) {
                                 if (auto* e = self.Get()) e->ChangeTarget(a);
                             });
}

void EnemyBehaviour::OnEnable() {
    if (auto* c = col2D.Get()) c->SetEnabled(true);
    // Death stopped the animator; a copy handed out again plays from the start.
    if (Actor* o = Owner())
        if (auto* anim = o->Animator()) anim->SetEnabled(true);
    EnemyEnabled.Invoke();
}

void EnemyBehaviour::OnDisable() {
    // If the object is switched off between the touch and the kill, a flag left set would make the
    // next life ignore contact with the player.
    pendingKill_ = false;
    if (Actor* o = Owner())
        if (auto* agent = o->NavMeshAgent()) agent->SetEnabled(false);
}

void EnemyBehaviour::Start() {
    if (Actor* o = Owner()) {
        if (auto* agent = o->NavMeshAgent()) {
            // Facing is set through the look direction in Update, so the agent must not rotate the
            // object or align it to its own up axis.
            agent->SetUpdateRotation(false);
            agent->SetUpdateUpAxis(false);
        }
        if (auto* d = o->Damageable()) {
            // Kept so that OnDestroy removes the listener from the same Damageable it was added
            // to, without going through the owner again.
            deathSource_ = d;
            engine::Ref<EnemyBehaviour> self(this);
            deathSub_ = d->Events().OnDeath().AddListener([self] {
                if (auto* e = self.Get()) e->OnOwnerDeath();
            });
        }
    }
}

void EnemyBehaviour::OnOwnerDeath() {
    StageCounters& counters = StageCounters::Of(GetObject().GetWorld());
    ++counters.killed;
    ++counters.killedByKey[PoolKeyOf(GetObject().Name())];
    if (Actor* o = Owner())
        if (auto* anim = o->Animator()) anim->SetEnabled(false);
    // With no target, Update stops the agent, so the body does not chase during the death delay.
    target = nullptr;
    if (auto* c = col2D.Get()) c->SetEnabled(false);
    // Released at death and not at the return, so the spawner can fill the place while the body is
    // still shown.
    ReleaseSpawnLease();
    // One pending return per death; a new death restarts it.
    deathTimerHandle_.Dispose();
    engine::Ref<EnemyBehaviour> self(this);
    deathTimerHandle_ = engine::Timers::Delay(deathTimer, [self] {
                            if (auto* e = self.Get()) e->PutInPool();
                        }).AddTo(*this);
}

void EnemyBehaviour::OnDestroy() {
    UnsubscribeAll(playerSubs_);
    if (auto* d = dynamic_cast<Gearkit::Actors::Damageable*>(deathSource_.Get()))
        d->Events().OnDeath().RemoveListener(deathSub_);
    deathTimerHandle_.Dispose();
    // Dropped without being run: destroying an enemy does not call back into its spawner.
    lease_ = nullptr;
}

void EnemyBehaviour::Update() {
    Actor* o = Owner();
    engine::NavMeshAgent* agent = o ? o->NavMeshAgent() : nullptr;
    engine::Transform* t = target.Get();
    if (!t) {
        if (agent) agent->SetIsStopped(true);
        return;
    }
    glm::vec3 goal = t->Position();
    // Set again on each update because the target moves.
    if (agent) agent->SetDestination(goal);
    if (o) {
        glm::vec3 p = o->GetTransform().Position();
        glm::vec2 d(goal.x - p.x, goal.y - p.y);
        float len = std::sqrt(d.x * d.x + d.y * d.y);
        // Only x and y count. An offset of (3, 4) has length 5 and gives (0.6, 0.8, 0); at almost
        // no distance the direction is zero, which avoids dividing by zero.
        o->SetLookDirection(len > 1e-5f ? glm::vec3(d / len, 0.0f) : glm::vec3(0.0f));
        // The agent does the moving, so leftover input is cleared; the test skips the write when
        // it is already zero.
        if (o->MovementInput() != glm::vec2(0.0f)) o->SetMovementInput(glm::vec2(0.0f));
    }
}

void EnemyBehaviour::ChangeTarget(engine::Ref<Actor> actor) {
    Actor* a = actor.Get();
    // An empty actor clears the target, which halts the enemy on its next update.
    target = a ? &a->GetTransform() : nullptr;
}

void EnemyBehaviour::OnTriggerEnter2D(engine::Collider2D& other) {
    if (!other.CompareTag("Player") || !destroyOnPlayerContact || pendingKill_) return;
    // Several contacts can arrive before the kill runs; the flag lets just the first one start the
    // routine.
    pendingKill_ = true;
    StartRoutine(KillNextFrame());
}

engine::Routine EnemyBehaviour::KillNextFrame() {
    co_await engine::NextFrame{};
    pendingKill_ = false;
    if (Actor* o = Owner())
        if (auto* d = o->Damageable()) d->Kill();
}

void EnemyBehaviour::SetSpawnLease(std::function<void()> release) {
    // A lease still held from an earlier spawn is run before it is replaced, so its counts are
    // settled.
    ReleaseSpawnLease();
    lease_ = std::move(release);
}

void EnemyBehaviour::ReleaseSpawnLease() {
    if (!lease_) return;
    // Emptied before the call, so a release that leads back here finds nothing to run a second
    // time. The explicit null is needed because a moved-from std::function may still hold
    // something.
    auto release = std::move(lease_);
    lease_ = nullptr;
    release();
}

void EnemyBehaviour::PutInPool() {
    // A return ends this life: a pending death return must not follow it
    // (it would queue the copy twice, or pull a live reuse back).
    deathTimerHandle_.Dispose();
    ReleaseSpawnLease();
    ObjectPool* p = pool.Get();
    // A copy already in the queue is neither counted nor queued again.
    if (p && p->IsQueued(GetObject())) return;
    // Switched off before it is queued, so OnDisable has reset the flag and the agent by the time
    // the pool holds it.
    GetObject().SetActive(false);
    if (!p) {
        engine::Debug::LogError("[EnemyBehaviour] No object pool in the scene");
        return;
    }
    ++StageCounters::Of(GetObject().GetWorld()).returned;
    p->Put(PoolKeyOf(GetObject().Name()), GetObject());
}

// ---- reposition ring -------------------------------------------------------------

void EnemyRepositionBehaviour::Start() {
    // Detached, the ring does not inherit the owner's rotation; FixedUpdate then copies the
    // position alone.
    GetTransform().SetParent(nullptr, true);
}

void EnemyRepositionBehaviour::FixedUpdate() {
    if (Actor* o = Owner())
        GetTransform().SetPositionAndRotation(o->GetTransform().Position(), glm::quat(1, 0, 0, 0));
}

void EnemyRepositionBehaviour::OnTriggerEnter2D(engine::Collider2D& other) {
    // One line per spawn: a debug entry, not the run's output.
    if (other.CompareTag("Enemy")) engine::Debug::LogDebug("Enemy Entered", &GetObject());
}

void EnemyRepositionBehaviour::OnTriggerExit2D(engine::Collider2D& other) {
    if (!other.CompareTag("Enemy")) return;
    auto* e = other.GetComponent<EnemyBehaviour>();
    if (!e || !e->repositionBehaviour) return;
    Actor* enemyOwner = e->Owner();
    auto* d = enemyOwner ? enemyOwner->Damageable() : nullptr;
    // Death turns the enemy's collider off, which may itself raise an exit; this check keeps
    // bodies where they fell.
    if (!d || !d->IsAlive()) return;
    Actor* car = Owner();
    if (!car) return;
    glm::vec3 o = car->GetTransform().Position();
    glm::vec3 u = car->GetTransform().Up();
    glm::vec3 r = engine::Random::InsideUnitSphere();
    // With the owner at (10, 5), up (0, 1), distance 12 and radius 3, the centre is (10, 17); a
    // random (0.5, -0.5) shifts that to (11.5, 15.5).
    glm::vec3 p = o + u * repositionDistance + glm::vec3(r.x, r.y, 0.0f) * repositionRandomRadius;
    p.z = 0.0f;
    // The agent keeps its own position, so it is warped; a bare transform write would leave the
    // two at odds.
    if (auto* agent = enemyOwner->NavMeshAgent())
        agent->Warp(p);
    else
        e->GetTransform().SetPosition(p);
}

StageCounters& StageCounters::Current() {
    return engine::World::CurrentContextOrWorldless<StageCounters>();
}

void RegisterEnemy(rt::TypeRegistry& reg) {
    constexpr const char* kModule = "Game";
    // The pool and the collider are not registered, since Awake looks them up.
    engine::RegisterComponent<EnemyBehaviour>("EnemyBehaviour", kModule)
        .Base<Gearkit::Actors::OwnableBehaviour>()
        .Field("playerFootCreatedVariable", &EnemyBehaviour::playerFootCreatedVariable)
        .Field("playerCarRepairedVariable", &EnemyBehaviour::playerCarRepairedVariable)
        .Field("deathTimer", &EnemyBehaviour::deathTimer)
        .Field("repositionBehaviour", &EnemyBehaviour::repositionBehaviour)
        .Field("destroyOnPlayerContact", &EnemyBehaviour::destroyOnPlayerContact)
        .Field("target", &EnemyBehaviour::target)
        .Field("EnemyEnabled", &EnemyBehaviour::EnemyEnabled)
        .Method("PutInPool", &EnemyBehaviour::PutInPool);
    engine::RegisterComponent<EnemyRepositionBehaviour>("EnemyRepositionBehaviour", kModule)
        .Base<Gearkit::Actors::OwnableBehaviour>()
        .Field("repositionDistance", &EnemyRepositionBehaviour::repositionDistance)
        .Field("repositionRandomRadius", &EnemyRepositionBehaviour::repositionRandomRadius);
}
