/*
 * Converts between screen points and the plane of a UI rectangle. A hit test casts a ray from the
 * screen point, meets the rectangle's plane in world space, moves that point into local space and
 * compares it with the rectangle. Each step passes failure on as false, leaving the output
 * untouched. Without a camera, screen coordinates are used directly as world x and y.
 */
#include "engine/ui/RectTransformUtility.h"

#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"

namespace engine {

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(const RectTransform& rect,
                                                              glm::vec2 screenPoint,
                                                              const Camera* camera,
                                                              glm::vec3& worldPoint) {
    glm::vec3 origin, dir;
    if (camera) {
        origin = camera->ScreenToWorldPoint(glm::vec3(screenPoint, 0));
        dir = camera->GetTransform().Rotation() * glm::vec3(0, 0, 1);
    } else {
        // The starting depth doesn't affect the result, since the distance below may be negative
        // and planes behind the start are met too.
        origin = glm::vec3(screenPoint, -1000);
        dir = glm::vec3(0, 0, 1);
    }
    const Transform& t = rect.GetTransform();
    glm::vec3 normal = t.Rotation() * glm::vec3(0, 0, 1);
    float denom = glm::dot(dir, normal);
    // A rectangle seen edge-on has no single meeting point, and dividing by a value this small
    // would give a useless distance.
    if (std::abs(denom) < 1e-6f) return false;
    // With no camera and an unrotated rectangle at z 0, this is 1000 / 1, which brings the point
    // to z 0 with x and y unchanged.
    float dist = glm::dot(t.Position() - origin, normal) / denom;
    worldPoint = origin + dir * dist;
    return true;
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform& rect,
                                                              glm::vec2 screenPoint,
                                                              const Camera* camera,
                                                              glm::vec2& localPoint) {
    glm::vec3 world;
    if (!ScreenPointToWorldPointInRectangle(rect, screenPoint, camera, world)) return false;
    // Undoing the Transform's rotation and scale lets the containment test compare plain x and y
    // ranges.
    glm::vec3 local = rect.GetTransform().InverseTransformPoint(world);
    localPoint = glm::vec2(local.x, local.y);
    return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform& rect,
                                                        glm::vec2 screenPoint,
                                                        const Camera* camera) {
    glm::vec2 local;
    if (!ScreenPointToLocalPointInRectangle(rect, screenPoint, camera, local)) return false;
    Rect r = rect.GetRect();
    // Edges count as inside, so adjacent elements share their border.
    return local.x >= r.XMin() && local.x <= r.XMax() && local.y >= r.YMin() && local.y <= r.YMax();
}

glm::vec2 RectTransformUtility::WorldToScreenPoint(const Camera* camera, glm::vec3 worldPoint) {
    if (!camera) return glm::vec2(worldPoint.x, worldPoint.y);
    glm::vec3 s = camera->WorldToScreenPoint(worldPoint);
    return glm::vec2(s.x, s.y);
}

}  // namespace engine
