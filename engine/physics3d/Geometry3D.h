#pragma once
// World-space shapes and the exact tests the 3D physics needs: closest points,
// overlap with a push-out direction, and ray hits. Spheres are treated as
// capsules whose segment has zero length.

#include <optional>
#include <variant>

#include <glm/glm.hpp>

namespace engine::geom3d {

struct Sphere {
    glm::vec3 center{0.0f};
    float radius = 0.5f;
};

// An oriented box: the columns of `axes` are its unit axes in world space.
struct Box {
    glm::vec3 center{0.0f};
    glm::vec3 half{0.5f};
    glm::mat3 axes{1.0f};
};

// All points within `radius` of the segment a-b.
struct Capsule {
    glm::vec3 a{0.0f};
    glm::vec3 b{0.0f};
    float radius = 0.5f;
};

using Shape = std::variant<Sphere, Box, Capsule>;

struct Aabb {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    bool Overlaps(const Aabb& o) const {
        return min.x <= o.max.x && max.x >= o.min.x && min.y <= o.max.y && max.y >= o.min.y &&
               min.z <= o.max.z && max.z >= o.min.z;
    }
};

Aabb Bounds(const Shape& s);

// The point of the shape nearest to p; p itself when p is inside.
glm::vec3 ClosestPoint(const Shape& s, glm::vec3 p);

// Closest points between segments p1-q1 and p2-q2.
void ClosestSegmentSegment(glm::vec3 p1, glm::vec3 q1, glm::vec3 p2, glm::vec3 q2, glm::vec3& c1,
                           glm::vec3& c2);
glm::vec3 ClosestPointOnSegment(glm::vec3 a, glm::vec3 b, glm::vec3 p);

// How to move `a` so that it stops overlapping `b`: along `normal` (unit, pointing
// from b towards a) by `depth`. Touching shapes give depth 0.
struct Penetration {
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    float depth = 0.0f;
};
std::optional<Penetration> Penetrate(const Shape& a, const Shape& b);
bool Overlap(const Shape& a, const Shape& b);

struct RayHit {
    float distance = 0.0f;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
};
// A ray from `origin` along unit `dir` up to maxDistance. A ray that starts inside a
// shape does not hit it.
std::optional<RayHit> Raycast(const Shape& s, glm::vec3 origin, glm::vec3 dir, float maxDistance);

}  // namespace engine::geom3d
