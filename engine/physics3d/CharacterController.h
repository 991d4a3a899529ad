#pragma once
// A character controller: an upright capsule (along world y, whatever the
// transform's rotation) moved by Move, which stops at solid colliders and
// slides along them, and by SimpleMove, which adds gravity. It is a
// collider too, so triggers see it and queries hit it. A disabled
// controller does not move.

#include <cstdint>

#include "engine/physics3d/Collider.h"

namespace engine {

enum class CollisionFlags : uint32_t { None = 0, Sides = 1, Above = 2, Below = 4 };
constexpr CollisionFlags operator|(CollisionFlags a, CollisionFlags b) {
    return CollisionFlags(uint32_t(a) | uint32_t(b));
}
constexpr CollisionFlags operator&(CollisionFlags a, CollisionFlags b) {
    return CollisionFlags(uint32_t(a) & uint32_t(b));
}
constexpr bool Any(CollisionFlags f) {
    return uint32_t(f) != 0;
}

class CharacterController : public Collider {
public:
    CharacterController() { controller_ = true; }

    // Moves by `delta` (world units) now; the flags tell which sides touched.
    CollisionFlags Move(glm::vec3 delta);
    // Moves at `speed` (units per second; its y is ignored) for this frame's
    // time, falling under the world's gravity; true when it ends on the ground.
    bool SimpleMove(glm::vec3 speed);
    // The velocity of the last move (its displacement over the frame time).
    glm::vec3 Velocity() const { return velocity_; }
    bool IsGrounded() const { return Any(flags_ & CollisionFlags::Below); }
    CollisionFlags Flags() const { return flags_; }

    float Radius() const { return radius_; }
    void SetRadius(float r);
    float Height() const { return height_; }
    void SetHeight(float h);

    geom3d::Shape WorldShape() const override;

private:
    friend void RegisterPhysics3DTypes();
    geom3d::Capsule CapsuleAt(glm::vec3 position) const;

    float radius_ = 0.5f;
    float height_ = 2.0f;
    float slopeLimit_ = 45.0f;
    glm::vec3 velocity_{0.0f};
    float fallSpeed_ = 0.0f;
    CollisionFlags flags_ = CollisionFlags::None;
};

}  // namespace engine
