/*
 * Keeps view objects in step with things that move in the world: a canvas that follows its owner
 * by constraint, a camera that follows the actor last announced, billboards turned with the
 * camera, and an object turned to a scanned enemy. Awake and Start find the parts and subscribe;
 * Update and LateUpdate only turn things. Each event handler holds a Ref to its component and
 * tests it when called, so an event that comes after the component has gone does nothing. The
 * explosion helpers keep no state, and the last function registers the components and their fields
 * by name.
 */
#include "game/View/ViewUtilities.h"

#include <glm/geometric.hpp>

#include "engine/core/Math.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "game/Actor2D.h"
#include "game/PositionConstraint.h"
#include "game/RegisterTypes.h"
#include "game/Targeting.h"
#include "toolkit/Actors/Actor.h"
#include "toolkit/Actors/Damageable.h"

using Gearkit::Actors::Actor;
using Gearkit::Actors::Damageable;

// ---- canvas over the player ------------------------------------------------------

void PlayerCanvasWorld::Start() {
    // Once the canvas is no child of the owner, the owner's turning and scaling do not reach it;
    // the constraint below is what moves it.
    GetTransform().SetParent(nullptr, true);
    if (auto* constraint = GetComponent<PositionConstraint>()) {
        // A single source of weight 1 makes the position follow constraintTransform alone.
        constraint->SetSources({{constraintTransform, 1.0f}});
        constraint->SetConstraintActive(true);
    }
    Actor* owner = Owner();
    if (!owner) return;
    engine::Ref<PlayerCanvasWorld> self(this);
    if (Damageable* d = owner->Damageable()) {
        damageable_ = d;
        // Only the canvas component is switched off, not the object, so this component stays in
        // place to hear the revival.
        death_ = d->Events().OnDeath().AddListener([self] {
            if (auto* s = self.Get(); s && s->canvas) s->canvas->SetEnabled(false);
        });
        revive_ = d->Events().OnRevive().AddListener([self] {
            if (auto* s = self.Get(); s && s->canvas) s->canvas->SetEnabled(true);
        });
    }
    actor_ = owner;
    // The canvas left the owner's hierarchy above, so it would not go with the owner; this
    // listener removes it.
    destroyed_ =
        owner->ActorEventCallbacks().OnActorDestroyed().AddListener([self](engine::Ref<Actor>) {
            if (auto* s = self.Get()) engine::Destroy(s->GetObject());
        });
}

void PlayerCanvasWorld::OnDestroy() {
    Unsubscribe();
}

void PlayerCanvasWorld::Unsubscribe() {
    // The refs are kept as plain components and cast back here. An owner that never had a
    // Damageable, or one already gone, gives null and is skipped.
    if (auto* d = dynamic_cast<Damageable*>(damageable_.Get())) {
        d->Events().OnDeath().RemoveListener(death_);
        d->Events().OnRevive().RemoveListener(revive_);
    }
    if (auto* a = dynamic_cast<Actor*>(actor_.Get()))
        a->ActorEventCallbacks().OnActorDestroyed().RemoveListener(destroyed_);
}

// ---- follow camera ----------------------------------------------------------------

void PlayerCameraHandler::Awake() {
    virtualCamera = GetComponent<engine::Camera>();
}

void PlayerCameraHandler::Start() {
    engine::Ref<PlayerCameraHandler> self(this);
    // Both variables share this handler, so the camera follows whichever changed last.
    auto follow = [self](engine::Ref<Actor> actor) {
        if (auto* h = self.Get()) h->FollowActor(actor);
    };
    if (playerCreatedVariable)
        subscriptions_ += playerCreatedVariable->OnValueChanged.SubscribeScoped(follow);
    if (carReviveVariable)
        subscriptions_ += carReviveVariable->OnValueChanged.SubscribeScoped(follow);
}

// A null actor, as when a variable is cleared, leaves the camera on its previous target.
void PlayerCameraHandler::FollowActor(engine::Ref<Actor> actor) {
    engine::Camera* camera = virtualCamera.Get();
    Actor* a = actor.Get();
    if (camera && a) camera->Follow(&a->GetTransform());
}

// ---- billboard ----------------------------------------------------------------------

engine::Camera* Billboard::MainCamera() const {
    return mainCamera.Get();
}

void Billboard::SetMainCamera(engine::Camera* camera) {
    mainCamera = camera;
}

void Billboard::Awake() {
    _transform = &GetTransform();
    if (GrabMainCameraOnStart) GrabMainCamera();
}

void Billboard::Start() {
    if (NestObject) NestThisObject();
}

// The container takes the object's position before it becomes the parent. LateUpdate then turns
// the container, which leaves the object's own local rotation free for other uses.
void Billboard::NestThisObject() {
    engine::Object& self = GetObject();
    engine::Object& container =
        self.GetWorld().CreateObject("Parent" + self.Name(), self.GetScene());
    container.GetTransform().SetPosition(GetTransform().Position());
    GetTransform().SetParent(&container.GetTransform(), true);
    _parentContainer = &container;
}

void Billboard::GrabMainCamera() {
    mainCamera = engine::Camera::Main();
}

void Billboard::LateUpdate() {
    engine::Camera* camera = mainCamera.Get();
    if (!camera) return;
    engine::Transform* t = nullptr;
    if (NestObject && _parentContainer) t = &_parentContainer->GetTransform();
    // Without nesting, or once the container is gone, the object itself is turned.
    if (!t) t = _transform.Get();
    if (!t) return;
    // Only the camera's rotation counts, not its position, so billboards with equal settings stay
    // parallel. With an unrotated camera and the default offset, an object at (2, 1, 0) looks at
    // (2, 1, -1).
    glm::quat rotation = camera->GetTransform().Rotation();
    t->LookAt(t->Position() + rotation * OffsetDirection, rotation * Up);
}

// ---- turning towards the nearest enemy ---------------------------------------------------

void LookAtTarget2D::Update() {
    ActorScanner2D* s = scanner.Get();
    Actor2D* target = s ? s->FirstObject() : nullptr;
    // With nothing scanned the last rotation stays.
    if (!target) return;
    glm::vec3 d = target->GetTransform().Position() - GetTransform().Position();
    glm::vec2 flat(d.x, d.y);
    float length = glm::length(flat);
    // The object's +y axis is turned to this direction: a target 3 right and 4 up gives (0.6, 0.8,
    // 0). The length test avoids dividing by almost zero.
    glm::vec3 up = length > 1e-5f ? glm::vec3(flat / length, 0) : glm::vec3(0);
    GetTransform().SetRotation(engine::Quaternion::FromToRotation(glm::vec3(0, 1, 0), up));
}

// ---- explosion force --------------------------------------------------------------------

glm::vec2 RigidBody2DExtensions::ExplosionForce(glm::vec2 bodyPosition, float explosionForce,
                                                glm::vec2 explosionPosition,
                                                float upwardsModifier) {
    glm::vec2 r = bodyPosition - explosionPosition;
    float d = glm::length(r);
    glm::vec2 dir(0);
    if (upwardsModifier != 0) {
        // The lift bends only the direction; the strength below uses the real distance. A body 0.5
        // to the right, with force 10 and modifier 0.5, is pushed along (0.71, 0.71) with strength
        // 5.
        glm::vec2 lifted(r.x, r.y + upwardsModifier);
        float length = glm::length(lifted);
        if (length > 1e-5f) dir = lifted / length;
    } else if (d > 0) {
        // Exactly at the centre there is no direction to push along.
        dir = r / d;
    }
    float strength = glm::clamp(1 - d, 0.0f, 1.0f) * explosionForce;
    return dir * strength;
}

void RigidBody2DExtensions::AddExplosionForce(engine::Rigidbody2D& body, float explosionForce,
                                              glm::vec2 explosionPosition, float upwardsModifier,
                                              engine::ForceMode2D mode) {
    glm::vec2 f =
        ExplosionForce(body.Position(), explosionForce, explosionPosition, upwardsModifier);
    // A body out of range gets no call at all.
    if (f != glm::vec2(0)) body.AddForce(f, mode);
}

void RegisterViewUtilities(rt::TypeRegistry&) {
    engine::RegisterComponent<PlayerCanvasWorld>("PlayerCanvasWorld", "Game")
        .Base<Gearkit::Actors::OwnableBehaviour>()
        .Field("canvas", &PlayerCanvasWorld::canvas)
        .Field("constraintTransform", &PlayerCanvasWorld::constraintTransform);
    engine::RegisterComponent<PlayerCameraHandler>("PlayerCameraHandler", "Game")
        .Base<engine::Behaviour>()
        .Field("playerCreatedVariable", &PlayerCameraHandler::playerCreatedVariable)
        .Field("carReviveVariable", &PlayerCameraHandler::carReviveVariable);
    engine::RegisterComponent<Billboard>("Billboard", "Game")
        .Base<engine::Behaviour>()
        .Field("MainCamera", &Billboard::mainCamera)
        .Field("GrabMainCameraOnStart", &Billboard::GrabMainCameraOnStart)
        .Field("NestObject", &Billboard::NestObject)
        .Field("OffsetDirection", &Billboard::OffsetDirection)
        .Field("Up", &Billboard::Up);
    engine::RegisterComponent<LookAtTarget2D>("LookAtTarget2D", "Game")
        .Base<engine::Behaviour>()
        .Field("scanner", &LookAtTarget2D::scanner);
}
