#pragma once
// Weapons that aim and fire by themselves: a 2D scanner lists the living
// actors inside its trigger, the auto-shooter fires at the first of them
// inside its cone through a cooldown throttle, 2D launchers push projectiles
// out along the launch point's up axis, and 2D projectiles fly on the plane.

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Object.h"
#include "engine/core/Time.h"
#include "engine/core/Timers.h"
#include "engine/core/World.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/ContactReceiver2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/physics3d/Physics.h"
#include "engine/physics3d/Rigidbody.h"
#include "runtime/core/TypeRegistry.h"
#include "toolkit/Actors/Actor.h"
#include "toolkit/Actors/HitBox.h"
#include "toolkit/Actors/Ownable.h"
#include "toolkit/Actors/StatScale.h"
#include "toolkit/Scanners/Scanner.h"
#include "toolkit/Utilities/GearUtilities.h"
#include "toolkit/Weapons/Projectile.h"
#include "toolkit/Weapons/ProjectileLauncher.h"

class Actor2D;

namespace Gearkit::Actors {

// The toolkit scanner on 2D contacts. It also drops a candidate that stopped
// being a valid target (the dead, for an actor scanner) at each refresh.
template <class T>
class Scanner2D : public Scanner<T>, public engine::ContactReceiver2D {
public:
    void OnTriggerEnter2D(engine::Collider2D& other) override { this->ColliderEntered(other); }
    void OnTriggerExit2D(engine::Collider2D& other) override { this->ColliderExited(other); }

protected:
    bool IsTrackedObjectGone(T& target, bool colliderAlive) override {
        return !colliderAlive || !this->IsTargetValid(&target);
    }
};

}  // namespace Gearkit::Actors

class ActorScanner2D : public Gearkit::Actors::Scanner2D<Actor2D> {
public:
    bool IsTargetValid(Actor2D* actor) override;
    bool SelfCheck(Actor2D* actor) override;

    bool aliveOnly = true;
};

class ProjectileLauncher2D : public Gearkit::Actors::ProjectileLauncher {
public:
    void ImpulseProjectile(Gearkit::Actors::Projectile* projectile) override;
};

class LauncherAutoShoot : public engine::Behaviour {
public:
    void Start() override;
    void OnEnable() override;
    void OnDestroy() override;
    void Update() override;

    // Fires at once, past the throttle.
    void OnLaunchEvent();
    void OnActorStatsUpdated();
    bool HasValidTarget(glm::vec3& p) const;
    void UpdateRotation(glm::vec3 p);
    void RandomizeAimingOffset();
    double ThrottleCooldown() const { return throttleCooldown; }

    engine::Ref<ActorScanner2D> scanner;
    engine::Ref<ProjectileLauncher2D> launcher;
    Gearkit::Actors::FloatStatScale cooldown;
    bool ownerDetectionAngle = false;
    float detectionAngle = 360.0f;
    bool updateRotation = false;
    float aimingRandomOffset = 0.0f;
    bool alwaysShoot = false;

    engine::Throttled disposable;
    double throttleCooldown = 0.0;
    bool hasScanner = false;
    float randomOffsetX = 0.0f;
    float randomOffsetY = 0.0f;

private:
    engine::Ref<engine::Component> statsSource_;
    rt::Subscription statsSub_;
    rt::Subscription preLaunchSub_;
};

class Projectile2D : public Gearkit::Actors::Projectile, public engine::ContactReceiver2D {
public:
    void FixedUpdate() override;
    void UpdateTrajectory() override;
    void OnTriggerEnter2D(engine::Collider2D& other) override;
    void OnCollisionEnter2D(engine::Collision2D& collision) override;
    void Contact(engine::Collider2D& other);

    engine::Ref<engine::Collider2D> collider2D;
};

namespace Gearkit::Actors {
class HomingProjectile2D : public ::Projectile2D {
public:
    void UpdateTrajectory() override;
    void Update() override;

    float destroyTargetDistance = 1.5f;
    engine::Ref<engine::Object> projectileTrail;
    float projectileTrailDestroyDelay = 2.0f;
};
}  // namespace Gearkit::Actors

class ProjectileTrailDetacher : public engine::Behaviour {
public:
    void Start() override;

    engine::Ref<engine::Object> projectileTrail;
    float projectileTrailDestroyDelay = 2.0f;
};

void RegisterTargetingTypes(rt::TypeRegistry& reg);
