#pragma once
// What a behaviour is told about a 3D collision, seen from the receiver:
// Collider() is the other object's collider. Normals point from the other
// collider towards the receiver's; the relative velocity is the other body's
// velocity minus the receiver's. Valid only during the callback.

#include <vector>

#include <glm/glm.hpp>

namespace engine {

class Collider;
class Rigidbody;
class Object;
class Transform;

struct ContactPoint {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float separation = 0.0f;  // negative while overlapping
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

class Collision {
public:
    engine::Collider* Collider() const { return collider_; }
    engine::Rigidbody* Rigidbody() const { return rigidbody_; }
    engine::Object* GameObject() const;
    engine::Transform* GetTransform() const;
    glm::vec3 RelativeVelocity() const { return relativeVelocity_; }
    int ContactCount() const { return int(contacts_.size()); }
    const ContactPoint& GetContact(int i) const { return contacts_.at(size_t(i)); }
    const std::vector<ContactPoint>& Contacts() const { return contacts_; }

private:
    friend class PhysicsWorld3D;
    engine::Collider* collider_ = nullptr;
    engine::Rigidbody* rigidbody_ = nullptr;
    glm::vec3 relativeVelocity_{0.0f};
    std::vector<ContactPoint> contacts_;
};

}  // namespace engine
