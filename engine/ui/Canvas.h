#pragma once
// A UI canvas. A screen-space canvas covers the screen: its root rectangle
// is the screen divided by the scale factor, its units are scaled to pixels,
// and it draws over the cameras in sorting order. A world-space canvas is a
// rectangle placed in the world and drawn by the cameras. The scale factor
// is fixed, or follows a reference resolution (matching width, height or a
// blend of the two), as the engine's canvas scaler does.

#include <cstdint>
#include <glm/vec2.hpp>
#include <vector>

#include "engine/core/Math.h"  // glm value types for the registry
#include "engine/core/Object.h"

namespace engine {

class Camera;
class World;
class RectTransform;

enum class RenderMode { ScreenSpaceOverlay = 0, WorldSpace = 2 };
enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };

class Canvas : public Behaviour {
public:
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;
    Ref<Camera> worldCamera;  // for world space; none: the main camera

    ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
    float scaleFactor = 1;  // constant pixel size
    glm::vec2 referenceResolution{800, 600};
    float matchWidthOrHeight = 0;  // 0 width, 1 height

    Canvas();
    ~Canvas() override;

    int SortingOrder() const { return sortingOrder; }
    void SetSortingOrder(int order) { sortingOrder = order; }
    // The factor in use (canvas units to pixels) for a screen-space canvas.
    float ScaleFactor() const;
    // The top-most canvas this one sits under (itself for a root).
    Canvas* RootCanvas() const;
    bool IsRootCanvas() const { return RootCanvas() == this; }
    // The camera UI events and drawing go through: none for screen space.
    Camera* EventCamera() const;
    RectTransform* GetRectTransform() const;

    // Fits the root rectangle to the screen and lays out every element.
    void UpdateLayout();

    // Enabled root canvases of a world in drawing order: world space first,
    // then screen space, each by ascending sorting order.
    static std::vector<Canvas*> RootCanvases(const World& world);
    // Lays out every canvas of the current world now.
    static void ForceUpdateCanvases();
    static void ForceUpdateCanvases(const World& world);

    void Awake() override;

protected:
    void OnAttach(World& world) override;
    void OnDetach(World& world) override;
};

}  // namespace engine
