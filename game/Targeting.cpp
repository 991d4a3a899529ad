/*
 * Runs self-firing 2D weapons from the choice of target to the end of the projectile. On each
 * update LauncherAutoShoot tests the scanner's first object against its cone, turns toward it and
 * calls a throttle that lets the launcher fire once per period. The launcher's pre-launch event
 * draws new aiming noise, and a change of the owner's stats rebuilds the throttle. Projectiles are
 * then driven by force in FixedUpdate through the virtual UpdateTrajectory, which the homing kind
 * replaces.
 */
#include "game/Targeting.h"

#include <cmath>

#include "engine/core/Math.h"
#include "engine/core/Random.h"
#include "engine/core/Registration.h"
#include "engine/physics2d/Collision2D.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "game/Actor2D.h"
#include "toolkit/Actors/ActorStatProvider.h"
#include "toolkit/Actors/Damageable.h"
#include "toolkit/Actors/HitBox.h"

using Gearkit::Actors::Actor;

namespace {
// A vector no longer than 1e-5 becomes zero instead of being divided, so a target at the shooter's
// own position gives no direction rather than NaN.
glm::vec3 Normalized(glm::vec3 v) {
    float len = glm::length(v);
    return len > 1e-5f ? v / len : glm::vec3(0.0f);
}
}  // namespace

// ---- scanner -----------------------------------------------------------------------

bool ActorScanner2D::IsTargetValid(Actor2D* actor) {
    if (!Scanner2D::IsTargetValid(actor)) return false;
    // With aliveOnly off, an actor without a Damageable still passes; with it on, such an actor is
    // rejected like a dead one.
    if (!aliveOnly) return true;
    auto* d = actor->Damageable();
    return d && d->IsAlive();
}

bool ActorScanner2D::SelfCheck(Actor2D* actor) {
    // Compares addresses as Actor pointers; a null actor is never taken for the owner, even when
    // there is no owner.
    return actor && static_cast<Actor*>(actor) == Owner();
}

// ---- launcher --------------------------------------------------------------------------

void ProjectileLauncher2D::ImpulseProjectile(Gearkit::Actors::Projectile* projectile) {
    if (!projectile) return;
    engine::Rigidbody2D* body = projectile->RigidBody2D().Get();
    engine::Transform* point = launchPos.Get();
    if (!body || !point) return;
    // Dropping z keeps the push in the plane, so a launch point tilted out of the plane gives a
    // weaker impulse.
    glm::vec3 up = point->Up();
    body->AddForce(glm::vec2(up.x, up.y) * launchImpulseFSS.Value, engine::ForceMode2D::Impulse);
}

// ---- auto-shooter -------------------------------------------------------------------

void LauncherAutoShoot::Start() {
    // Read once here. If the scanner is destroyed later this stays true, and HasValidTarget then
    // reports no target instead of allowing free fire.
    hasScanner = bool(scanner);
    ProjectileLauncher2D* l = launcher.Get();
    engine::Ref<LauncherAutoShoot> self(this);
    if (l) {
        if (Actor* owner = l->Owner())
            if (auto* provider = owner->StatProvider()) {
                // Kept so that OnDestroy unsubscribes from this same provider even if the launcher
                // has another owner by then.
                statsSource_ = provider;
                statsSub_ = provider->ActorStatsUpdated.AddListener([self] {
                    if (auto* a = self.Get()) a->OnActorStatsUpdated();
                });
            }
        // The noise changes per launch, not per frame, so the aim holds still between shots; the
        // next UpdateRotation picks up the new values.
        preLaunchSub_ =
            l->OnPreLaunch.AddListener([self](engine::Ref<Gearkit::Actors::Projectile>) {
                if (auto* a = self.Get()) a->RandomizeAimingOffset();
            });
    }
    OnActorStatsUpdated();
}

void LauncherAutoShoot::OnEnable() {
    OnActorStatsUpdated();
}

void LauncherAutoShoot::OnDestroy() {
    // The source is stored as a plain Component, hence the cast. It gives null when the provider
    // is already gone, and there is nothing left to unsubscribe from.
    if (auto* p = dynamic_cast<Gearkit::Actors::ActorStatProvider*>(statsSource_.Get()))
        p->ActorStatsUpdated.RemoveListener(statsSub_);
    if (auto* l = launcher.Get()) l->OnPreLaunch.RemoveListener(preLaunchSub_);
    disposable.Dispose();
}

// Rebuilds the throttle from the current stats. The old one is dropped together with any wait
// still running in it, so the first call afterwards can fire at once.
void LauncherAutoShoot::OnActorStatsUpdated() {
    ProjectileLauncher2D* l = launcher.Get();
    if (!l) return;
    cooldown.Evaluate(l->Owner());
    // The period covers the burst as well as the pause, so automatic fire does not start a new
    // launch inside a burst: a cooldown of 1.0 with a burst period of 0.1 and an amount of 3 gives
    // 1.3. Evaluate has to run before Value is read.
    throttleCooldown = double(cooldown.Value) + double(l->BurstPeriod()) * double(l->BurstAmount());
    disposable.Dispose();
    engine::Ref<ProjectileLauncher2D> weak(l);
    disposable = engine::Timers::ThrottleFirst(throttleCooldown, [weak] {
                     if (auto* lp = weak.Get()) lp->LaunchProjectiles();
                 }).AddTo(*this);
}

void LauncherAutoShoot::OnLaunchEvent() {
    if (auto* l = launcher.Get()) l->LaunchProjectiles();
}

// Sets p on every path: the target's position when one is accepted, otherwise zero. Without a
// scanner the answer is true and p stays zero.
bool LauncherAutoShoot::HasValidTarget(glm::vec3& p) const {
    p = glm::vec3(0.0f);
    if (!hasScanner) return true;
    ActorScanner2D* s = scanner.Get();
    // Just the first object is tested; when it lies outside the cone, later ones are not tried.
    Actor2D* first = s ? s->FirstObject() : nullptr;
    if (!first) return false;
    glm::vec3 q = first->GetTransform().Position();
    glm::vec3 d = q - GetTransform().Position();
    glm::vec3 u = GetTransform().Up();
    if (ownerDetectionAngle)
        if (ProjectileLauncher2D* l = launcher.Get())
            if (Actor* o = l->Owner()) u = o->GetTransform().Up();
    float m = std::sqrt(glm::dot(d, d) * glm::dot(u, u));
    float angle = 0.0f;
    // A target at the shooter's position leaves the angle at 0 and so counts as straight ahead.
    // The clamp is needed because rounding can push the cosine past 1, where acos gives NaN and
    // the comparison below would lose a target dead ahead.
    if (m >= 1e-15f)
        angle = std::acos(engine::Mathf::Clamp(glm::dot(d, u) / m, -1.0f, 1.0f)) *
                engine::Mathf::Rad2Deg;
    // The angle runs from 0 to 180 and is measured from the up axis, so detectionAngle is half the
    // cone's width: 45 accepts a cone 90 degrees wide, and the default 360 accepts every
    // direction.
    if (angle <= detectionAngle) {
        p = q;
        return true;
    }
    return false;
}

void LauncherAutoShoot::UpdateRotation(glm::vec3 p) {
    if (!updateRotation) return;
    glm::vec3 dir = Normalized(p - GetTransform().Position());
    // The noise is added to a unit vector, so its effect does not depend on range: 0.1 at right
    // angles to the direction turns the aim by about 5.7 degrees.
    glm::vec3 up(dir.x + randomOffsetX, dir.y + randomOffsetY, 0.0f);
    // Direction and noise can cancel out; the old rotation is then kept, since a zero up vector
    // defines none.
    if (glm::length(up) < 1e-6f) return;
    // Forward stays on +z, so the object turns within the plane and its up axis, not its forward
    // axis, points at the target.
    GetTransform().SetRotation(engine::Quaternion::LookRotation(glm::vec3(0, 0, 1), up));
}

void LauncherAutoShoot::RandomizeAimingOffset() {
    randomOffsetX = engine::Random::Range(-aimingRandomOffset, aimingRandomOffset);
    randomOffsetY = engine::Random::Range(-aimingRandomOffset, aimingRandomOffset);
}

void LauncherAutoShoot::Update() {
    glm::vec3 p;
    if (HasValidTarget(p)) {
        // Turning comes before the throttle call, so a launch made by that call already uses the
        // new aim.
        UpdateRotation(p);
        disposable();
    } else if (alwaysShoot) {
        // Firing without a target leaves the last rotation as it is.
        disposable();
    }
}

// ---- projectiles ------------------------------------------------------------------

void Projectile2D::FixedUpdate() {
    UpdateTrajectory();
    engine::Rigidbody2D* body = rb2d.Get();
    if (!body) return;
    glm::vec2 v = body->Velocity();
    // Squares are compared to spare a root on slow projectiles. Only the length is cut: a velocity
    // of (6, 8) with maxSpeed 5 becomes (3, 4).
    if (glm::dot(v, v) > maxSpeed * maxSpeed) {
        float len = glm::length(v);
        body->SetVelocity(len > 0.0f ? v * (maxSpeed / len) : glm::vec2(0.0f));
    }
}

void Projectile2D::UpdateTrajectory() {
    engine::Rigidbody2D* body = rb2d.Get();
    if (!body || forwardAccel == 0.0f) return;
    glm::vec3 up = GetTransform().Up();
    // The force depends on the fixed step: at 0.02 s the factor is 2, so a forwardAccel of 10
    // pushes with 20. HomingProjectile2D uses the same scale.
    body->AddForce(glm::vec2(up.x, up.y) *
                   (forwardAccel * engine::Time::FixedDeltaTime() * 100.0f));
}

void Projectile2D::Contact(engine::Collider2D& other) {
    // One projectile can touch several colliders before it is removed; contacts after the first
    // fatal one are dropped here.
    if (IsDestroyed()) return;
    int layer = other.GetObject().Layer();
    // The mask holds one bit per layer, so layer 3 is tested with the value 8.
    if (destroyAgainstLayers & (1 << layer)) {
        engine::Destroy(GetObject());
    } else if (engine::Collider2D* own = collider2D.Get()) {
        // For a layer outside the mask the pair is ignored from now on, so the projectile passes
        // through instead of bouncing off or getting stuck.
        engine::Physics2D::IgnoreCollision(*own, other, true);
    }
}

void Projectile2D::OnTriggerEnter2D(engine::Collider2D& other) {
    Contact(other);
}

void Projectile2D::OnCollisionEnter2D(engine::Collision2D& c) {
    if (c.Collider()) Contact(*c.Collider());
}

namespace Gearkit::Actors {

void HomingProjectile2D::UpdateTrajectory() {
    // The aim point follows the target while its transform exists. Once that is null the last
    // point stays, and the projectile flies on to where the target was.
    if (engine::Transform* t = TransformTarget()) SetTarget(t->Position());
    engine::Rigidbody2D* body = rb2d.Get();
    if (!body) return;
    glm::vec3 dir = Normalized(Target() - GetTransform().Position());
    body->AddForce(glm::vec2(dir.x, dir.y) *
                   (forwardAccel * engine::Time::FixedDeltaTime() * 100.0f));
}

void HomingProjectile2D::Update() {
    glm::vec3 d = Target() - GetTransform().Position();
    // Compared as squares: the default distance of 1.5 means a squared distance below 2.25 ends
    // the flight.
    if (glm::dot(d, d) >= destroyTargetDistance * destroyTargetDistance) return;
    if (engine::Object* trail = projectileTrail.Get()) {
        // The trail must leave its parent before the projectile is destroyed, or it would vanish
        // with it. It then lives on by itself for the delay.
        trail->GetTransform().SetParent(nullptr, true);
        engine::Destroy(*trail, projectileTrailDestroyDelay);
    }
    engine::Destroy(GetObject());
}

}  // namespace Gearkit::Actors

// The delay is used twice: with 2 seconds the trail is detached at 2 and destroyed at 4. The
// callback works on copies of the reference and the delay, and the timer is tied to this
// component.
void ProjectileTrailDetacher::Start() {
    engine::Ref<ProjectileTrailDetacher> self(this);
    engine::Ref<engine::Object> trail = projectileTrail;
    float delay = projectileTrailDestroyDelay;
    engine::Timers::Delay(projectileTrailDestroyDelay, [trail, delay] {
        if (engine::Object* t = trail.Get()) {
            t->GetTransform().SetParent(nullptr, true);
            engine::Destroy(*t, delay);
        }
    }).AddTo(*this);
}

// ---- registration ------------------------------------------------------------------

void RegisterTargetingTypes(rt::TypeRegistry& reg) {
    constexpr const char* kModule = "Game";
    using Gearkit::Actors::HomingProjectile2D;
    // The strings are the registered names and need not match the members: lineOfSightBlockers is
    // bound to lineOfSightLayers.
    engine::RegisterComponent<ActorScanner2D>("ActorScanner2D", kModule)
        .Base<Gearkit::Actors::OwnableBehaviour>()
        .Field("maxCount", &ActorScanner2D::maxCount)
        .Field("updatePeriod", &ActorScanner2D::updatePeriod)
        .Field("sortByDistance", &ActorScanner2D::sortByDistance)
        .Field("lineOfSightOrigin", &ActorScanner2D::lineOfSightOrigin)
        .Field("lineOfSightBlockers", &ActorScanner2D::lineOfSightLayers)
        .Field("aliveOnly", &ActorScanner2D::aliveOnly);
    engine::RegisterComponent<ProjectileLauncher2D>("ProjectileLauncher2D", kModule)
        .Base<Gearkit::Actors::ProjectileLauncher>();
    engine::RegisterComponent<LauncherAutoShoot>("LauncherAutoShoot", kModule)
        .Base<engine::Behaviour>()
        .Field("scanner", &LauncherAutoShoot::scanner)
        .Field("launcher", &LauncherAutoShoot::launcher)
        .Field("cooldown", &LauncherAutoShoot::cooldown)
        .Field("ownerDetectionAngle", &LauncherAutoShoot::ownerDetectionAngle)
        .Field("detectionAngle", &LauncherAutoShoot::detectionAngle)
        .Field("updateRotation", &LauncherAutoShoot::updateRotation)
        .Field("aimingRandomOffset", &LauncherAutoShoot::aimingRandomOffset)
        .Field("alwaysShoot", &LauncherAutoShoot::alwaysShoot)
        .Method("OnLaunchEvent", &LauncherAutoShoot::OnLaunchEvent);
    engine::RegisterComponent<Projectile2D>("Projectile2D", kModule)
        .Base<Gearkit::Actors::Projectile>()
        .Field("rb2d", &Projectile2D::rb2d)
        .Field("collider2D", &Projectile2D::collider2D);
    engine::RegisterComponent<HomingProjectile2D>("Gearkit.Actors.HomingProjectile2D", kModule)
        .Base<Projectile2D>()
        .Field("destroyTargetDistance", &HomingProjectile2D::destroyTargetDistance)
        .Field("projectileTrail", &HomingProjectile2D::projectileTrail)
        .Field("projectileTrailDestroyDelay", &HomingProjectile2D::projectileTrailDestroyDelay);
    engine::RegisterComponent<ProjectileTrailDetacher>("ProjectileTrailDetacher", kModule)
        .Base<engine::Behaviour>()
        .Field("projectileTrail", &ProjectileTrailDetacher::projectileTrail)
        .Field("projectileTrailDestroyDelay",
               &ProjectileTrailDetacher::projectileTrailDestroyDelay);
}
