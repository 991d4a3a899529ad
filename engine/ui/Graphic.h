#pragma once
// Base of the visible UI elements (image, text). A graphic fills its
// RectTransform, is drawn in hierarchy order (later siblings on top), and
// when it is a raycast target it can be hit by the pointer.

#include <SDL.h>

#include <functional>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <optional>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Object.h"

namespace engine {

class Camera;
class Canvas;
class RectTransform;
class Renderer;

struct UiDrawContext {
    Renderer& renderer;
    glm::mat4 worldToPixels;  // world to output pixels (origin top left)
    float alpha = 1;          // from the canvas groups above
};

class Graphic : public Behaviour {
public:
    engine::Color color = engine::Color::White();
    bool raycastTarget = true;

    engine::Color Color() const { return color; }
    void SetColor(engine::Color c) { color = c; }
    // The colour a selectable's state lays over the graphic (white: none).
    engine::Color TintColor() const { return tint_; }
    void SetTintColor(engine::Color c) { tint_ = c; }

    RectTransform* GetRectTransform() const;
    // The nearest canvas above (or on) this element.
    Canvas* GetCanvas() const;

    // Colour to draw with: own colour, tint and group alpha.
    engine::Color DrawColor(const UiDrawContext& ctx) const;
    // The rectangle's corners in output pixels (lower left, upper left,
    // upper right, lower right).
    void PixelCorners(const UiDrawContext& ctx, glm::vec2 out[4]) const;

    virtual void DrawGraphic(UiDrawContext& ctx) = 0;
    // Whether a screen point falls on this graphic, seen through the camera
    // (none for a screen-space canvas).
    virtual bool Raycast(glm::vec2 screenPoint, const Camera* eventCamera) const;

    void Awake() override;

private:
    engine::Color tint_ = engine::Color::White();
};

// One graphic met while walking a canvas in drawing order.
struct GraphicVisit {
    Graphic* graphic = nullptr;
    int depth = 0;    // drawing order within the canvas
    float alpha = 1;  // canvas groups above
    bool blocksRaycasts = true;
    const std::vector<RectTransform*>* masks = nullptr;  // clipping rectangles above
};

// Walks the active, enabled graphics under a root canvas in drawing order.
void ForEachGraphic(Canvas& root, const std::function<void(const GraphicVisit&)>& visit);

}  // namespace engine
