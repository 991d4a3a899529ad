#pragma once
// The 3D physics of one engine world, on our own code: at each Player physics
// step the rigid bodies are integrated and pushed out of what they run into,
// then the contacts of the step are found (sweep and prune on x, exact shape
// tests) and the callbacks delivered. Queries test every collider (after an
// x-sorted box test), which suits the few hundred colliders the toolkit uses.
//
// Make one per world, after it and destroyed before it:
//     engine::PhysicsWorld3D physics3d(world);
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/ContactTracker.h"
#include "engine/core/World.h"
#include "engine/physics3d/Geometry3D.h"
#include "engine/physics3d/Physics.h"

namespace engine {

class Collider;
class Rigidbody;
class Collision;

class PhysicsWorld3D : public ISystem {
public:
    explicit PhysicsWorld3D(World& world);
    ~PhysicsWorld3D() override;
    PhysicsWorld3D(const PhysicsWorld3D&) = delete;
    PhysicsWorld3D& operator=(const PhysicsWorld3D&) = delete;

    static PhysicsWorld3D* Of(const World& world);
    static PhysicsWorld3D* Current();
    World& GetWorld() const { return world_; }

    void Simulate(float dt);
    size_t ColliderCount() const { return colliders_.size(); }
    size_t TouchingPairCount() const;

    std::vector<RaycastHit> Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance,
                                    int layerMask, QueryTriggerInteraction triggers) const;
    std::vector<Collider*> OverlapSphere(glm::vec3 center, float radius, int layerMask,
                                         QueryTriggerInteraction triggers) const;
    // Solid colliders whose bounds meet `box`, with their shapes now, except
    // `self`, the colliders of its object and those of its body.
    std::vector<std::pair<Collider*, geom3d::Shape>> SolidNear(const geom3d::Aabb& box,
                                                               const Collider& self) const;

    void OnFixedStep(float dt) override { Simulate(dt); }

private:
    friend class Collider;
    friend class Rigidbody;
    friend class CharacterController;
    struct Impl;

    void AddCollider(Collider& c);
    void RemoveCollider(Collider& c);
    void AddBody(Rigidbody& rb);
    void RemoveBody(Rigidbody& rb);
    void Integrate(float dt);
    void FindContacts();
    void Deliver(ContactKind kind, Collider& a, Collider& b, glm::vec3 relativeAB);

    World& world_;
    std::unique_ptr<Impl> impl_;
    std::vector<Collider*> colliders_;
    std::vector<Rigidbody*> bodies_;
    uint64_t steps_ = 0;
    bool stepping_ = false;
};

}  // namespace engine
