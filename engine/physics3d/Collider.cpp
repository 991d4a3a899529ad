/*
 * Builds world-space shapes from collider settings and the transform's current pose and scale, and
 * moves the character capsule against solid colliders. Enabling registers a collider with its
 * object's physics world and disabling removes it. Shapes are computed afresh on each request, so
 * setters only need to store valid values. CharacterController::Move gathers nearby solids once,
 * advances in short steps and pushes the capsule out of whatever it enters; SimpleMove adds an
 * accumulated fall speed and relies on the contact flags from Move to reset it.
 */
#include "engine/physics3d/Collider.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/Debug.h"
#include "engine/core/Math.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics3d/CharacterController.h"
#include "engine/physics3d/PhysicsWorld3D.h"
#include "engine/physics3d/Rigidbody.h"

namespace engine {

namespace {

bool Finite(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// True means the value was refused and the caller must keep its old one; NaN and infinity are
// refused along with negatives.
bool RefuseNegative(const char* what, float v, const Component& c) {
    if (std::isfinite(v) && v >= 0.0f) return false;
    Debug::LogError(std::string(what) + ": the value must be 0 or more", &c.GetObject());
    return true;
}

float MaxAbs(float a, float b) {
    return std::max(std::abs(a), std::abs(b));
}

}  // namespace

Rigidbody* Collider::AttachedRigidbody() const {
    return GetComponentInParent<Rigidbody>();
}

glm::vec3 Collider::ClosestPoint(glm::vec3 position) const {
    return geom3d::ClosestPoint(WorldShape(), position);
}

// detaching_ also blocks this path, so a callback that enables the collider while it is being
// removed does not register it halfway through.
void Collider::OnEnable() {
    if (registered_ || detaching_) return;
    if (PhysicsWorld3D* w = PhysicsWorld3D::Of(GetObject().GetWorld())) w->AddCollider(*this);
}

void Collider::OnDisable() {
    if (!registered_ || detaching_) return;
    // Removal can run exit callbacks that switch this collider again; the flag makes such nested
    // calls return at once.
    detaching_ = true;
    world_->RemoveCollider(*this);
    detaching_ = false;
}

void SphereCollider::SetRadius(float r) {
    if (!RefuseNegative("SphereCollider.SetRadius", r, *this)) radius_ = r;
}

geom3d::Shape SphereCollider::WorldShape() const {
    const Transform& t = GetTransform();
    glm::vec3 s = glm::abs(t.LossyScale());
    // A sphere cannot stretch unevenly, so the largest axis scale wins: radius 0.5 at scale (1, 3,
    // 2) gives 1.5.
    return geom3d::Sphere{t.TransformPoint(center_), radius_ * std::max({s.x, s.y, s.z})};
}

void BoxCollider::SetSize(glm::vec3 s) {
    if (!Finite(s) || s.x < 0 || s.y < 0 || s.z < 0) {
        Debug::LogError("BoxCollider.SetSize: each side must be 0 or more", &GetObject());
        return;
    }
    size_ = s;
}

geom3d::Shape BoxCollider::WorldShape() const {
    const Transform& t = GetTransform();
    geom3d::Box b;
    b.center = t.TransformPoint(center_);
    // Half extents, with mirrored scales made positive: size (2, 1, 1) at scale (1, -3, 1) gives
    // (1, 1.5, 0.5).
    b.half = size_ * glm::abs(t.LossyScale()) * 0.5f;
    b.axes = glm::mat3_cast(t.Rotation());
    return b;
}

void CapsuleCollider::SetRadius(float r) {
    if (!RefuseNegative("CapsuleCollider.SetRadius", r, *this)) radius_ = r;
}
void CapsuleCollider::SetHeight(float h) {
    if (!RefuseNegative("CapsuleCollider.SetHeight", h, *this)) height_ = h;
}
void CapsuleCollider::SetDirection(int axis) {
    if (axis < 0 || axis > 2) {
        Debug::LogError("CapsuleCollider.SetDirection: the axis must be 0, 1 or 2", &GetObject());
        return;
    }
    direction_ = axis;
}

// Height counts the round caps, so the inner segment reaches height / 2 - radius each way from the
// centre: height 2 and radius 0.5 give 0.5. When the caps use up the whole height, the segment
// shrinks to a point and the shape is a sphere.
geom3d::Shape CapsuleCollider::WorldShape() const {
    const Transform& t = GetTransform();
    glm::vec3 s = glm::abs(t.LossyScale());
    int d = direction_;
    // The two axes across the capsule set its thickness; for direction 1 these are z and x.
    float r = radius_ * MaxAbs(s[(d + 1) % 3], s[(d + 2) % 3]);
    float half = std::max(0.0f, height_ * s[d] * 0.5f - r);
    glm::vec3 axis(0.0f);
    axis[d] = 1.0f;
    axis = t.Rotation() * axis;
    glm::vec3 c = t.TransformPoint(center_);
    return geom3d::Capsule{c - axis * half, c + axis * half, r};
}

// ---- character controller ------------------------------------------------------

void CharacterController::SetRadius(float r) {
    if (!RefuseNegative("CharacterController.SetRadius", r, *this)) radius_ = r;
}
void CharacterController::SetHeight(float h) {
    if (!RefuseNegative("CharacterController.SetHeight", h, *this)) height_ = h;
}
// Takes the position as an argument so that Move can test places without touching the transform.
// Rotation is left out, for the centre offset too, which keeps the capsule upright.
geom3d::Capsule CharacterController::CapsuleAt(glm::vec3 position) const {
    glm::vec3 s = glm::abs(GetTransform().LossyScale());
    float r = radius_ * MaxAbs(s.x, s.z);
    float half = std::max(0.0f, height_ * s.y * 0.5f - r);
    glm::vec3 c = position + center_ * s;
    return geom3d::Capsule{c - glm::vec3(0, half, 0), c + glm::vec3(0, half, 0), r};
}

geom3d::Shape CharacterController::WorldShape() const {
    return CapsuleAt(GetTransform().Position());
}

// Returns the sides touched on the way and stores them for IsGrounded. A disabled controller
// returns early and keeps the velocity and flags of its last move. A zero delta tests no contacts,
// so it clears the flags.
CollisionFlags CharacterController::Move(glm::vec3 delta) {
    if (!IsActiveAndEnabled()) return CollisionFlags::None;
    if (!Finite(delta)) {
        Debug::LogError("CharacterController.Move: the motion must be finite", &GetObject());
        return CollisionFlags::None;
    }
    Transform& t = GetTransform();
    const glm::vec3 start = t.Position();
    glm::vec3 pos = start;
    CollisionFlags flags = CollisionFlags::None;
    PhysicsWorld3D* w = World3D();
    geom3d::Capsule cap = CapsuleAt(pos);
    float len = glm::length(delta);
    if (w && len > 0.0f) {
        // What the whole motion could meet, found once.
        geom3d::Aabb from = geom3d::Bounds(cap), to = geom3d::Bounds(CapsuleAt(pos + delta));
        geom3d::Aabb sweep{glm::min(from.min, to.min) - glm::vec3(0.01f),
                           glm::max(from.max, to.max) + glm::vec3(0.01f)};
        auto near = w->SolidNear(sweep, *this);
        // The slope limit as a bound on the normal's y: at 45 degrees it is about 0.707, so a
        // floor (1) counts as Below, a wall (0) as Sides and a ceiling (-1) as Above.
        float cosLimit = std::cos(slopeLimit_ * Mathf::Deg2Rad);
        // Steps of at most half the radius, so nothing thin is jumped over.
        int steps = std::clamp(int(std::ceil(len / std::max(0.5f * cap.radius, 1e-3f))), 1, 256);
        glm::vec3 step = delta / float(steps);
        for (int i = 0; i < steps; ++i) {
            pos += step;
            // Leaving one collider can push the capsule into another, so the list is gone through
            // up to 4 times, ending early once nothing pushes.
            for (int iter = 0; iter < 4; ++iter) {
                bool pushed = false;
                for (auto& [other, shape] : near) {
                    // Rebuilt for each collider, because an earlier push in this round may have
                    // moved pos.
                    cap = CapsuleAt(pos);
                    auto p = geom3d::Penetrate(cap, shape);
                    if (!p) continue;
                    if (p->normal.y >= cosLimit - 1e-4f)
                        flags = flags | CollisionFlags::Below;
                    else if (p->normal.y <= -cosLimit + 1e-4f)
                        flags = flags | CollisionFlags::Above;
                    else
                        flags = flags | CollisionFlags::Sides;
                    if (p->depth > 0.0f) {
                        // Only the part of the motion going into the surface is undone; what runs
                        // along it stays, which makes the capsule slide. The extra 1e-4 leaves it
                        // just clear of the surface.
                        pos += p->normal * (p->depth + 1e-4f);
                        pushed = true;
                    }
                }
                if (!pushed) break;
            }
        }
    } else {
        pos += delta;
    }
    if (pos != start) t.SetPosition(pos);
    float dt = Time::DeltaTime();
    // Uses the distance really covered, pushes included, so walking into a wall gives a lower
    // speed than asked for.
    velocity_ = dt > 0.0f ? (pos - start) / dt : glm::vec3(0.0f);
    flags_ = flags;
    return flags;
}

bool CharacterController::SimpleMove(glm::vec3 speed) {
    if (!IsActiveAndEnabled()) return false;
    if (!Finite(speed)) {
        Debug::LogError("CharacterController.SimpleMove: the speed must be finite", &GetObject());
        return false;
    }
    float dt = Time::DeltaTime();
    // Fall speed builds up over frames: at gravity -9.81 and 0.02 s the first frame reaches -0.196
    // and drops about 0.004.
    fallSpeed_ += Physics::Gravity().y * dt;
    CollisionFlags f = Move(glm::vec3(speed.x * dt, fallSpeed_ * dt, speed.z * dt));
    // Landing stops the build-up, or the controller would leave a ledge at the speed gathered
    // while standing. Only motion towards the touched side is cancelled.
    if (Any(f & CollisionFlags::Below) && fallSpeed_ < 0.0f) fallSpeed_ = 0.0f;
    if (Any(f & CollisionFlags::Above) && fallSpeed_ > 0.0f) fallSpeed_ = 0.0f;
    return IsGrounded();
}

}  // namespace engine
