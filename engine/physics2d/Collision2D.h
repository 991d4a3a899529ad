#pragma once
// What a behaviour is told about a 2D collision. Seen from the receiver:
// Collider() is the other object's collider, OtherCollider() the receiver's
// own. Normals point from the other collider towards the receiver's; the
// relative velocity is the other body's velocity minus the receiver's (at
// the enter, as they were before the step that brought them together).
// Valid only during the callback.

#include <vector>

#include <glm/glm.hpp>

namespace engine {

class Collider2D;
class Rigidbody2D;
class Object;
class Transform;

struct ContactPoint2D {
    glm::vec2 point{0.0f};
    glm::vec2 normal{0.0f};
    float separation = 0.0f;  // negative while overlapping
    float normalImpulse = 0.0f;
    float tangentImpulse = 0.0f;
    glm::vec2 relativeVelocity{0.0f};
    Collider2D* collider = nullptr;       // the other
    Collider2D* otherCollider = nullptr;  // the receiver's
};

class Collision2D {
public:
    Collider2D* Collider() const { return collider_; }
    Collider2D* OtherCollider() const { return otherCollider_; }
    Rigidbody2D* Rigidbody() const { return rigidbody_; }
    Rigidbody2D* OtherRigidbody() const { return otherRigidbody_; }
    // The other collider's object and transform.
    engine::Object* GameObject() const;
    engine::Transform* GetTransform() const;
    glm::vec2 RelativeVelocity() const { return relativeVelocity_; }
    // Exits carry no contact points.
    int ContactCount() const { return int(contacts_.size()); }
    const ContactPoint2D& GetContact(int index) const { return contacts_.at(size_t(index)); }
    const std::vector<ContactPoint2D>& Contacts() const { return contacts_; }

private:
    friend class PhysicsWorld2D;
    engine::Collider2D* collider_ = nullptr;
    engine::Collider2D* otherCollider_ = nullptr;
    engine::Rigidbody2D* rigidbody_ = nullptr;
    engine::Rigidbody2D* otherRigidbody_ = nullptr;
    glm::vec2 relativeVelocity_{0.0f};
    std::vector<ContactPoint2D> contacts_;
};

}  // namespace engine
