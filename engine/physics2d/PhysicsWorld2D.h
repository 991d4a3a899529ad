#pragma once
// The 2D physics of one engine world: a Box2D world stepped at the Player's
// physics step (after the behaviours' FixedUpdate), with the transforms
// synced into the bodies before and back out after, then the contact
// callbacks of that step. Layers are filtered by the project's 32-layer
// matrix in a contact filter of our own; triggers are found by an overlap
// pass of our own, so that kinematic and static colliders see triggers too
// (two static colliders never touch, nor colliders of one body). Triggers
// that ride no body stay out of Box2D's broadphase, in a tree of our own
// that the moving colliders query, so their cost follows the contacts.
//
// Make one per world, after the world and destroyed before it (the
// components already in the world join it at once):
//     engine::PhysicsWorld2D physics(world);
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/ContactTracker.h"
#include "engine/core/World.h"
#include "engine/physics2d/Physics2D.h"

class b2World;

namespace engine {

class Collider2D;
class Rigidbody2D;
class Collision2D;

class PhysicsWorld2D : public ISystem {
public:
    explicit PhysicsWorld2D(World& world);
    ~PhysicsWorld2D() override;
    PhysicsWorld2D(const PhysicsWorld2D&) = delete;
    PhysicsWorld2D& operator=(const PhysicsWorld2D&) = delete;

    static PhysicsWorld2D* Of(const World& world);
    // The current world's, or null.
    static PhysicsWorld2D* Current();

    World& GetWorld() const { return world_; }

    // One step of dt seconds: transforms into bodies, simulation, bodies into
    // transforms, contact callbacks. Called by the Player's physics step.
    void Simulate(float dt);
    void SyncTransforms();

    // Figures for tests and benchmarks.
    size_t ColliderCount() const { return colliders_.size(); }
    size_t TouchingPairCount() const;
    uint64_t StepCount() const { return steps_; }

    // Queries (Physics2D forwards to the current world's).
    std::vector<Collider2D*> OverlapCircleAll(glm::vec2 point, float radius, int layerMask) const;
    Collider2D* OverlapPoint(glm::vec2 point, int layerMask) const;
    std::vector<RaycastHit2D> RaycastAll(glm::vec2 origin, glm::vec2 direction, float distance,
                                         int layerMask, bool firstOnly) const;

    // Whether the collision matrix and the per-pair ignores let two colliders touch.
    bool ShouldTouch(const Collider2D& a, const Collider2D& b) const;

    void OnFixedStep(float dt) override { Simulate(dt); }
    void OnParentChanged(Transform& t) override;
    void OnComponentAdded(Component& c) override;
    void OnComponentDestroyed(Component& c) override;

    b2World& B2() const { return *b2_; }

private:
    friend class Collider2D;
    friend class Rigidbody2D;
    friend class Physics2D;
    struct Impl;

    void AddCollider(Collider2D& c);
    void RemoveCollider(Collider2D& c);  // ends its contacts with exits
    void AddBody(Rigidbody2D& rb);
    void RemoveBody(Rigidbody2D& rb);
    // A trigger without a body enters, moves in and leaves our own tree.
    void AddLoose(Collider2D& c);
    void MoveLoose(Collider2D& c, glm::vec2 position, float angle);
    void RemoveLoose(Collider2D& c);
    void RefilterAll();
    void SyncIn(float dt);
    void SyncOut();
    void FindContacts();
    void FindCollisions();
    void FindBox2DTriggers();
    void FindLooseTriggers();
    // Calls the handlers on both sides; relativeAB is b's velocity minus a's.
    void Deliver(ContactKind kind, Collider2D& a, Collider2D& b, glm::vec2 relativeAB);
    // The behaviours that hear c's contacts, brought up to date.
    void RefreshReceivers(Collider2D& c);
    bool HearsContacts(Collider2D& c);
    bool HearsStays(Collider2D& c);
    // a and b touch now (a new pair, or one held since an earlier step).
    void Touch(bool trigger, Collider2D& a, Collider2D& b, void* knownPair);
    static void FillContacts(const Collider2D& self, const Collider2D& other, Collision2D& col);

    World& world_;
    std::unique_ptr<b2World> b2_;
    std::unique_ptr<Impl> impl_;
    std::vector<Collider2D*> colliders_;
    std::vector<Rigidbody2D*> bodies_;
    uint64_t steps_ = 0;
    uint64_t matrixVersion_ = 0;
    bool stepping_ = false;
};

}  // namespace engine
