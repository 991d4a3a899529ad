/*
 * Checks and stores what callers want of a body, which PhysicsWorld3D then acts on at its next
 * step. OnEnable clears old motion and registers with the object's world; OnDisable unregisters. A
 * vector or number that is not finite is logged and dropped, leaving the earlier value.
 */
#include "engine/physics3d/Rigidbody.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Debug.h"
#include "engine/core/Transform.h"
#include "engine/physics3d/PhysicsWorld3D.h"

namespace engine {

namespace {
bool Finite(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
void Refuse(const char* what, const Rigidbody& rb) {
    Debug::LogError(std::string("Rigidbody.") + what + ": the value must be finite",
                    &rb.GetObject());
}
}  // namespace

void Rigidbody::OnEnable() {
    velocity_ = glm::vec3(0.0f);
    pendingAcceleration_ = glm::vec3(0.0f);
    hasMoveTarget_ = false;
    if (PhysicsWorld3D* w = PhysicsWorld3D::Of(GetObject().GetWorld())) w->AddBody(*this);
}

void Rigidbody::OnDisable() {
    if (world_) world_->RemoveBody(*this);
    velocity_ = glm::vec3(0.0f);
}

void Rigidbody::SetVelocity(glm::vec3 v) {
    if (!Finite(v)) return Refuse("SetVelocity", *this);
    velocity_ = v;
}

// Turning kinematic drops the queued acceleration but leaves the velocity as it was.
void Rigidbody::SetIsKinematic(bool k) {
    isKinematic_ = k;
    if (k) pendingAcceleration_ = glm::vec3(0.0f);
}

void Rigidbody::SetMass(float m) {
    if (!std::isfinite(m)) return Refuse("SetMass", *this);
    // SetMass(0) stores 0.0001, which keeps the divisor in AddForce above zero.
    mass_ = std::max(m, 0.0001f);
}

void Rigidbody::SetDrag(float d) {
    if (!std::isfinite(d)) return Refuse("SetDrag", *this);
    drag_ = std::max(d, 0.0f);
}

glm::vec3 Rigidbody::Position() const {
    return GetTransform().Position();
}

void Rigidbody::MovePosition(glm::vec3 p) {
    if (!Finite(p)) return Refuse("MovePosition", *this);
    moveTarget_ = p;
    hasMoveTarget_ = true;
}

void Rigidbody::AddForce(glm::vec3 f, ForceMode mode) {
    if (!Finite(f)) return Refuse("AddForce", *this);
    if (isKinematic_) return;
    // With mass 2 and f = (4, 0, 0), Force queues an acceleration of (2, 0, 0) and Impulse adds
    // (2, 0, 0) to the velocity now. The other two modes skip the division.
    switch (mode) {
        case ForceMode::Force:
            pendingAcceleration_ += f / mass_;
            break;
        case ForceMode::Acceleration:
            pendingAcceleration_ += f;
            break;
        case ForceMode::Impulse:
            velocity_ += f / mass_;
            break;
        case ForceMode::VelocityChange:
            velocity_ += f;
            break;
    }
}

}  // namespace engine
