#pragma once
// The immediate-mode GUI: a GuiBehaviour states its controls every frame in
// OnGUI, in screen pixels with the origin at the top left, and learns at
// once whether one was pressed. It runs headless too (only drawing needs a
// renderer), so tests can press buttons through queued pointer input.
// Main thread only.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/render/Rect.h"

namespace engine {

class RenderSystem;

class GuiBehaviour : public Behaviour {
public:
    ~GuiBehaviour() override;

    // Off: OnGUI is not called and nothing is drawn.
    bool GuiDrawing() const { return drawing_; }
    void SetGuiDrawing(bool on) { drawing_ = on; }
    // Lower depths are drawn over higher ones.
    int GuiDepth() const { return depth_; }
    void SetGuiDepth(int depth) { depth_ = depth; }

    // Each frame after LateUpdate while active, enabled and drawing.
    virtual void OnGUI() {}

    void LateUpdate() final;

    struct Control {
        Rect rect;  // top-left origin, screen pixels
        std::string label;
        bool pressed = false;
    };
    // What the last OnGUI stated, in order.
    const std::vector<Control>& Controls() const { return controls_; }

private:
    friend class GUI;
    void AttachDrawing();
    void Draw(class Renderer& renderer) const;

    bool drawing_ = true;
    int depth_ = 0;
    std::vector<Control> controls_;
    RenderSystem* attached_ = nullptr;
    int layer_ = 0;
};

class GUI {
public:
    // A button: true in the frame that the mouse's left button or a finger
    // goes down inside it. Outside OnGUI it does nothing and answers false.
    static bool Button(const Rect& rect, std::string_view label);

private:
    friend class GuiBehaviour;
    static GuiBehaviour* current_;
};

}  // namespace engine
