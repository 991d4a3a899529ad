#pragma once
// The 2D physics settings and queries. Settings (gravity, the 32-layer
// collision matrix, whether queries see triggers) are project-wide and shared
// by every world; the queries and per-pair ignores act on the current world's
// PhysicsWorld2D. Layer masks are bit masks over object layers (bit n = layer
// n); -1 selects every layer.
//
// Project settings file (data/ProjectSettings/physics2d.yaml, all optional):
//   gravity: [0, -9.81]
//   queriesHitTriggers: true
//   queriesStartInColliders: true
//   ignoreLayerCollisions:      # pairs of layers (0..31) that never collide
//     - [8, 9]
//     - [10, 10]

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

class Collider2D;
class Rigidbody2D;
class Transform;
class Object;

struct RaycastHit2D {
    Collider2D* collider = nullptr;
    glm::vec2 point{0.0f};
    glm::vec2 normal{0.0f};
    float distance = 0.0f;
    float fraction = 0.0f;  // of the cast length

    explicit operator bool() const { return collider != nullptr; }
    Rigidbody2D* Rigidbody() const;
    engine::Transform* GetTransform() const;
};

class Physics2D {
public:
    static constexpr int AllLayers = -1;
    static constexpr int kLayerCount = 32;

    static glm::vec2 Gravity();
    static void SetGravity(glm::vec2 g);

    // Whether two layers collide (both orders at once); all pairs do by default.
    static void SetLayerCollision(int layerA, int layerB, bool collide);
    static void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true) {
        SetLayerCollision(layerA, layerB, !ignore);
    }
    static bool GetIgnoreLayerCollision(int layerA, int layerB);
    // The layers that `layer` collides with, as a mask.
    static int GetLayerCollisionMask(int layer);
    static void SetLayerCollisionMask(int layer, int mask);

    // Stops (or resumes) contacts between two colliders, triggers included.
    // Kept while both live; contacts they have now end at the next step.
    static void IgnoreCollision(Collider2D& a, Collider2D& b, bool ignore = true);
    static bool GetIgnoreCollision(const Collider2D& a, const Collider2D& b);

    static bool QueriesHitTriggers();
    static void SetQueriesHitTriggers(bool hit);
    static bool QueriesStartInColliders();
    static void SetQueriesStartInColliders(bool start);

    // Reads the project settings file. A missing file keeps the current
    // settings; a malformed one is logged and changes nothing. True on success.
    static bool LoadSettings(const std::filesystem::path& file, std::string* error = nullptr);
    // data/ProjectSettings/physics2d.yaml under the application's data folder.
    static std::filesystem::path DefaultSettingsFile();
    // Back to the built-in defaults.
    static void ResetSettings();

    // ---- queries on the current world (empty results without 2D physics)
    // The collider with the lowest z inside the circle (ties: the earliest made).
    static Collider2D* OverlapCircle(glm::vec2 point, float radius, int layerMask = AllLayers);
    static std::vector<Collider2D*> OverlapCircleAll(glm::vec2 point, float radius,
                                                     int layerMask = AllLayers);
    static Collider2D* OverlapPoint(glm::vec2 point, int layerMask = AllLayers);
    // The first hit along the ray (a ray starting inside a collider hits it at
    // distance 0 while queries start in colliders).
    static RaycastHit2D Raycast(glm::vec2 origin, glm::vec2 direction, float distance = INFINITY,
                                int layerMask = AllLayers);
    // Every hit along the ray, nearest first.
    static std::vector<RaycastHit2D> RaycastAll(glm::vec2 origin, glm::vec2 direction,
                                                float distance = INFINITY,
                                                int layerMask = AllLayers);
    static RaycastHit2D Linecast(glm::vec2 start, glm::vec2 end, int layerMask = AllLayers);
    static glm::vec2 ClosestPoint(glm::vec2 position, const Collider2D& collider);
    // Pushes transforms moved since the last step into the bodies now, so that
    // queries see them.
    static void SyncTransforms();
};

// Registers Rigidbody2D and the colliders ("Engine.Rigidbody2D",
// "Engine.CircleCollider2D", ...) with the type registry.
void RegisterPhysics2DTypes();

}  // namespace engine
