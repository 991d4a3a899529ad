/*
 * Drives a projectile from launch to end and spreads its owner to its parts. The launcher calls
 * Init after the spawn and the impulse, which starts the time to live. Each fixed step then pushes
 * the body and caps its speed, until time or a contact on a chosen layer destroys the object.
 * OnDestroy announces the end and may spawn something in its place.
 */
#include "toolkit/Weapons/Projectile.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/physics3d/Collision.h"
#include "engine/physics3d/Rigidbody.h"
#include "toolkit/Actors/HitBox.h"
#include "toolkit/RegisterTypes.h"
#include "toolkit/Weapons/ProjectileLauncher.h"

namespace Gearkit::Actors {

void Projectile::Init(ProjectileLauncher* launcher) {
    SetLauncher(launcher);
    // Scheduled once, so changing timeToLive after Init has no effect on this projectile.
    if (timeToLive > 0.0f) engine::Destroy(GetObject(), timeToLive);
}

ProjectileLauncher* Projectile::Launcher() const {
    return launcher_.Get();
}
void Projectile::SetLauncher(ProjectileLauncher* l) {
    launcher_ = l;
}

void Projectile::OnOwnerChanged(Actor* newOwner) {
    OwnableDistributor* d = distributor.Get();
    if (!d) return;
    Actor* owner = Owner();
    // The distributor's owner is set and announced by hand before it distributes, so the parts
    // receive the new owner.
    d->_owner = owner;
    d->OnOwnerChanged(owner);
    auto& list = d->ownables;
    // The projectile takes itself off the list, since distributing to it could lead back into this
    // method.
    auto it = std::find(list.begin(), list.end(), engine::Ref<OwnableBehaviour>(this));
    if (it != list.end()) list.erase(it);
    d->DistributeOwnership();
}

void Projectile::FixedUpdate() {
    UpdateTrajectory();
    engine::Rigidbody* body = rb.Get();
    if (!body) return;
    glm::vec3 v = body->Velocity();
    float squared = glm::dot(v, v);
    // Comparing squares saves the root for slow bodies, and a resting body is never divided by
    // zero. With maxSpeed 10, (12, 0, 16) has the square 400, above 100, and becomes (6, 0, 8).
    if (squared > maxSpeed * maxSpeed) body->SetVelocity(v / std::sqrt(squared) * maxSpeed);
}

void Projectile::UpdateTrajectory() {
    engine::Rigidbody* body = rb.Get();
    if (!body) return;
    // The force scales with the fixed step: forwardAccel 5 at a step of 0.02 s gives 5 × 0.02 ×
    // 100 = 10.
    body->AddForce(GetTransform().Forward() *
                   (forwardAccel * engine::Time::FixedDeltaTime() * 100.0f));
}

void Projectile::OnCollisionEnter(engine::Collision& collision) {
    engine::Object* other = collision.GameObject();
    if (!other) return;
    // One bit per layer: a mask of 10 (binary 1010) matches layers 1 and 3. The unsigned types
    // keep the shift well defined for layer 31.
    if ((uint32_t(destroyAgainstLayers) & (1u << other->Layer())) != 0)
        engine::Destroy(GetObject());
}

void Projectile::OnDestroy() {
    // Raised before the checks below, so listeners hear of the end even when nothing is left
    // behind.
    Destroyed.Invoke();
    OwnableBehaviour* leftover = spawnOnDestroy.Get();
    if (!leftover) return;
    // A scene being unloaded takes its projectiles with it; what they would
    // leave behind would land in whatever scene stays.
    engine::Scene* scene = GetObject().GetScene();
    if (!scene || !scene->IsLoaded()) return;
    // The leftover takes the position but not the rotation: the quaternion is the identity, w
    // first.
    SpawnWithOwnership(*leftover, GetTransform().Position(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
}

}  // namespace Gearkit::Actors

namespace Gearkit {

void RegisterProjectile(rt::TypeRegistry& reg) {
    using namespace Actors;
    constexpr const char* kModule = "Gearkit";
    engine::RegisterComponent<Projectile>("Gearkit.Actors.Projectile", kModule)
        .Base<OwnableBehaviour>()
        .Field("hitBox", &Projectile::hitBox)
        .Field("rb", &Projectile::rb)
        .Field("distributor", &Projectile::distributor)
        .Field("timeToLive", &Projectile::timeToLive)
        .Field("destroyAgainstLayers", &Projectile::destroyAgainstLayers)
        .Field("forwardAccel", &Projectile::forwardAccel)
        .Field("maxSpeed", &Projectile::maxSpeed)
        .Field("spawnOnDestroy", &Projectile::spawnOnDestroy)
        .Field("Destroyed", &Projectile::Destroyed);
}

}  // namespace Gearkit
