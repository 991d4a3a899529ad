#pragma once
// An orthographic camera looking down -z at the game plane. It can follow a
// target with an offset and smoothing, and keep its view inside bounds.
// Screen points are pixels from the bottom left of the screen.

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Math.h"  // glm value types for the registry
#include "engine/core/Object.h"
#include "engine/render/Rect.h"

namespace engine {

class World;

class Camera : public Behaviour {
public:
    float orthographicSize = 5;  // half the view height in world units
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
    float depth = 0;           // cameras draw in ascending depth
    int32_t cullingMask = -1;  // layers drawn

    Ref<Transform> followTarget;
    glm::vec3 followOffset{0, 0, 0};
    float followSmoothTime = 0;  // seconds to catch up; 0 snaps
    bool useBounds = false;      // keep the view inside boundsMin..boundsMax
    glm::vec2 boundsMin{0, 0};
    glm::vec2 boundsMax{0, 0};

    Camera();
    ~Camera() override;

    // The enabled camera tagged "MainCamera" in the current world, else its
    // first enabled camera; null when there is none.
    static Camera* Main();
    // Enabled cameras of a world in drawing order.
    static std::vector<Camera*> AllCameras(const World& world);


    // Starts following (null stops); the camera jumps to the target at once.
    void Follow(Transform* target);
    Transform* FollowTarget() const { return followTarget.Get(); }
    // Moves to the followed target's position plus offset, then the bounds.
    void SnapToTarget();

    int PixelWidth() const;
    int PixelHeight() const;
    float Aspect() const;
    // The world rectangle in view.
    Rect ViewRect() const;

    glm::vec3 WorldToScreenPoint(glm::vec3 world) const;
    glm::vec3 ScreenToWorldPoint(glm::vec3 screen) const;
    // World units to pixels of an output of that size (origin top left).
    glm::mat4 WorldToPixels(glm::ivec2 outputSize) const;

    void LateUpdate() override;

private:
    glm::vec3 ApplyBounds(glm::vec3 position) const;
    glm::vec3 velocity_{0, 0, 0};

protected:
    void OnAttach(World& world) override;
    void OnDetach(World& world) override;
};

}  // namespace engine
