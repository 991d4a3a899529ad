#pragma once
// 3D colliders: sphere, box, capsule (and the character controller, which is
// one too). They read their pose from the transform whenever they are used,
// so moving the transform moves them at once. `center` is in local space and
// takes the transform's scale.
//
// Contacts are found after each physics step, only for pairs where at least
// one side moves (it rides a Rigidbody or is a CharacterController): a trigger
// on either side gives OnTriggerEnter/Stay/Exit, two solid colliders with a
// non-kinematic body among them OnCollisionEnter/Stay/Exit, to every behaviour
// (enabled or not) of the collider's object and of its body's object when that
// is another one, while that object is active.
// Disabling a collider (or its object, or destroying it) ends its contacts at
// once with exit callbacks.

#include <cstdint>

#include <glm/glm.hpp>

#include "engine/core/Object.h"
#include "engine/physics3d/Geometry3D.h"

namespace engine {

class Rigidbody;
class PhysicsWorld3D;
namespace detail {
struct ColliderTraits3D;
}
void RegisterPhysics3DTypes();

class Collider : public Behaviour {
public:
    bool IsTrigger() const { return isTrigger_; }
    void SetIsTrigger(bool trigger) { isTrigger_ = trigger; }
    glm::vec3 Center() const { return center_; }
    void SetCenter(glm::vec3 c) { center_ = c; }

    // The nearest Rigidbody on this object or a parent, or null.
    Rigidbody* AttachedRigidbody() const;
    // The world-space shape now.
    virtual geom3d::Shape WorldShape() const = 0;
    geom3d::Aabb Bounds() const { return geom3d::Bounds(WorldShape()); }
    // The point of the collider nearest `position`; `position` when inside.
    glm::vec3 ClosestPoint(glm::vec3 position) const;
    bool IsSimulated() const { return registered_; }

    void OnEnable() override;
    void OnDisable() override;

protected:
    bool isTrigger_ = false;
    glm::vec3 center_{0.0f};
    bool controller_ = false;  // a CharacterController: moves without a body
    PhysicsWorld3D* World3D() const { return registered_ ? world_ : nullptr; }

private:
    friend class PhysicsWorld3D;
    friend struct detail::ColliderTraits3D;
    friend void RegisterPhysics3DTypes();
    PhysicsWorld3D* world_ = nullptr;
    bool registered_ = false;
    bool detaching_ = false;
    uint32_t id_ = 0;
    int index_ = -1;
    int pairCount_ = 0;
    // Filled at the start of each contact pass.
    geom3d::Shape shape_;
    geom3d::Aabb bounds_;
    Rigidbody* body_ = nullptr;
};

class SphereCollider : public Collider {
public:
    float Radius() const { return radius_; }
    void SetRadius(float r);
    geom3d::Shape WorldShape() const override;

private:
    friend void RegisterPhysics3DTypes();
    float radius_ = 0.5f;
};

class BoxCollider : public Collider {
public:
    glm::vec3 Size() const { return size_; }
    void SetSize(glm::vec3 s);
    geom3d::Shape WorldShape() const override;

private:
    friend void RegisterPhysics3DTypes();
    glm::vec3 size_{1.0f};
};

// `direction`: the local axis the capsule runs along (0 x, 1 y, 2 z).
class CapsuleCollider : public Collider {
public:
    float Radius() const { return radius_; }
    void SetRadius(float r);
    float Height() const { return height_; }
    void SetHeight(float h);
    int Direction() const { return direction_; }
    void SetDirection(int axis);
    geom3d::Shape WorldShape() const override;

private:
    friend void RegisterPhysics3DTypes();
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
};

}  // namespace engine
