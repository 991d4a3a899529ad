#pragma once
// What a launcher fires: lives for a set time, accelerates along its forward
// axis under a speed cap, dies on contact with chosen layers, can leave
// something behind when it dies, and hands its owner to its parts.

#include <cstdint>

#include <glm/glm.hpp>

#include "engine/assets/PersistentEvent.h"
#include "engine/core/Ref.h"
#include "engine/physics3d/ContactReceiver.h"
#include "engine/physics3d/Rigidbody.h"
// Actor first: the hit box's header reads owners inline.
#include "toolkit/Actors/Actor.h"
#include "toolkit/Actors/HitBox.h"
#include "toolkit/Actors/Ownable.h"

namespace engine {
class Rigidbody2D;
class Collision;
}  // namespace engine

namespace Gearkit::Actors {

class ProjectileLauncher;

class Projectile : public OwnableBehaviour, public engine::ContactReceiver {
public:
    void FixedUpdate() override;
    void OnCollisionEnter(engine::Collision& collision) override;
    void OnDestroy() override;
    // Hands the owner to the distributor, which passes it on to the parts.
    void OnOwnerChanged(Actor* newOwner) override;

    // Remembers the launcher and starts the time to live.
    virtual void Init(ProjectileLauncher* launcher);
    // A continuous push along the forward axis; 2D projectiles replace it.
    virtual void UpdateTrajectory();

    Gearkit::Actors::HitBox* HitBox() const { return hitBox.Get(); }
    engine::Rigidbody* RigidBody() const { return rb.Get(); }
    // The 2D body, for the 2D projectiles (which know its type).
    const engine::Ref<engine::Rigidbody2D>& RigidBody2D() const { return rb2d; }
    void SetRigidBody2D(engine::Ref<engine::Rigidbody2D> body) { rb2d = body; }
    engine::Transform* TransformTarget() const { return transformTarget_.Get(); }
    void SetTransformTarget(engine::Transform* t) { transformTarget_ = t; }
    glm::vec3 Target() const { return target_; }
    void SetTarget(glm::vec3 t) { target_ = t; }
    ProjectileLauncher* Launcher() const;
    void SetLauncher(ProjectileLauncher* l);

    engine::Ref<Gearkit::Actors::HitBox> hitBox;
    engine::Ref<engine::Rigidbody> rb;
    engine::Ref<engine::Rigidbody2D> rb2d;
    engine::Ref<OwnableDistributor> distributor;
    float timeToLive = 1.0f;  // 0 or less: no limit
    int32_t destroyAgainstLayers = 0;
    float forwardAccel = 0.0f;
    float maxSpeed = 99.0f;
    engine::Ref<OwnableBehaviour> spawnOnDestroy;
    engine::PersistentEvent<> Destroyed;

private:
    engine::Ref<engine::Transform> transformTarget_;
    glm::vec3 target_{0.0f};
    engine::Ref<ProjectileLauncher> launcher_;
};

}  // namespace Gearkit::Actors
