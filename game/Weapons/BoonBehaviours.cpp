/*
 * Switches boon weapons on and off in a rhythm that follows the owner's stats, and aims air
 * strikes. BoonBehaviour keeps the authored times and works out the current ones again on each
 * stats update; the routines read them as each wait begins, so a change counts from the next
 * phase. Routines start in OnEnable and stop in OnDisable. An air strike runs from a throttle
 * called in Update: it fires the launchers, and their pre-launch event leads back to the strike,
 * which picks a spot and turns the launcher before the shot.
 */
#include "game/Weapons/BoonBehaviours.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/Instantiate.h"
#include "engine/core/Debug.h"
#include "engine/core/Random.h"
#include "engine/core/Registration.h"
#include "engine/core/Time.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/tween/Tween.h"
#include "game/Actor2D.h"
#include "game/Targeting.h"
#include "toolkit/Actors/Actor.h"
#include "toolkit/Actors/ActorStatProvider.h"
#include "toolkit/Weapons/ProjectileLauncher.h"

using Gearkit::Actors::Actor;
using Gearkit::Actors::ActorStatProvider;
using Gearkit::Actors::ProjectileLauncher;

namespace {

// Waits `seconds` of game time, re-read only when the wait begins.
engine::WaitSeconds Wait(float seconds) {
    // A negative, NaN or infinite time becomes 0, so a bad stat cannot stall a rhythm for good.
    return engine::WaitSeconds{std::isfinite(seconds) && seconds > 0 ? seconds : 0.0f};
}

// The flicker rhythm shared by the collider flicker and the machete: an
// initial delay once, then active and inactive in turn.
engine::Routine Flicker(BoonBehaviour& self, float delay, engine::PersistentEvent<>& active,
                        engine::PersistentEvent<>& inactive, engine::Collider2D* collider) {
    // The routine holds references to the component and its events, so it must not outlive them;
    // the callers stop it in OnDisable. The delay runs again on each enable, as that starts a new
    // routine.
    co_await Wait(delay);
    engine::Ref<engine::Collider2D> col(collider);
    for (;;) {
        // The collider is looked up again in each phase because it can be destroyed during a wait;
        // the events go on without it. It is switched before the event, so listeners find it in
        // its new state.
        if (collider)
            if (auto* c = col.Get()) c->SetEnabled(true);
        active.Invoke();
        co_await Wait(self.activeTime);
        if (collider)
            if (auto* c = col.Get()) c->SetEnabled(false);
        inactive.Invoke();
        co_await Wait(self.inactiveTime);
    }
}

// A vector too short to have a direction gives zero, which callers can test for. (0, 3, 4) gives
// (0, 0.6, 0.8).
glm::vec3 Normalized(glm::vec3 v) {
    float len = glm::length(v);
    return len > 1e-5f ? v / len : glm::vec3(0.0f);
}

}  // namespace

// ---- stats follower ------------------------------------------------------------------

void StatsFollower::Follow(Actor* owner, std::function<void()> onUpdate) {
    // Dropping the old subscription first means a second call never leaves two. With no owner or
    // no stat provider the follower stays idle.
    Stop();
    ActorStatProvider* provider = owner ? owner->StatProvider() : nullptr;
    if (!provider) return;
    provider_ = provider;
    sub_ = provider->ActorStatsUpdated.AddListener(std::move(onUpdate));
}

void StatsFollower::Stop() {
    if (ActorStatProvider* p = provider_.Get()) p->ActorStatsUpdated.RemoveListener(sub_);
    // Clearing both makes a repeated Stop harmless.
    provider_.Reset();
    sub_ = {};
}

// ---- rhythm base ----------------------------------------------------------------------

void BoonBehaviour::Start() {
    // The authored times are saved before the first EvaluateAll overwrites them. Each scaling
    // starts from these, so updates do not pile up: 2 seconds at 0.5 gives 1, and a later 0.75
    // gives 1.5, not 0.75.
    originalActiveTime = activeTime;
    originalInactiveTime = inactiveTime;
    engine::Ref<BoonBehaviour> self(this);
    stats_.Follow(Owner(), [self] {
        if (auto* b = self.Get()) b->EvaluateAll();
    });
    // The first scale is applied here, without waiting for a stats update.
    EvaluateAll();
}

void BoonBehaviour::OnDestroy() {
    stats_.Stop();
}

void BoonBehaviour::EvaluateAll() {
    // Without an owner's stats the multiplier stays as authored.
    float value = floatScale.Evaluate(Owner());
    if (!Owner() || !Owner()->StatProvider() || floatScale.Expression.empty())
        value = floatScale.Value;
    // Both times share one factor, so the ratio of on to off stays: 1 and 3 seconds at 0.5 become
    // 0.5 and 1.5.
    activeTime = originalActiveTime * value;
    inactiveTime = originalInactiveTime * value;
}

// ---- coconut --------------------------------------------------------------------------

void CoconutBehaviour::Awake() {
    collider2D = GetComponent<engine::Collider2D>();
}

// Each enable starts a new cycle from its growth phase. That phase sets the scale, the model and
// the hit box again, so it does not matter in which phase the last cycle was stopped.
void CoconutBehaviour::OnEnable() {
    cycle_ = StartRoutine(Cycle());
}

void CoconutBehaviour::OnDisable() {
    StopRoutine(cycle_);
}

engine::Routine CoconutBehaviour::Cycle() {
    for (;;) {
        if (engine::Object* m = model.Get()) {
            // The scale is set before the model is shown, so it does not appear at full size
            // first.
            m->GetTransform().SetLocalScale(glm::vec3(0.01f));
            m->SetActive(true);
            engine::Tween::ScaleTo(m->GetTransform(), 1.0f, 0.5f);
        }
        if (autoDisableHitbox)
            if (auto* c = collider2D.Get()) c->SetEnabled(true);
        activeEvent.Invoke();
        // With an active time of 2 the model grows for 0.5 seconds and stands full for 1.5.
        co_await Wait(activeTime);  // counted from the start of the growth
        // Looked up again, as the model can be destroyed during the wait.
        if (engine::Object* m = model.Get()) engine::Tween::ScaleTo(m->GetTransform(), 0.01f, 0.5f);
        // This matches the length of the shrink and is not scaled by stats. The hit box stays on
        // meanwhile, so active and inactive times of 2 and 1 make a cycle of 3.5 seconds, with the
        // hit box on for 2.5.
        co_await Wait(0.5f);
        inactiveEvent.Invoke();
        if (engine::Object* m = model.Get()) m->SetActive(false);
        if (autoDisableHitbox)
            if (auto* c = collider2D.Get()) c->SetEnabled(false);
        co_await Wait(inactiveTime);
    }
}

// ---- collider flicker and machete -------------------------------------------------

void ColliderFlickerBehaviour::Awake() {
    Collider2D = GetComponent<engine::Collider2D>();
}

void ColliderFlickerBehaviour::OnEnable() {
    engine::Collider2D* c = Collider2D.Get();
    // A flicker without a collider still keeps its rhythm and events.
    cycle_ = StartRoutine(Flicker(*this, delayTime, activeEvent, inactiveEvent, c));
}

void ColliderFlickerBehaviour::OnDisable() {
    StopRoutine(cycle_);
}

void MacheteBehaviour::OnEnable() {
    // The null collider makes Flicker raise the events alone.
    cycle_ = StartRoutine(Flicker(*this, delayTime, activeEvent, inactiveEvent, nullptr));
}

void MacheteBehaviour::OnDisable() {
    StopRoutine(cycle_);
}

// ---- fire tyres ------------------------------------------------------------------------

void FireTiresBehaviour::Update() {
    Actor* owner = Owner();
    LauncherAutoShoot* launcher = autoLauncher.Get();
    if (!owner || !launcher) return;
    glm::vec2 input = owner->MovementInput();
    // There is no dead zone: the smallest input counts as moving.
    if (glm::dot(input, input) > 0.0f) {
        // The launcher is switched on only in the first moving frame, so something else may turn
        // it off during the movement and it stays off. While the owner stands still it is switched
        // off every frame.
        if (!hasStarted) {
            hasStarted = true;
            launcher->SetEnabled(true);
        }
    } else {
        hasStarted = false;
        launcher->SetEnabled(false);
    }
}

// ---- transform randomiser ----------------------------------------------------------

void TransformRandomizer::Randomize() {
    // All values are local to the parent, and a part whose flag is off keeps its value. Position
    // draws each axis on its own, rotation replaces the whole orientation with a turn about z, and
    // scale uses one draw for all axes.
    engine::Transform& t = GetTransform();
    if (randomizePosition)
        t.SetLocalPosition({engine::Random::Range(positionMin.x, positionMax.x),
                            engine::Random::Range(positionMin.y, positionMax.y),
                            engine::Random::Range(positionMin.z, positionMax.z)});
    if (randomizeRotation)
        t.SetLocalRotation(glm::angleAxis(
            glm::radians(engine::Random::Range(rotationMin, rotationMax)), glm::vec3(0, 0, 1)));
    if (randomizeScale) t.SetLocalScale(glm::vec3(engine::Random::Range(scaleMin, scaleMax)));
}

// ---- air strike -------------------------------------------------------------------------

void AirStrikeBehaviour::Awake() {
    // Finds the randomizer above each launcher once, for use at every launch. A launcher without
    // one gets no entry, and its pivot is then left alone. The pointer serves only as a key for
    // the lookup.
    for (const auto& ref : launchers)
        if (ProjectileLauncher* l = ref.Get())
            if (auto* r = l->GetComponentInParent<TransformRandomizer>())
                launcherPivotRandomizers[l] = r;
}

void AirStrikeBehaviour::OnEnable() {
    engine::Ref<AirStrikeBehaviour> self(this);
    for (const auto& ref : launchers) {
        ProjectileLauncher* l = ref.Get();
        if (!l) continue;
        engine::Ref<ProjectileLauncher> weak(l);
        // The launcher is stored with its subscription, so OnDisable removes the listener from the
        // right one even if the launchers list has changed since.
        subscriptions.emplace_back(
            ref, l->OnPreLaunch.AddListener([self, weak](engine::Ref<Gearkit::Actors::Projectile>) {
                AirStrikeBehaviour* a = self.Get();
                ProjectileLauncher* lp = weak.Get();
                if (a && lp) a->OnLauncherPrelaunch(*lp);
            }));
    }
}

void AirStrikeBehaviour::OnDisable() {
    for (auto& [ref, sub] : subscriptions)
        if (ProjectileLauncher* l = ref.Get()) l->OnPreLaunch.RemoveListener(sub);
    // Without this the next enable would add to stale entries.
    subscriptions.clear();
}

void AirStrikeBehaviour::Start() {
    engine::Ref<AirStrikeBehaviour> self(this);
    stats_.Follow(Owner(), [self] {
        if (auto* a = self.Get()) a->OnActorStatsUpdated();
    });
    // Builds the first throttle; later ones come with stats updates.
    OnActorStatsUpdated();
}

void AirStrikeBehaviour::OnDestroy() {
    stats_.Stop();
    subjectDisposable.Dispose();
}

// The cooldown is handed over when the throttle is built, so changed stats need a new one. The old
// one is disposed first, which leaves a single throttle at a time.
void AirStrikeBehaviour::OnActorStatsUpdated() {
    cooldown.Evaluate(Owner());
    throttleCooldown = double(cooldown.Value);
    subjectDisposable.Dispose();
    engine::Ref<AirStrikeBehaviour> self(this);
    subjectDisposable = engine::Timers::ThrottleFirst(throttleCooldown, [self] {
                            AirStrikeBehaviour* a = self.Get();
                            ActorScanner2D* s = a ? a->scanner.Get() : nullptr;
                            // Without an enemy in the scanner nothing is launched. The action
                            // returns nothing, so the throttle cannot tell this from a real
                            // strike.
                            if (!s || !s->FirstObject()) return;
                            // A snapshot: a burst can change the list.
                            auto list = a->launchers;
                            for (const auto& ref : list)
                                if (ProjectileLauncher* l = ref.Get()) l->LaunchProjectiles();
                        }).AddTo(*this);
}

void AirStrikeBehaviour::Update() {
    // Tried every frame; the throttle decides which tries run the strike.
    subjectDisposable();
}

// Runs for each launcher on its own, so launchers of one strike can pick different enemies.
// Without a target transform the launcher keeps its rotation and no warning appears.
void AirStrikeBehaviour::OnLauncherPrelaunch(ProjectileLauncher& launcher) {
    TransformRandomizer* aim = target.Get();
    ActorScanner2D* s = scanner.Get();
    if (!aim) return;
    if (useRandomPosRot) {
        // The target may still stand on the last strike's enemy, and Randomize moves it only if
        // its position flag is on; the reset brings it back to its parent's origin in either case.
        aim->GetTransform().SetLocalPosition(glm::vec3(0.0f));
        aim->Randomize();
    }
    std::vector<Actor2D*> candidates = s ? s->NearObjects() : std::vector<Actor2D*>{};
    if (!candidates.empty()) {
        // The upper bound is exclusive: three candidates give an index from 0 to 2. The enemy's
        // position replaces the random one, while a random rotation or scale stays.
        Actor2D* pick = candidates[size_t(engine::Random::Range(0, int(candidates.size())))];
        aim->GetTransform().SetPosition(pick->GetTransform().Position());
    }
    // Read after both moves, so the warning and the launcher use the same spot.
    glm::vec3 at = aim->GetTransform().Position();
    if (telegraphTemplate) engine::Instantiate(*telegraphTemplate, at, glm::quat(1, 0, 0, 0));
    // The pivot sits above the launcher and can move it, so it has to be shuffled before the
    // direction is measured.
    if (useRandomPosRot) {
        auto it = launcherPivotRandomizers.find(&launcher);
        if (it != launcherPivotRandomizers.end())
            if (TransformRandomizer* r = it->second.Get()) r->Randomize();
    }
    glm::vec3 dir = Normalized(at - launcher.GetTransform().Position());
    // A launcher already at the spot keeps its rotation. Otherwise its z axis stays on the world's
    // z and its up axis turns to the target.
    if (dir != glm::vec3(0.0f))
        launcher.GetTransform().SetRotation(
            engine::Quaternion::LookRotation(glm::vec3(0, 0, 1), dir));
}

// ---- one-shot effects ------------------------------------------------------------------

void ParticleLifetime::Start() {
    // Gives the object its first size before any Update has run.
    GetTransform().SetLocalScale(glm::vec3(startScale));
}

void ParticleLifetime::Update() {
    age_ += engine::Time::DeltaTime();
    // A lifetime of 0 or less ends the effect at its first Update. With a lifetime of 2 and an age
    // of 0.5, t is 0.25, and a scale from 1 to 3 stands at 1.5.
    float t = lifetime > 0.0f ? std::min(1.0f, age_ / lifetime) : 1.0f;
    GetTransform().SetLocalScale(glm::vec3(startScale + (endScale - startScale) * t));
    // The clamp makes t reach exactly 1, so the end scale is set before the object goes.
    if (t >= 1.0f) engine::Destroy(GetObject());
}

// ---- registration ------------------------------------------------------------------

void RegisterWeaponTypes(rt::TypeRegistry&) {
    constexpr const char* kModule = "Game";
    // The saved original times are left out, as Start fills them from the two registered ones.
    engine::RegisterComponent<BoonBehaviour>("BoonBehaviour", kModule)
        .Base<Gearkit::Actors::OwnableBehaviour>()
        .Abstract()
        .Field("activeTime", &BoonBehaviour::activeTime)
        .Field("inactiveTime", &BoonBehaviour::inactiveTime)
        .Field("floatScale", &BoonBehaviour::floatScale);
    // The collider is not registered here, nor for the collider flicker, because Awake takes it
    // from the same object.
    engine::RegisterComponent<CoconutBehaviour>("CoconutBehaviour", kModule)
        .Base<BoonBehaviour>()
        .Field("model", &CoconutBehaviour::model)
        .Field("autoDisableHitbox", &CoconutBehaviour::autoDisableHitbox)
        .Field("activeEvent", &CoconutBehaviour::activeEvent)
        .Field("inactiveEvent", &CoconutBehaviour::inactiveEvent);
    engine::RegisterComponent<ColliderFlickerBehaviour>("ColliderFlickerBehaviour", kModule)
        .Base<BoonBehaviour>()
        .Field("delayTime", &ColliderFlickerBehaviour::delayTime)
        .Field("activeEvent", &ColliderFlickerBehaviour::activeEvent)
        .Field("inactiveEvent", &ColliderFlickerBehaviour::inactiveEvent);
    engine::RegisterComponent<MacheteBehaviour>("MacheteBehaviour", kModule)
        .Base<BoonBehaviour>()
        .Field("delayTime", &MacheteBehaviour::delayTime)
        .Field("activeEvent", &MacheteBehaviour::activeEvent)
        .Field("inactiveEvent", &MacheteBehaviour::inactiveEvent)
        .Field("Collider2D", &MacheteBehaviour::Collider2D);
    engine::RegisterComponent<FireTiresBehaviour>("FireTiresBehaviour", kModule)
        .Base<BoonBehaviour>()
        .Field("autoLauncher", &FireTiresBehaviour::autoLauncher);
    engine::RegisterComponent<TransformRandomizer>("TransformRandomizer", kModule)
        .Base<engine::Behaviour>()
        .Field("positionMin", &TransformRandomizer::positionMin)
        .Field("positionMax", &TransformRandomizer::positionMax)
        .Field("rotationMin", &TransformRandomizer::rotationMin)
        .Field("rotationMax", &TransformRandomizer::rotationMax)
        .Field("scaleMin", &TransformRandomizer::scaleMin)
        .Field("scaleMax", &TransformRandomizer::scaleMax)
        .Field("randomizePosition", &TransformRandomizer::randomizePosition)
        .Field("randomizeRotation", &TransformRandomizer::randomizeRotation)
        .Field("randomizeScale", &TransformRandomizer::randomizeScale)
        .Method("Randomize", &TransformRandomizer::Randomize);
    // Only the authored settings are registered; the pivot map, the subscriptions and the throttle
    // are built at run time.
    engine::RegisterComponent<AirStrikeBehaviour>("AirStrikeBehaviour", kModule)
        .Base<Gearkit::Actors::OwnableBehaviour>()
        .Field("telegraphTemplate", &AirStrikeBehaviour::telegraphTemplate)
        .Field("launchers", &AirStrikeBehaviour::launchers)
        .Field("target", &AirStrikeBehaviour::target)
        .Field("scanner", &AirStrikeBehaviour::scanner)
        .Field("useRandomPosRot", &AirStrikeBehaviour::useRandomPosRot)
        .Field("cooldown", &AirStrikeBehaviour::cooldown);
    engine::RegisterComponent<ParticleLifetime>("ParticleLifetime", kModule)
        .Base<engine::Behaviour>()
        .Field("lifetime", &ParticleLifetime::lifetime)
        .Field("startScale", &ParticleLifetime::startScale)
        .Field("endScale", &ParticleLifetime::endScale);
}
