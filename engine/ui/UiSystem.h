#pragma once
// Lays out a world's canvases at the render step (also headless, so the
// event system hit-tests what would be drawn) and, with a renderer, draws
// them: world-space canvases through each camera, then screen-space ones
// over everything in sorting order.

#include "engine/core/World.h"

namespace engine {

class Canvas;
class Renderer;
class RenderSystem;

class UiSystem : public ISystem {
public:
    explicit UiSystem(World& world);
    ~UiSystem() override;
    UiSystem(const UiSystem&) = delete;
    UiSystem& operator=(const UiSystem&) = delete;

    void OnRender() override;

    // Draws one canvas's elements through a world-to-pixels transform.
    static void DrawCanvas(Canvas& canvas, Renderer& renderer, const glm::mat4& worldToPixels);

private:
    void Attach();
    World& world_;
    RenderSystem* attached_ = nullptr;
    int overlayId_ = 0;
    int cameraLayerId_ = 0;
};

}  // namespace engine
