#pragma once
// Draws a world each frame at the Player's render step: every camera in
// depth order (its drawables sorted by sorting order), then the layers added
// on top (the UI canvases), then the frame-time display (toggled with F3)
// and the last URL the program opened. Without a renderer (headless) it
// draws nothing; everything else in the frame runs the same.

#include <functional>
#include <glm/mat4x4.hpp>
#include <string>
#include <vector>

#include "engine/core/World.h"

namespace engine {

class Camera;
class Renderer;

class RenderSystem : public ISystem {
public:
    // Drawn after a camera's drawables, through that camera (world-space UI).
    using CameraLayer =
        std::function<void(Renderer&, const Camera&, const glm::mat4& worldToPixels)>;
    // Drawn over all cameras in output pixels (screen-space UI).
    using OverlayLayer = std::function<void(Renderer&)>;

    // Joins the world's frame; a null renderer draws nothing.
    explicit RenderSystem(World& world, Renderer* renderer = nullptr);
    ~RenderSystem() override;
    RenderSystem(const RenderSystem&) = delete;
    RenderSystem& operator=(const RenderSystem&) = delete;

    // The system of a world, if one is attached.
    static RenderSystem* Of(const World& world);

    void SetRenderer(Renderer* renderer) { renderer_ = renderer; }
    Renderer* GetRenderer() const { return renderer_; }
    World& GetWorld() const { return world_; }

    int AddCameraLayer(CameraLayer layer, int order = 0);
    int AddOverlay(OverlayLayer layer, int order = 0);
    void RemoveLayer(int id);

    // Draws one frame into the renderer now (also the render step's work).
    void Render();
    // Drawables drawn by the last Render.
    size_t LastDrawCount() const { return lastDrawCount_; }

    bool FrameTimeVisible() const { return frameTimeVisible_; }
    void SetFrameTimeVisible(bool v) { frameTimeVisible_ = v; }
    // Milliseconds of the last frame, and averaged over recent frames.
    float LastFrameMs() const { return lastFrameMs_; }
    float AverageFrameMs() const;
    // Real milliseconds the last frame spent simulating (from its start to
    // its render step) and drawing, averaged over recent frames.
    float SimulationMs() const;
    float DrawMs() const;
    // The text the frame-time display shows: what a frame costs, then the
    // rate it runs at.
    std::string FrameTimeText() const;

    void OnBeginFrame() override;
    void OnRender() override;

private:
    struct Layer {
        int id;
        int order;
        CameraLayer camera;
        OverlayLayer overlay;
    };
    void DrawFrameTime();
    void DrawOpenedUrl();

    World& world_;
    Renderer* renderer_;
    std::vector<Layer> layers_;
    int nextLayer_ = 1;
    size_t lastDrawCount_ = 0;
    bool frameTimeVisible_ = false;
    float lastFrameMs_ = 0;
    std::vector<float> history_;
    size_t historyPos_ = 0;
    struct Cost {
        float sim = 0, draw = 0;
    };
    std::vector<Cost> costs_;
    size_t costPos_ = 0;
    double frameStart_ = 0;
    size_t urlCount_ = 0;
    std::string url_;
    double urlShownAt_ = -1;
};

}  // namespace engine
