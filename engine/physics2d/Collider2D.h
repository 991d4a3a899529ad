#pragma once
// 2D colliders. A collider rides the nearest Rigidbody2D on its object or a
// parent; without one it gets a static body of its own that follows its
// transform. Its shape takes the transform's scale (x, y) and `offset` in
// local space. Enable, trigger flag and shape values can change at run time.
//
// Contacts: a trigger reports OnTriggerEnter2D/Stay2D/Exit2D, two solid
// colliders OnCollisionEnter2D/Stay2D/Exit2D, after each physics step, to
// every behaviour (enabled or not) of the collider's object and of its body's
// object when that is another one that implements ContactReceiver2D (stays:
// StayReceiver2D), while that object is active. Disabling the collider (or
// its object, or destroying it) ends its contacts at once with exit
// callbacks; switched on again it starts with no contacts, so the next step
// reports fresh enters.
//
// A trigger that rides no body stays out of Box2D: its shapes sit in the
// physics world's own tree, where the moving colliders look for it.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Object.h"

class b2Body;
class b2Fixture;
class b2Shape;
struct b2Transform;

namespace engine {

class Rigidbody2D;
class PhysicsWorld2D;
class ContactReceiver2D;
class StayReceiver2D;
void RegisterPhysics2DTypes();
namespace detail {
struct ColliderTraits2D;
}

class Collider2D : public Behaviour {
public:
    bool IsTrigger() const { return isTrigger_; }
    void SetIsTrigger(bool trigger);
    glm::vec2 Offset() const { return offset_; }
    void SetOffset(glm::vec2 offset);

    // The body this collider rides, or null when it is static (no body).
    Rigidbody2D* AttachedRigidbody() const { return attached_; }
    // The point of this collider nearest `position`; `position` itself when it
    // lies inside, or when the collider is not in the simulation.
    glm::vec2 ClosestPoint(glm::vec2 position) const;
    bool OverlapPoint(glm::vec2 point) const;
    // Whether it currently takes part in the simulation (enabled, active, in a
    // world with 2D physics, with a valid shape).
    bool IsSimulated() const { return !fixtures_.empty() || !loose_.empty(); }
    // A number that changes each time the collider joins the simulation.

    Collider2D();
    ~Collider2D() override;

    void OnEnable() override;
    void OnDisable() override;

protected:
    // The shapes in the collider's own space, scale applied; `scale` is the
    // lossy scale of the transform (x, y).
    virtual void BuildShapes(glm::vec2 scale, std::vector<std::unique_ptr<b2Shape>>& out) const = 0;
    // Rebuilds the fixtures after a shape value changed.
    void Rebuild();

    bool isTrigger_ = false;
    glm::vec2 offset_{0.0f};

private:
    friend class PhysicsWorld2D;
    friend class Rigidbody2D;
    friend class Physics2D;
    friend void RegisterPhysics2DTypes();
    friend struct detail::ColliderTraits2D;

    void Attach();
    void Detach();
    void DestroyFixtures();
    // The body to ride: the nearest hosting Rigidbody2D up the hierarchy.
    Rigidbody2D* FindHost() const;
    bool Ignores(const Collider2D& other) const;
    // Where the shapes sit on the body: relative to the host body, or the
    // world pose for an own static body.
    void PoseOnBody(glm::vec2& position, float& angle) const;
    void BuildFixtures();
    void SetIgnore(Collider2D& other, bool ignore);
    void Refilter();
    // Every shape with its world transform: fixtures, or the loose shapes.
    template <class F>
    void ForEachShape(F&& f) const;

    PhysicsWorld2D* world_ = nullptr;
    Rigidbody2D* attached_ = nullptr;
    b2Body* staticBody_ = nullptr;  // own static body when there is no host
    std::vector<b2Fixture*> fixtures_;
    uint32_t id_ = 0;
    uint32_t serial_ = 0;  // fixed for the collider's life
    int pairCount_ = 0;    // live contact pairs
    int index_ = -1;       // in the world's collider list
    // A trigger without a body: shapes in its own space, placed by looseXf_,
    // each with a proxy in the world's tree.
    struct LooseShape {
        std::unique_ptr<b2Shape> shape;
        int proxy = -1;
    };
    std::vector<LooseShape> loose_;
    std::unique_ptr<b2Transform> looseXf_;
    struct Receiver {
        Ref<Behaviour> behaviour;
        ContactReceiver2D* contact = nullptr;
        StayReceiver2D* stay = nullptr;
    };
    // The behaviours that hear this collider's contacts, kept until a
    // component comes or goes, a parent changes or the body does: those of
    // its object first (ownReceivers_ of them), then its body's object's.
    std::vector<Receiver> receivers_;
    uint64_t receiversGen_ = 0;
    const Rigidbody2D* receiversBody_ = nullptr;
    size_t ownReceivers_ = 0;
    bool hearsContacts_ = false;
    bool hearsStays_ = false;
    bool registered_ = false;
    bool detaching_ = false;
    // Colliders this one never touches, by serial (dead ones are pruned).
    std::vector<std::pair<uint32_t, Ref<Collider2D>>> ignored_;
    int layer_ = 0;  // the object's layer when the fixtures were filtered
    glm::vec2 builtScale_{1.0f};
    // Pose relative to the body when built (own space for a static body).
    glm::vec2 builtPosition_{0.0f};
    float builtAngle_ = 0.0f;
};

class CircleCollider2D : public Collider2D {
public:
    float Radius() const { return radius_; }
    void SetRadius(float radius);

protected:
    void BuildShapes(glm::vec2 scale, std::vector<std::unique_ptr<b2Shape>>& out) const override;

private:
    friend void RegisterPhysics2DTypes();
    float radius_ = 0.5f;
};

class BoxCollider2D : public Collider2D {
public:
    glm::vec2 Size() const { return size_; }
    void SetSize(glm::vec2 size);

protected:
    void BuildShapes(glm::vec2 scale, std::vector<std::unique_ptr<b2Shape>>& out) const override;

private:
    friend void RegisterPhysics2DTypes();
    glm::vec2 size_{1.0f, 1.0f};
};

enum class CapsuleDirection2D { Vertical = 0, Horizontal = 1 };

// Two half circles joined by a rectangle; `size` is the full extent.
class CapsuleCollider2D : public Collider2D {
public:
    glm::vec2 Size() const { return size_; }
    void SetSize(glm::vec2 size);
    CapsuleDirection2D Direction() const { return direction_; }
    void SetDirection(CapsuleDirection2D d);

protected:
    void BuildShapes(glm::vec2 scale, std::vector<std::unique_ptr<b2Shape>>& out) const override;

private:
    friend void RegisterPhysics2DTypes();
    glm::vec2 size_{0.5f, 1.0f};
    CapsuleDirection2D direction_ = CapsuleDirection2D::Vertical;
};

// A simple polygon (convex or not, either winding); concave outlines are cut
// into triangles. Degenerate outlines give no shape (and a warning).
class PolygonCollider2D : public Collider2D {
public:
    const std::vector<glm::vec2>& Points() const { return points_; }
    void SetPoints(std::vector<glm::vec2> points);

protected:
    void BuildShapes(glm::vec2 scale, std::vector<std::unique_ptr<b2Shape>>& out) const override;

private:
    friend void RegisterPhysics2DTypes();
    std::vector<glm::vec2> points_{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
};

}  // namespace engine
