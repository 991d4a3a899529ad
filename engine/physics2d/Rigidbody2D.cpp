/*
 * Keeps one Box2D body in step with a component's stored settings. Setters store the value first
 * and then pass it to the body, which EnsureBody builds from those fields when the object can host
 * one, so a setting made without a body is applied once one exists. Velocities and forces are not
 * stored and need a body at the time of the call. Mass is laid over what Box2D derives from the
 * shapes, so ApplyMass must run again after each change of type or mass. Disabling destroys the
 * body and hands its colliders on; enabling takes matching ones back.
 */
#include "engine/physics2d/Rigidbody2D.h"

#include <box2d/box2d.h>

#include <cmath>

#include "engine/core/Debug.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Detail2D.h"
#include "engine/physics2d/PhysicsWorld2D.h"

namespace engine {

namespace {

// A value outside the enum falls to dynamic, as Dynamic itself does.
b2BodyType ToB2(RigidbodyType2D t) {
    switch (t) {
        case RigidbodyType2D::Kinematic:
            return b2_kinematicBody;
        case RigidbodyType2D::Static:
            return b2_staticBody;
        default:
            return b2_dynamicBody;
    }
}

bool Finite(glm::vec2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// The result is the same on each call and the setters discard it; the (void) cast lets them report
// and leave in one statement.
bool Refuse(const char* what, const Rigidbody2D& rb) {
    Debug::LogError(std::string("Rigidbody2D.") + what + ": the value must be finite",
                    &rb.GetObject());
    return true;
}

}  // namespace

bool Rigidbody2D::CanHost() const {
    return !closed_ && !IsDestroyed() && GetObject().ActiveInHierarchy() &&
           PhysicsWorld2D::Of(GetObject().GetWorld()) != nullptr;
}

// closed_ must be cleared first, because CanHost answers false while it is set and EnsureBody
// would then build nothing.
void Rigidbody2D::OnEnable() {
    closed_ = false;
    if (!EnsureBody()) return;
    // Colliders below that rode another body (or none) ride this one now.
    for (Collider2D* c : GetObject().GetComponentsInChildren<Collider2D>(false))
        if (c->registered_ && c->attached_ != this && c->FindHost() == this) c->Rebuild();
}

// Setting closed_ before the teardown makes CanHost false, so neither a rebuilt collider nor a
// setter called meanwhile can bring this body back.
void Rigidbody2D::OnDisable() {
    closed_ = true;
    DestroyBody();
}

// Returns the existing body, or builds one from the fields and the transform. The result is null
// when the object cannot host a body or the Box2D world is locked in a step, where bodies may not
// be created; callers must handle null, and the next call tries again.
b2Body* Rigidbody2D::EnsureBody() {
    if (body_) return body_;
    if (!CanHost()) return nullptr;
    world_ = PhysicsWorld2D::Of(GetObject().GetWorld());
    if (world_->B2().IsLocked()) return nullptr;
    Transform& t = GetTransform();
    glm::vec3 p = t.Position();
    float angle = detail::ZAngle(t.Rotation());
    b2BodyDef def;
    def.type = ToB2(bodyType_);
    def.position.Set(p.x, p.y);
    def.angle = angle;
    def.linearDamping = drag_;
    def.angularDamping = angularDrag_;
    def.gravityScale = gravityScale_;
    def.fixedRotation = freezeRotation_;
    // Lets code that holds only the b2Body find its component again.
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    body_ = world_->B2().CreateBody(&def);
    world_->AddBody(*this);
    // The synced pose starts equal to the body's pose, so the new body is not taken for one whose
    // transform was moved from outside.
    syncedPosition_ = glm::vec2(p.x, p.y);
    syncedAngle_ = angle;
    // Drops move targets left from an earlier body, which would otherwise pull the new one away.
    hasMoveTarget_ = hasRotationTarget_ = moving_ = false;
    ApplyMass();
    return body_;
}

void Rigidbody2D::DestroyBody() {
    if (!body_) return;
    // A copy, because colliders_ is emptied below while the last loop still needs the list.
    std::vector<Collider2D*> riders = colliders_;
    // Fixtures go before the body: Box2D frees a body's fixtures with it, which would leave the
    // colliders holding dead pointers.
    for (Collider2D* c : riders) c->DestroyFixtures();
    colliders_.clear();
    PhysicsWorld2D* w = world_;
    w->B2().DestroyBody(body_);
    body_ = nullptr;
    w->RemoveBody(*this);
    world_ = nullptr;
    // Colliders that stay in the simulation move to another body, or a static one.
    for (Collider2D* c : riders)
        if (c->registered_ && c->IsEffectivelyEnabled() && c->GetObject().ActiveInHierarchy())
            c->Rebuild();
}

// Makes the body weigh mass_ whatever its shapes' densities add up to. ResetMassData first
// recomputes mass, centre and inertia from the fixtures, so repeated calls do not build on an
// earlier override.
void Rigidbody2D::ApplyMass() {
    if (!body_ || body_->GetType() != b2_dynamicBody) return;
    body_->ResetMassData();
    b2MassData md;
    body_->GetMassData(&md);
    b2MassData out;
    out.mass = mass_;
    if (md.mass > 0.0f) {
        // Keep the shapes' distribution, scaled to the set mass.
        float c2 = b2Dot(md.center, md.center);
        // Box2D gives inertia about the body's origin, so the offset part is removed, the rest
        // scaled, and the offset added back for the new mass. Shapes of mass 2, centre (1, 0) and
        // I 3 have 1 about the centre; with mass_ 4 that becomes 1 * 2 + 4 * 1 = 6.
        float aboutCenter = md.I - md.mass * c2;
        out.center = md.center;
        out.I = aboutCenter * (mass_ / md.mass) + mass_ * c2;
    } else {
        // Without mass from shapes there is no distribution to scale; zero inertia means torque
        // does not turn the body.
        out.center.SetZero();
        out.I = 0.0f;
    }
    body_->SetMassData(&out);
}

void Rigidbody2D::SetBodyType(RigidbodyType2D type) {
    if (type == bodyType_) return;
    bodyType_ = type;
    if (b2Body* b = EnsureBody()) {
        b->SetType(ToB2(type));
        // Box2D recomputes mass from the shapes when the type changes, which discards mass_ until
        // it is applied again.
        ApplyMass();
    }
}

void Rigidbody2D::SetMass(float m) {
    if (!std::isfinite(m)) return (void)Refuse("SetMass", *this);
    // The finite test has to come before the clamp, as std::max(NaN, x) returns NaN.
    mass_ = std::max(m, 0.0001f);
    if (EnsureBody()) ApplyMass();
}

void Rigidbody2D::SetDrag(float d) {
    if (!std::isfinite(d)) return (void)Refuse("SetDrag", *this);
    drag_ = std::max(d, 0.0f);
    if (b2Body* b = EnsureBody()) b->SetLinearDamping(drag_);
}

void Rigidbody2D::SetAngularDrag(float d) {
    if (!std::isfinite(d)) return (void)Refuse("SetAngularDrag", *this);
    angularDrag_ = std::max(d, 0.0f);
    if (b2Body* b = EnsureBody()) b->SetAngularDamping(angularDrag_);
}

void Rigidbody2D::SetGravityScale(float s) {
    if (!std::isfinite(s)) return (void)Refuse("SetGravityScale", *this);
    gravityScale_ = s;
    if (b2Body* b = EnsureBody()) b->SetGravityScale(s);
}

float Rigidbody2D::Inertia() const {
    if (!body_) return 0.0f;
    b2Vec2 c = body_->GetLocalCenter();
    // GetInertia is about the body's origin; taking off mass times squared centre distance moves
    // it to the centre of mass.
    return body_->GetInertia() - body_->GetMass() * b2Dot(c, c);
}

glm::vec2 Rigidbody2D::Velocity() const {
    if (!body_) return glm::vec2(0.0f);
    b2Vec2 v = body_->GetLinearVelocity();
    return glm::vec2(v.x, v.y);
}

void Rigidbody2D::SetVelocity(glm::vec2 v) {
    if (!Finite(v)) return (void)Refuse("SetVelocity", *this);
    if (b2Body* b = EnsureBody()) b->SetLinearVelocity(b2Vec2(v.x, v.y));
}

float Rigidbody2D::AngularVelocity() const {
    return body_ ? body_->GetAngularVelocity() * Mathf::Rad2Deg : 0.0f;
}

void Rigidbody2D::SetAngularVelocity(float dps) {
    if (!std::isfinite(dps)) return (void)Refuse("SetAngularVelocity", *this);
    if (b2Body* b = EnsureBody()) b->SetAngularVelocity(dps * Mathf::Deg2Rad);
}

glm::vec2 Rigidbody2D::Position() const {
    if (body_) {
        b2Vec2 p = body_->GetPosition();
        return glm::vec2(p.x, p.y);
    }
    glm::vec3 p = GetTransform().Position();
    return glm::vec2(p.x, p.y);
}

// The transform is written first, so a body that EnsureBody creates here already starts at p. The
// z coordinate is kept.
void Rigidbody2D::SetPosition(glm::vec2 p) {
    if (!Finite(p)) return (void)Refuse("SetPosition", *this);
    Transform& t = GetTransform();
    glm::vec3 now = t.Position();
    t.SetPosition(glm::vec3(p.x, p.y, now.z));
    if (b2Body* b = EnsureBody()) {
        b->SetTransform(b2Vec2(p.x, p.y), b->GetAngle());
        // Read back rather than copied from p, so later comparisons use what the transform really
        // reports.
        glm::vec3 back = t.Position();
        syncedPosition_ = glm::vec2(back.x, back.y);
    }
}

float Rigidbody2D::Rotation() const {
    float a = body_ ? body_->GetAngle() : detail::ZAngle(GetTransform().Rotation());
    return a * Mathf::Rad2Deg;
}

void Rigidbody2D::SetRotation(float degrees) {
    if (!std::isfinite(degrees)) return (void)Refuse("SetRotation", *this);
    Transform& t = GetTransform();
    float target = degrees * Mathf::Deg2Rad;
    glm::quat q = t.Rotation();
    // Turns the present rotation about world z by the difference only, which keeps any tilt about
    // the other axes.
    t.SetRotation(glm::angleAxis(detail::AngleDiff(target, detail::ZAngle(q)), glm::vec3(0, 0, 1)) *
                  q);
    if (b2Body* b = EnsureBody()) {
        // The body takes the angle unwrapped: after SetRotation(450) Rotation() gives about 450,
        // while the transform's quaternion cannot hold the full turn.
        b->SetTransform(b->GetPosition(), target);
        syncedAngle_ = detail::ZAngle(t.Rotation());
    }
}

// Without a body there is no step to carry the move, so it becomes a teleport. A second call
// before the target is used replaces the first.
void Rigidbody2D::MovePosition(glm::vec2 p) {
    if (!Finite(p)) return (void)Refuse("MovePosition", *this);
    if (!EnsureBody()) return SetPosition(p);
    moveTarget_ = p;
    hasMoveTarget_ = true;
}

void Rigidbody2D::MoveRotation(float degrees) {
    if (!std::isfinite(degrees)) return (void)Refuse("MoveRotation", *this);
    if (!EnsureBody()) return SetRotation(degrees);
    rotationTarget_ = degrees * Mathf::Deg2Rad;
    hasRotationTarget_ = true;
}

// An impulse changes velocity at once by f / mass, a force acts over the next step: at mass 2, an
// impulse of 4 adds 2 units per second, a force of 4 over 0.02 s adds 0.04. Box2D ignores both
// unless the body is dynamic; the true argument wakes a sleeping one.
void Rigidbody2D::AddForce(glm::vec2 f, ForceMode2D mode) {
    if (!Finite(f)) return (void)Refuse("AddForce", *this);
    b2Body* b = EnsureBody();
    if (!b) return;
    if (mode == ForceMode2D::Impulse)
        b->ApplyLinearImpulseToCenter(b2Vec2(f.x, f.y), true);
    else
        b->ApplyForceToCenter(b2Vec2(f.x, f.y), true);
}

void Rigidbody2D::AddRelativeForce(glm::vec2 f, ForceMode2D mode) {
    if (!Finite(f)) return (void)Refuse("AddRelativeForce", *this);
    b2Body* b = EnsureBody();
    if (!b) return;
    // Turns f from the body's axes to the world's: at 90 degrees, (1, 0) becomes (0, 1).
    b2Vec2 w = b2Mul(b2Rot(b->GetAngle()), b2Vec2(f.x, f.y));
    AddForce(glm::vec2(w.x, w.y), mode);
}

// The position is in world space; a force whose line misses the centre of mass also spins the
// body.
void Rigidbody2D::AddForceAtPosition(glm::vec2 f, glm::vec2 position, ForceMode2D mode) {
    if (!Finite(f) || !Finite(position)) return (void)Refuse("AddForceAtPosition", *this);
    b2Body* b = EnsureBody();
    if (!b) return;
    if (mode == ForceMode2D::Impulse)
        b->ApplyLinearImpulse(b2Vec2(f.x, f.y), b2Vec2(position.x, position.y), true);
    else
        b->ApplyForce(b2Vec2(f.x, f.y), b2Vec2(position.x, position.y), true);
}

void Rigidbody2D::AddTorque(float torque, ForceMode2D mode) {
    if (!std::isfinite(torque)) return (void)Refuse("AddTorque", *this);
    b2Body* b = EnsureBody();
    if (!b) return;
    if (mode == ForceMode2D::Impulse)
        b->ApplyAngularImpulse(torque, true);
    else
        b->ApplyTorque(torque, true);
}

bool Rigidbody2D::IsAwake() const {
    return body_ && body_->IsAwake();
}
}  // namespace engine
