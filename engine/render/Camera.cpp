/*
 * Keeps a list of cameras per world and maps between world and screen from a camera's position,
 * rotation and orthographicSize. OnAttach and OnDetach maintain the list that AllCameras filters
 * and sorts, and Main picks from that result. Following moves the transform at once in
 * SnapToTarget or over time in LateUpdate, and both pass the new position through ApplyBounds.
 * WorldToPixels is the one projection, and both point conversions build on it and flip y.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Math.h"
#include "engine/core/World.h"
#include "engine/render/RegisterTypes.h"
#include "engine/render/Screen.h"

namespace engine {

Camera::Camera() = default;
Camera::~Camera() = default;

void Camera::OnAttach(World& world) {
    world.Context<ComponentList<Camera>>().Add(this);
}

void Camera::OnDetach(World& world) {
    world.Context<ComponentList<Camera>>().Remove(this);
}

std::vector<Camera*> Camera::AllCameras(const World& world) {
    std::vector<Camera*> out;
    if (auto* list = world.FindContext<ComponentList<Camera>>())
        for (auto* c : list->items)
            if (c->IsEffectivelyEnabled() && !c->IsDestroyed()) out.push_back(c);
    // Cameras of equal depth keep their list order. Main relies on this sort too: among several
    // tagged cameras the lowest depth wins.
    std::stable_sort(out.begin(), out.end(),
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    return out;
}

Camera* Camera::Main() {
    World* w = World::Current();
    if (!w) return nullptr;
    auto all = AllCameras(*w);
    for (auto* c : all)
        if (c->GetObject().CompareTag("MainCamera")) return c;
    return all.empty() ? nullptr : all.front();
}

void Camera::Follow(Transform* target) {
    followTarget = Ref<Transform>(target);
    // Speed built up towards the old target must not carry over into smoothing towards the new
    // one.
    velocity_ = glm::vec3(0);
    if (target) SnapToTarget();
}

void Camera::SnapToTarget() {
    Transform* t = followTarget.Get();
    glm::vec3 p = GetTransform().Position();
    if (t) {
        glm::vec3 goal = t->Position() + followOffset;
        // Only x and y follow; the camera keeps its own z, so the z of followOffset has no effect.
        p = glm::vec3(goal.x, goal.y, p.z);
    }
    GetTransform().SetPosition(ApplyBounds(p));
}

int Camera::PixelWidth() const {
    return Screen::Width();
}
int Camera::PixelHeight() const {
    return Screen::Height();
}
float Camera::Aspect() const {
    return float(PixelWidth()) / float(std::max(PixelHeight(), 1));
}

Rect Camera::ViewRect() const {
    glm::vec3 p = GetTransform().Position();
    float h = orthographicSize, w = orthographicSize * Aspect();
    return Rect(p.x - w, p.y - h, 2 * w, 2 * h);
}

// Limits the centre so that the view's edges stay inside, with the two corners accepted in either
// order. With orthographicSize 5 and aspect 2 the half width is 10, so x bounds 0 to 50 allow 10
// to 40, while 0 to 16 fix x at 8.
glm::vec3 Camera::ApplyBounds(glm::vec3 p) const {
    if (!useBounds) return p;
    float h = orthographicSize, w = orthographicSize * Aspect();
    auto clampAxis = [](float v, float half, float lo, float hi) {
        // A view wider than the bounds stays centred on them.
        if (hi - lo <= 2 * half) return (lo + hi) * 0.5f;
        return std::clamp(v, lo + half, hi - half);
    };
    p.x = clampAxis(p.x, w, std::min(boundsMin.x, boundsMax.x), std::max(boundsMin.x, boundsMax.x));
    p.y = clampAxis(p.y, h, std::min(boundsMin.y, boundsMax.y), std::max(boundsMin.y, boundsMax.y));
    return p;
}

void Camera::LateUpdate() {
    Transform* t = followTarget.Get();
    glm::vec3 p = GetTransform().Position();
    if (t) {
        glm::vec3 goal = t->Position() + followOffset;
        if (followSmoothTime <= 0) {
            p.x = goal.x;
            p.y = goal.y;
        } else {
            float dt = Time::DeltaTime();
            p.x =
                Mathf::SmoothDamp(p.x, goal.x, velocity_.x, followSmoothTime, Mathf::Infinity, dt);
            p.y =
                Mathf::SmoothDamp(p.y, goal.y, velocity_.y, followSmoothTime, Mathf::Infinity, dt);
        }
    }
    // Bounds apply without a target too, so a camera moved by other code is pulled back here. An
    // unchanged position is not written.
    glm::vec3 bounded = ApplyBounds(p);
    if (bounded != GetTransform().Position()) GetTransform().SetPosition(bounded);
}

// The steps apply right to left: move the camera to the origin, undo its rotation, scale with y
// flipped, then shift to the output's centre. At size 5 and height 720 a unit is 72 pixels, so a
// point one unit above an unrotated camera lands at y 288.
glm::mat4 Camera::WorldToPixels(glm::ivec2 out) const {
    float ppu = float(out.y) / (2.f * std::max(orthographicSize, 0.0001f));
    const Transform& t = GetTransform();
    glm::mat4 view = glm::mat4_cast(glm::inverse(t.Rotation()));
    view = view * glm::translate(glm::mat4(1), -t.Position());
    glm::mat4 toPixels = glm::translate(glm::mat4(1), glm::vec3(out.x * 0.5f, out.y * 0.5f, 0));
    toPixels = glm::scale(toPixels, glm::vec3(ppu, -ppu, 1));
    return toPixels * view;
}

glm::vec3 Camera::WorldToScreenPoint(glm::vec3 world) const {
    glm::ivec2 size(PixelWidth(), PixelHeight());
    glm::vec4 p = WorldToPixels(size) * glm::vec4(world, 1);
    // Pixels from the top become pixels from the bottom; z is the distance
    // in front of the camera.
    return glm::vec3(p.x, float(size.y) - p.y, world.z - GetTransform().Position().z);
}

glm::vec3 Camera::ScreenToWorldPoint(glm::vec3 screen) const {
    glm::ivec2 size(PixelWidth(), PixelHeight());
    glm::mat4 inv = glm::inverse(WorldToPixels(size));
    // The point is unprojected at depth 0; z is rebuilt from the camera's own, reversing the
    // difference WorldToScreenPoint returns.
    glm::vec4 w = inv * glm::vec4(screen.x, float(size.y) - screen.y, 0, 1);
    return glm::vec3(w.x, w.y, GetTransform().Position().z + screen.z);
}

}  // namespace engine

namespace engine {

void RegisterCamera(rt::TypeRegistry& reg) {
    RegisterComponent<Camera>("Engine.Camera", "Engine")
        .Base<Behaviour>()
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("backgroundColor", &Camera::backgroundColor)
        .Field("depth", &Camera::depth)
        .Field("cullingMask", &Camera::cullingMask)
        .Field("followTarget", &Camera::followTarget)
        .Field("followOffset", &Camera::followOffset)
        .Field("followSmoothTime", &Camera::followSmoothTime)
        .Field("useBounds", &Camera::useBounds)
        .Field("boundsMin", &Camera::boundsMin)
        .Field("boundsMax", &Camera::boundsMax);
}

}  // namespace engine
