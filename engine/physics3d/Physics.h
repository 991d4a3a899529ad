#pragma once
// 3D physics settings and queries. Queries read the colliders' transforms as
// they are now. Layer masks are bit masks over object layers (-1: all); rays
// skip layer 2 ("Ignore Raycast") unless a mask says otherwise. A ray that
// starts inside a collider does not hit it.

#include <cmath>
#include <span>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

class Collider;
class Rigidbody;
class Transform;
class Scene;
class World;
class PhysicsWorld3D;

enum class QueryTriggerInteraction { UseGlobal = 0, Ignore = 1, Collide = 2 };

struct RaycastHit {
    Collider* collider = nullptr;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;
    engine::Rigidbody* Rigidbody() const;
    engine::Transform* GetTransform() const;
};

// The 3D physics of one world (all scenes of a world share it).
class PhysicsScene {
public:
    PhysicsScene() = default;
    explicit PhysicsScene(const World* world) : world_(world) {}
    static PhysicsScene Of(const Scene& scene);
    bool IsValid() const;

    bool Raycast(glm::vec3 origin, glm::vec3 direction, RaycastHit* hit = nullptr,
                 float maxDistance = INFINITY, int layerMask = ~(1 << 2),
                 QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) const;
    // Every hit (nearest first) up to the buffer's size; returns how many.
    int RaycastNonAlloc(
        glm::vec3 origin, glm::vec3 direction, std::span<RaycastHit> results,
        float maxDistance = INFINITY, int layerMask = ~(1 << 2),
        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) const;
    std::vector<Collider*> OverlapSphere(
        glm::vec3 center, float radius, int layerMask = -1,
        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal) const;

private:
    PhysicsWorld3D* Get() const;
    const World* world_ = nullptr;
};

class Physics {
public:
    static constexpr int AllLayers = -1;
    static constexpr int IgnoreRaycastLayer = 1 << 2;
    static constexpr int DefaultRaycastLayers = ~IgnoreRaycastLayer;

    static glm::vec3 Gravity();
    static void SetGravity(glm::vec3 g);
    static bool QueriesHitTriggers();
    static void SetQueriesHitTriggers(bool hit);

    // On the current world.
    static PhysicsScene DefaultPhysicsScene();
    static std::vector<Collider*> OverlapSphere(
        glm::vec3 center, float radius, int layerMask = AllLayers,
        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(glm::vec3 origin, glm::vec3 direction, RaycastHit* hit = nullptr,
                        float maxDistance = INFINITY, int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static int RaycastNonAlloc(
        glm::vec3 origin, glm::vec3 direction, std::span<RaycastHit> results,
        float maxDistance = INFINITY, int layerMask = DefaultRaycastLayers,
        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static std::vector<RaycastHit> RaycastAll(
        glm::vec3 origin, glm::vec3 direction, float maxDistance = INFINITY,
        int layerMask = DefaultRaycastLayers,
        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // The first hit on the segment from start to end.
    static bool Linecast(glm::vec3 start, glm::vec3 end, RaycastHit* hit = nullptr,
                         int layerMask = DefaultRaycastLayers,
                         QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
};

// Registers the 3D colliders, Rigidbody and CharacterController
// ("Engine.SphereCollider", ...) with the type registry.
void RegisterPhysics3DTypes();

}  // namespace engine
