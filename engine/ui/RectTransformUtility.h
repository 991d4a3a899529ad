#pragma once
// Conversions between screen points and UI rectangles. A null camera means
// a screen-space canvas, whose world units are screen pixels.

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace engine {

class Camera;
class RectTransform;

struct RectTransformUtility {
    // The point of the rectangle's plane under the screen point, in the
    // rectangle's local space; false when the plane is edge-on.
    static bool ScreenPointToLocalPointInRectangle(const RectTransform& rect, glm::vec2 screenPoint,
                                                   const Camera* camera, glm::vec2& localPoint);
    static bool ScreenPointToWorldPointInRectangle(const RectTransform& rect, glm::vec2 screenPoint,
                                                   const Camera* camera, glm::vec3& worldPoint);
    static bool RectangleContainsScreenPoint(const RectTransform& rect, glm::vec2 screenPoint,
                                             const Camera* camera = nullptr);
    static glm::vec2 WorldToScreenPoint(const Camera* camera, glm::vec3 worldPoint);
};

}  // namespace engine
