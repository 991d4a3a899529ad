/*
 * Answers ray, segment and sphere queries by handing them to the PhysicsWorld3D of a world, and
 * holds the gravity and trigger settings. The static calls work on the current world: they wrap it
 * in a PhysicsScene, except for RaycastAll, which asks PhysicsWorld3D directly. Where no 3D
 * physics is found, a query returns false, zero or an empty list. Ray hits arrive sorted by
 * distance, and the single-hit and buffer forms depend on that order. The last function registers
 * the component types and their serialized fields.
 */
#include "engine/physics3d/Physics.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Debug.h"
#include "engine/core/RegisterTypes.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics3d/CharacterController.h"
#include "engine/physics3d/Collider.h"
#include "engine/physics3d/Collision.h"
#include "engine/physics3d/PhysicsWorld3D.h"
#include "engine/physics3d/Rigidbody.h"

namespace engine {

namespace {
struct Settings3D {
    glm::vec3 gravity{0.0f, -9.81f, 0.0f};
    bool queriesHitTriggers = true;
};
// Looked up again on each call, so a getter and a setter reach the same settings only while the
// same context is current.
Settings3D& Settings() {
    return World::CurrentContextOrWorldless<Settings3D>();
}
}  // namespace

// The body is looked up when asked, not stored with the hit, so the answer reflects the collider's
// attachment at that moment. Null for an empty hit or a collider without a body.
Rigidbody* RaycastHit::Rigidbody() const {
    return collider ? collider->AttachedRigidbody() : nullptr;
}
Transform* RaycastHit::GetTransform() const {
    return collider ? &collider->GetTransform() : nullptr;
}

Object* Collision::GameObject() const {
    return collider_ ? &collider_->GetObject() : nullptr;
}
Transform* Collision::GetTransform() const {
    return collider_ ? &collider_->GetTransform() : nullptr;
}

glm::vec3 Physics::Gravity() {
    return Settings().gravity;
}
// A non-finite gravity is refused and the old value stays. Integrate adds gravity to the stored
// velocities, so one NaN would spread into them and then into positions, and later steps could not
// get rid of it.
void Physics::SetGravity(glm::vec3 g) {
    if (!std::isfinite(g.x) || !std::isfinite(g.y) || !std::isfinite(g.z)) {
        Debug::LogError("Physics.SetGravity: the gravity must be finite");
        return;
    }
    Settings().gravity = g;
}
bool Physics::QueriesHitTriggers() {
    return Settings().queriesHitTriggers;
}
void Physics::SetQueriesHitTriggers(bool hit) {
    Settings().queriesHitTriggers = hit;
}

// ---- physics scenes ------------------------------------------------------------------

PhysicsScene PhysicsScene::Of(const Scene& scene) {
    return PhysicsScene(&scene.GetWorld());
}
// Looks the physics up on each call instead of caching it, so a PhysicsScene turns invalid once
// its world's 3D physics is destroyed. The World pointer itself is not owned and has to outlive
// this object.
PhysicsWorld3D* PhysicsScene::Get() const {
    return world_ ? PhysicsWorld3D::Of(*world_) : nullptr;
}
bool PhysicsScene::IsValid() const {
    return Get() != nullptr;
}

// Collects all hits and keeps the first, which is the nearest because the list is sorted. On a
// miss *hit is left untouched, so callers must test the return value before reading it.
bool PhysicsScene::Raycast(glm::vec3 origin, glm::vec3 direction, RaycastHit* hit,
                           float maxDistance, int layerMask,
                           QueryTriggerInteraction triggers) const {
    PhysicsWorld3D* w = Get();
    if (!w) return false;
    auto hits = w->Raycast(origin, direction, maxDistance, layerMask, triggers);
    if (hits.empty()) return false;
    if (hit) *hit = hits.front();
    return true;
}

int PhysicsScene::RaycastNonAlloc(glm::vec3 origin, glm::vec3 direction,
                                  std::span<RaycastHit> results, float maxDistance, int layerMask,
                                  QueryTriggerInteraction triggers) const {
    PhysicsWorld3D* w = Get();
    if (!w || results.empty()) return 0;
    auto hits = w->Raycast(origin, direction, maxDistance, layerMask, triggers);
    // With 5 hits and room for 3, the 3 nearest are copied and 3 is returned. Entries past the
    // returned count keep their old contents.
    size_t n = std::min(hits.size(), results.size());
    std::copy_n(hits.begin(), n, results.begin());
    return int(n);
}

std::vector<Collider*> PhysicsScene::OverlapSphere(glm::vec3 center, float radius, int layerMask,
                                                   QueryTriggerInteraction triggers) const {
    PhysicsWorld3D* w = Get();
    return w ? w->OverlapSphere(center, radius, layerMask, triggers) : std::vector<Collider*>{};
}

// With no current world this wraps a null pointer, which makes an invalid scene whose queries find
// nothing.
PhysicsScene Physics::DefaultPhysicsScene() {
    return PhysicsScene(World::Current());
}

std::vector<Collider*> Physics::OverlapSphere(glm::vec3 center, float radius, int layerMask,
                                              QueryTriggerInteraction triggers) {
    return DefaultPhysicsScene().OverlapSphere(center, radius, layerMask, triggers);
}

bool Physics::Raycast(glm::vec3 origin, glm::vec3 direction, RaycastHit* hit, float maxDistance,
                      int layerMask, QueryTriggerInteraction triggers) {
    return DefaultPhysicsScene().Raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}

int Physics::RaycastNonAlloc(glm::vec3 origin, glm::vec3 direction, std::span<RaycastHit> results,
                             float maxDistance, int layerMask, QueryTriggerInteraction triggers) {
    return DefaultPhysicsScene().RaycastNonAlloc(origin, direction, results, maxDistance, layerMask,
                                                 triggers);
}

std::vector<RaycastHit> Physics::RaycastAll(glm::vec3 origin, glm::vec3 direction,
                                            float maxDistance, int layerMask,
                                            QueryTriggerInteraction triggers) {
    PhysicsWorld3D* w = PhysicsWorld3D::Current();
    return w ? w->Raycast(origin, direction, maxDistance, layerMask, triggers)
             : std::vector<RaycastHit>{};
}

// Turns the segment into a ray of unit direction limited to the segment's length, so hit distances
// are in world units from start. From (0,0,0) to (0,0,4) gives direction (0,0,1) and a reach of 4.
bool Physics::Linecast(glm::vec3 start, glm::vec3 end, RaycastHit* hit, int layerMask,
                       QueryTriggerInteraction triggers) {
    glm::vec3 d = end - start;
    float len = glm::length(d);
    // Written as a negated comparison so that a NaN length is refused along with a zero one,
    // before the division below.
    if (!(len > 0.0f)) return false;
    return Raycast(start, d / len, hit, len, layerMask, triggers);
}

// The quoted field names are independent of the C++ member names, so a member can be renamed while
// its string stays the same. Collider is registered ahead of the four types that name it as their
// base, and its isTrigger and center are listed only there.
void RegisterPhysics3DTypes() {
    auto& reg = rt::TypeRegistry::Instance();
    using M = rt::FieldMarks;
    RegisterComponent<Rigidbody>("Engine.Rigidbody", "Engine")
        .Base<Component>()
        .Field("mass", &Rigidbody::mass_, M::EngineSerializeField)
        .Field("drag", &Rigidbody::drag_, M::EngineSerializeField)
        .Field("useGravity", &Rigidbody::useGravity_, M::EngineSerializeField)
        .Field("isKinematic", &Rigidbody::isKinematic_, M::EngineSerializeField);
    RegisterComponent<Collider>("Engine.Collider", "Engine")
        .Base<Behaviour>()
        .Field("isTrigger", &Collider::isTrigger_, M::EngineSerializeField)
        .Field("center", &Collider::center_, M::EngineSerializeField);
    RegisterComponent<SphereCollider>("Engine.SphereCollider", "Engine")
        .Base<Collider>()
        .Field("radius", &SphereCollider::radius_, M::EngineSerializeField);
    RegisterComponent<BoxCollider>("Engine.BoxCollider", "Engine")
        .Base<Collider>()
        .Field("size", &BoxCollider::size_, M::EngineSerializeField);
    RegisterComponent<CapsuleCollider>("Engine.CapsuleCollider", "Engine")
        .Base<Collider>()
        .Field("radius", &CapsuleCollider::radius_, M::EngineSerializeField)
        .Field("height", &CapsuleCollider::height_, M::EngineSerializeField)
        .Field("direction", &CapsuleCollider::direction_, M::EngineSerializeField);
    RegisterComponent<CharacterController>("Engine.CharacterController", "Engine")
        .Base<Collider>()
        .Field("radius", &CharacterController::radius_, M::EngineSerializeField)
        .Field("height", &CharacterController::height_, M::EngineSerializeField)
        .Field("slopeLimit", &CharacterController::slopeLimit_, M::EngineSerializeField);
    (void)reg;
}

}  // namespace engine
