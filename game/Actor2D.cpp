/*
 * Moves, turns and drives actors on the x/y plane. A walking actor probes for obstacles before its
 * transform is written, and one with a body is also pushed by force in FixedUpdate; the car
 * replaces both with DriveStep, which sets the spin that its wheels apply in their own Update.
 * Awake caches the typed data and notes which components exist, and Setup builds the sprite angle
 * table and the throttled rotation callback. RotateStep relies on both having run.
 */
#include "game/Actor2D.h"

#include <cmath>

#include "engine/animation/Animator.h"
#include "engine/core/Math.h"
#include "engine/core/Time.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "game/RegisterTypes.h"

namespace {

bool IsZero(glm::vec2 v) {
    return v.x * v.x + v.y * v.y < 1e-10f;
}

// Free when nothing is there, or only a trigger.
bool IsFree(glm::vec2 at, float radius, int mask) {
    engine::Collider2D* hit = engine::Physics2D::OverlapCircle(at, radius, mask);
    return !hit || hit->IsTrigger();
}

}  // namespace

void Actor2D::SetupAnimParams() {
    AnimID_Direction = engine::Animator::StringToHash("Direction");
    AnimID_ChangeDirection = engine::Animator::StringToHash("ChangeDirection");
}

engine::Rigidbody2D* Actor2D::RB2D() const {
    return rb2D.Get();
}

void Actor2D::Awake() {
    Actor::Awake();
    // Null when the data is of another type; the code then falls back to a radius of 0.5 and no
    // sprite sectors.
    actorData2D = dynamic_cast<ActorData2D*>(actorData);
    if (!cam) cam = engine::Camera::Main();
    hasSpriteRenderer = bool(spriteRenderer);
    hasRigidBody = bool(rb2D);
    // The physics circle gets the same radius that MoveStepWith probes with.
    if (auto* circle = GetComponent<engine::CircleCollider2D>(); circle && actorData2D)
        circle->SetRadius(actorData2D->collisionSphereRadius);
}

glm::vec3 Actor2D::InitialLookDirection() {
    return glm::vec3(0.0f, 1.0f, 0.0f);
}

void Actor2D::Setup() {
    Actor::Setup();
    if (hasSpriteRenderer) {
        angleIntervalsForSprite.clear();
        int n = actorData2D ? actorData2D->spriteDirectionAngles : 0;
        // Evenly spaced from 0: n = 8 gives 0, 45, 90 and so on to 315. With n = 0 the table stays
        // empty and UpdateRotationSprite does nothing.
        for (int i = 0; i < n; ++i) angleIntervalsForSprite.push_back(360.0f / float(n) * float(i));
    }
    // A reused object subscribes again: the disable step ends the old one.
    disposableRotationEvent.Dispose();
    engine::Ref<Actor2D> self(this);
    disposableRotationEvent = engine::Timers::ThrottleFirst(0.15, [self] {
                                  if (auto* a = self.Get()) a->UpdateRotationSprite();
                              }).AddTo(*this);
}

void Actor2D::MoveStep() {
    MoveStepWith(engine::Time::DeltaTime());
}

// Tries the full step, then x alone, then y alone, so an actor pushing diagonally into a wall
// slides along it. From (0, 0) with input (0.6, 0.8), speed 5 and d = 0.1 the target is (0.3,
// 0.4); a wall above leaves (0.3, 0).
void Actor2D::MoveStepWith(float d) {
    if (!CanMove() || hasAgent) return;
    engine::Transform& tr = GetTransform();
    glm::vec3 p = tr.Position();
    float r = actorData2D ? actorData2D->collisionSphereRadius : 0.5f;
    glm::vec2 in = MovementInput();
    glm::vec2 t(p.x + in.x * speed * d, p.y + in.y * speed * d);
    if (IsFree(t, r, whatIsCollision)) {
        tr.SetPosition(glm::vec3(t.x, t.y, p.z));
        return;
    }
    bool moved = false;
    if (IsFree({t.x, p.y}, r, whatIsCollision)) {
        tr.SetPosition(glm::vec3(t.x, p.y, p.z));
        moved = true;
    }
    // Starts from p again, so when each axis is free on its own the y move replaces the x move.
    if (IsFree({p.x, t.y}, r, whatIsCollision)) {
        tr.SetPosition(glm::vec3(p.x, t.y, p.z));
        moved = true;
    }
    if (!moved) {
        speed = 0.0f;
        SetVelocity(glm::vec3(0.0f));
    }
}

void Actor2D::RotateStep() {
    if (!CanRotate()) return;
    if (hasSpriteRenderer) {
        disposableRotationEvent();
        return;
    }
    if (hasRigidBody) return;
    engine::Transform& tr = GetTransform();
    glm::vec3 look = LookDirection();
    glm::vec3 up(look.x, look.y, 0.0f);
    if (glm::length(up) < 1e-6f) return;  // no direction to turn to
    glm::quat target = engine::Quaternion::LookRotation(glm::vec3(0, 0, 1), up);
    glm::quat current = tr.Rotation();
    // q and -q are the same rotation, so the absolute value picks the shorter way round.
    float dot = std::abs(glm::dot(current, target));
    float angle =
        dot > 0.999999f ? 0.0f : 2.0f * std::acos(std::min(dot, 1.0f)) * engine::Mathf::Rad2Deg;
    float smooth = actorData ? actorData->rotationSmoothTime : 0.4f;
    // Largest turn this frame in degrees: 0.4 at 0.02 s gives 8. With 90 degrees to go the slerp
    // fraction is 8 / 90, which keeps the turn rate constant; the branch for angle 0 avoids a
    // division by zero.
    float step = smooth * 1000.0f * engine::Time::DeltaTime();
    if (angle == 0.0f)
        tr.SetRotation(target);
    else
        tr.SetRotation(engine::Quaternion::Slerp(current, target, std::min(1.0f, step / angle)));
}

// Expects evenly spaced entries starting at 0. With 8 entries half a sector is 22.5: -90 wraps to
// 270 and matches it, while 350 is too far from 315 and falls through to the front entry, 0, its
// neighbour across the wrap.
float Actor2D::SectorFor(float a, const std::vector<float>& table) {
    if (table.empty()) return 0.0f;
    a = a - std::floor(a / 360.0f) * 360.0f;
    a = engine::Mathf::Clamp(a, 0.0f, 360.0f);
    float half = 180.0f / float(table.size());
    for (float e : table)
        if (std::abs(a - e) <= half) return e;
    return table.front();
}

void Actor2D::UpdateRotationSprite() {
    engine::Animator* anim = Animator();
    if (!hasSpriteRenderer || !anim || angleIntervalsForSprite.empty()) return;
    glm::vec3 look = LookDirection();
    float a = engine::Mathf::Atan2Deg(look.y, look.x);
    float e = SectorFor(a, angleIntervalsForSprite);
    // The integer goes first, so the direction is already in place when the trigger fires.
    anim->SetInteger(AnimID_Direction, int32_t(std::lround(e)));
    anim->SetTrigger(AnimID_ChangeDirection);
}

void Actor2D::LateUpdate() {
    UpdateSpeed();
    if (hasSpriteRenderer)
        if (auto* sr = spriteRenderer.Get())
            if (auto* c = cam.Get()) sr->GetTransform().SetRotation(c->GetTransform().Rotation());
    // Stored after UpdateSpeed, so that call runs before this frame's position replaces the last
    // one.
    lastPosition = GetTransform().Position();
}

void Actor2D::FixedUpdate() {
    if (!hasRigidBody) return;
    glm::vec2 in = MovementInput();
    if (IsZero(in)) return;
    if (auto* body = rb2D.Get()) body->AddForce(in * speed * engine::Time::FixedDeltaTime());
}

void Actor2D::OnDisable() {
    disposableRotationEvent.Dispose();
}

// ---- wheels and the car -------------------------------------------------------------

void WheelSpinner::Update() {
    glm::vec3 r = rotation * engine::Time::DeltaTime();
    if (r != glm::vec3(0.0f)) GetTransform().Rotate(r, engine::Space::Self);
}

void ActorCar2D::Awake() {
    Actor2D::Awake();
    carData2D = dynamic_cast<ActorCarData2D*>(actorData);
}

void ActorCar2D::FixedUpdate() {
    DriveStep(engine::Time::FixedDeltaTime());
}

// Torque turns the car towards the stick and force pushes it along its up axis; then the brake and
// the speed limit rewrite the velocity. The reported speed and the wheel spin use the velocity
// after those edits.
void ActorCar2D::DriveStep(float s) {
    engine::Rigidbody2D* body = rb2D.Get();
    if (!body) return;
    glm::vec3 up3 = GetTransform().Up();
    glm::vec2 u(up3.x, up3.y);
    glm::vec2 i = MovementInput();
    float smooth = actorData ? actorData->rotationSmoothTime : 0.4f;
    float accel = actorData ? actorData->movementAccel : 0.0f;

    float m = std::sqrt(glm::dot(u, u) * glm::dot(i, i));
    float angle = 0.0f;
    if (m >= 1e-15f)
        angle = std::acos(engine::Mathf::Clamp(glm::dot(u, i) / m, -1.0f, 1.0f)) *
                engine::Mathf::Rad2Deg;
    // acos gives no side, so the cross product supplies it: facing up with the stick to the right
    // gives 0 * 0 - 1 * 1 = -1, hence a torque input of -90, clockwise.
    float sign = (u.x * i.y - u.y * i.x) >= 0.0f ? 1.0f : -1.0f;
    torqueInput = sign * angle;
    body->AddTorque(s * (torqueInput * smooth * 200.0f));

    glm::vec2 w = u;  // the body's up axis is the transform's on the plane
    // Grows with the square of the stick's length: half tilt gives a quarter of the force.
    glm::vec2 force = w * (glm::dot(i, i) * accel * 100.0f) * s;
    body->AddForce(force);
    rb2DAppliedForce = glm::vec3(force, 0.0f);

    glm::vec2 v = body->Velocity();
    if (IsZero(i)) {
        // The brake keeps a share of the velocity each step. A strength of 0
        // or less brakes nothing (not an infinite velocity), and the share
        // never exceeds 1, so releasing the stick never speeds the car up.
        float b = carData2D ? carData2D->breakStrength : 0.0f;
        if (b > 0.0f && std::isfinite(b)) {
            // With b = 0.1 and a step of 0.02, a share of 0.2 remains.
            float keep = engine::Mathf::Clamp((1.0f / b) * s, 0.0f, 1.0f);
            v *= keep;
            body->SetVelocity(v);
        }
    }
    float maxSpeed = MaxMovementSpeed();
    // A negative limit means no limit. Only the length is cut: (12, 16) under a limit of 10
    // becomes (6, 8).
    if (maxSpeed >= 0.0f && glm::dot(v, v) > maxSpeed * maxSpeed) {
        float len = glm::length(v);
        v = len > 0.0f ? v * (maxSpeed / len) : glm::vec2(0.0f);
        body->SetVelocity(v);
    }
    rb2DVelocityMag = glm::length(v);
    float spin = 0.0f;
    // Without car data or a positive limit to divide by, the wheels are set to stand still.
    if (carData2D && maxSpeed > 0.0f)
        spin = carData2D->maxWheelRotationSpeed *
               engine::Mathf::Clamp(glm::dot(v, v) / maxSpeed, 0.0f, 1.0f);
    for (auto& ws : wheelSpinners)
        if (WheelSpinner* w2 = ws.Get()) w2->rotation = glm::vec3(spin, 0.0f, 0.0f);
}

void RegisterActor2D(rt::TypeRegistry& reg) {
    constexpr const char* kModule = "Game";
    reg.Register<ActorData2D>("ActorData2D", kModule)
        .Base<Gearkit::Actors::ActorData>()
        .Field("collisionSphereRadius", &ActorData2D::collisionSphereRadius)
        .Field("spriteDirectionAngles", &ActorData2D::spriteDirectionAngles);
    reg.Register<ActorCarData2D>("ActorCarData2D", kModule)
        .Base<ActorData2D>()
        .Field("breakStrength", &ActorCarData2D::breakStrength)
        .Field("maxWheelRotationSpeed", &ActorCarData2D::maxWheelRotationSpeed);
    engine::RegisterComponent<Actor2D>("Actor2D", kModule)
        .Base<Gearkit::Actors::Actor>()
        .Field("spriteRenderer", &Actor2D::spriteRenderer)
        .Field("rb2D", &Actor2D::rb2D)
        .Field("cam", &Actor2D::cam);
    engine::RegisterComponent<WheelSpinner>("WheelSpinner", kModule)
        .Base<engine::Behaviour>()
        .Field("rotation", &WheelSpinner::rotation);
    engine::RegisterComponent<ActorCar2D>("ActorCar2D", kModule)
        .Base<Actor2D>()
        .Field("wheelSpinners", &ActorCar2D::wheelSpinners);
    // Both animator ids are 0 until this call.
    Actor2D::SetupAnimParams();
}
