#pragma once
// The weapon objects that active boons spawn beside the player. Each decides
// only when its damage is on and where it aims; the hit boxes, scanners and
// launchers on the same object do the rest. Rhythms are an active and an
// inactive time, both scaled by a stat of the owner.

#include <functional>
#include <map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/assets/DataAsset.h"
#include "engine/assets/PersistentEvent.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Timers.h"
#include "runtime/core/Event.h"
#include "toolkit/Actors/Ownable.h"
#include "toolkit/Actors/StatScale.h"

namespace engine {
class Collider2D;
}
namespace Gearkit::Actors {
class ActorStatProvider;
class ProjectileLauncher;
}  // namespace Gearkit::Actors
class ActorScanner2D;
class LauncherAutoShoot;

// Follows the owner's stat updates until it is destroyed or the owner changes.
class StatsFollower {
public:
    void Follow(Gearkit::Actors::Actor* owner, std::function<void()> onUpdate);
    void Stop();

private:
    engine::Ref<Gearkit::Actors::ActorStatProvider> provider_;
    rt::Subscription sub_;
};

class BoonBehaviour : public Gearkit::Actors::OwnableBehaviour {
public:
    void Start() override;
    void OnDestroy() override;
    virtual void EvaluateAll();

    float activeTime = 1.0f;
    float inactiveTime = 1.0f;
    Gearkit::Actors::FloatStatScale floatScale;
    float originalActiveTime = 0.0f;
    float originalInactiveTime = 0.0f;

protected:
    StatsFollower stats_;
};

// Grows its model in, keeps it, shrinks it out and rests.
class CoconutBehaviour : public BoonBehaviour {
public:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    engine::Ref<engine::Object> model;
    bool autoDisableHitbox = true;
    engine::PersistentEvent<> activeEvent;
    engine::PersistentEvent<> inactiveEvent;
    engine::Ref<engine::Collider2D> collider2D;

private:
    engine::Routine Cycle();
    engine::RoutineHandle cycle_;
};

// Switches its own collider on and off.
class ColliderFlickerBehaviour : public BoonBehaviour {
public:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    float delayTime = 0.0f;
    engine::PersistentEvent<> activeEvent;
    engine::PersistentEvent<> inactiveEvent;
    engine::Ref<engine::Collider2D> Collider2D;

private:
    engine::RoutineHandle cycle_;
};

// The same rhythm, raising only its events (what they switch is data).
class MacheteBehaviour : public BoonBehaviour {
public:
    void OnEnable() override;
    void OnDisable() override;

    float delayTime = 0.0f;
    engine::PersistentEvent<> activeEvent;
    engine::PersistentEvent<> inactiveEvent;
    engine::Ref<engine::Collider2D> Collider2D;  // kept for the data; not used

private:
    engine::RoutineHandle cycle_;
};

// Fires only while the owner moves.
class FireTiresBehaviour : public BoonBehaviour {
public:
    void Update() override;

    engine::Ref<LauncherAutoShoot> autoLauncher;
    bool hasStarted = false;
};

// Moves, turns and scales its object at random within editor-set ranges.
class TransformRandomizer : public engine::Behaviour {
public:
    void Randomize();

    glm::vec3 positionMin{0.0f}, positionMax{0.0f};
    float rotationMin = 0.0f, rotationMax = 0.0f;  // degrees about z
    float scaleMin = 1.0f, scaleMax = 1.0f;
    bool randomizePosition = true;
    bool randomizeRotation = false;
    bool randomizeScale = false;
};

// Calls strikes on scanned enemies, one window of `cooldown` apart.
class AirStrikeBehaviour : public Gearkit::Actors::OwnableBehaviour {
public:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void OnDestroy() override;
    void Update() override;

    void OnActorStatsUpdated();
    void OnLauncherPrelaunch(Gearkit::Actors::ProjectileLauncher& launcher);
    double ThrottleCooldown() const { return throttleCooldown; }

    engine::Template* telegraphTemplate = nullptr;
    std::vector<engine::Ref<Gearkit::Actors::ProjectileLauncher>> launchers;
    engine::Ref<TransformRandomizer> target;
    engine::Ref<ActorScanner2D> scanner;
    bool useRandomPosRot = false;
    Gearkit::Actors::FloatStatScale cooldown;

    std::map<const Gearkit::Actors::ProjectileLauncher*, engine::Ref<TransformRandomizer>>
        launcherPivotRandomizers;
    std::vector<std::pair<engine::Ref<Gearkit::Actors::ProjectileLauncher>, rt::Subscription>>
        subscriptions;
    engine::Throttled subjectDisposable;
    double throttleCooldown = 0.0;

private:
    StatsFollower stats_;
};

// A one-shot effect (a warning mark, a blast): fades in or out over its
// lifetime and then removes its object, as a particle system does once it
// has played.
class ParticleLifetime : public engine::Behaviour {
public:
    void Start() override;
    void Update() override;

    float lifetime = 1.0f;
    float startScale = 1.0f;
    float endScale = 1.0f;

private:
    float age_ = 0.0f;
};

void RegisterWeaponTypes(rt::TypeRegistry& reg);
