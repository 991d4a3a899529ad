/*
 * Runs a behaviour's immediate-mode controls and paints them later. LateUpdate makes the behaviour
 * current and calls OnGUI, where each Button call tests the frame's pointer events and records a
 * control; the overlay callback then draws that recorded list. Button finds its owner only through
 * current_, so it has to be called from within OnGUI.
 */
#include "engine/gui/GUI.h"

#include <algorithm>

#include "engine/core/World.h"
#include "engine/input/InputSystem.h"
#include "engine/render/Font.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"

namespace engine {

GuiBehaviour* GUI::current_ = nullptr;

GuiBehaviour::~GuiBehaviour() {
    // attached_ may point to a render system that is gone, so it is compared with the world's
    // present one before it is dereferenced.
    if (attached_ && TryGetObject() && RenderSystem::Of(GetObject().GetWorld()) == attached_)
        attached_->RemoveLayer(layer_);
}

void GuiBehaviour::LateUpdate() {
    // Cleared before the drawing_ test, so switching drawing off also empties Controls().
    controls_.clear();
    if (!drawing_) return;
    AttachDrawing();
    GuiBehaviour* outer = GUI::current_;
    GUI::current_ = this;
    // The destructor puts the outer behaviour back even if OnGUI throws.
    struct Restore {
        GuiBehaviour* outer;
        ~Restore() { GUI::current_ = outer; }
    } restore{outer};
    OnGUI();
}

// Drawn over the screen by the world's render system, when it has one; the
// layer order follows the depth.
void GuiBehaviour::AttachDrawing() {
    RenderSystem* rs = RenderSystem::Of(GetObject().GetWorld());
    if (rs == attached_) return;
    attached_ = rs;
    if (!rs) return;
    Ref<GuiBehaviour> self(this);
    layer_ = rs->AddOverlay(
        [self](Renderer& r) {
            if (const GuiBehaviour* g = self.Get();
                g && g->drawing_ && g->IsActiveAndEnabled())
                g->Draw(r);
        },
        100000 - depth_);
}

void GuiBehaviour::Draw(Renderer& renderer) const {
    glm::ivec2 out = renderer.OutputSize();
    const float sx = float(out.x) / float(Screen::Width());
    const float sy = float(out.y) / float(Screen::Height());
    auto font = Font::GetDefault();
    for (const Control& c : controls_) {
        glm::vec2 pos(c.rect.x * sx, c.rect.y * sy), size(c.rect.width * sx, c.rect.height * sy);
        Color fill = c.pressed ? Color(0.45f, 0.45f, 0.5f, 0.9f) : Color(0.15f, 0.15f, 0.18f, 0.85f);
        // Fills the whole box in the border colour, then covers all but a 1.5 pixel edge.
        renderer.FillRect(pos, size, Color(0.8f, 0.8f, 0.85f, 0.9f));
        renderer.FillRect(pos + glm::vec2(1.5f), size - glm::vec2(3.f), fill);
        if (!font || c.label.empty()) continue;
        // A 160 by 40 box gives min(11.2, 14.4), so 11 pixels; tiny boxes stop at 8.
        int px = std::max(8, int(std::min(size.y * 0.28f, size.x * 0.09f)));
        TextImage text = renderer.Text(*font, px, c.label, int(size.x - 6), TextAlignment::Center);
        if (!text) continue;
        glm::vec2 at(pos.x + (size.x - float(text.width)) * 0.5f,
                     pos.y + (size.y - float(text.height)) * 0.5f);
        renderer.DrawText(text, at, Color::White());
    }
}

bool GUI::Button(const Rect& rect, std::string_view label) {
    GuiBehaviour* g = current_;
    if (!g) return false;
    bool pressed = false;
    const float height = float(Screen::Height());
    for (const PointerInput& p : InputSystem::Of(g->GetObject().GetWorld()).PointerEvents()) {
        if (p.phase != PointerPhase::Down || p.button != 0) continue;
        // Pointer input is bottom-left origin; the GUI's is top-left.
        if (rect.Contains({p.position.x, height - p.position.y})) pressed = true;
    }
    // Recorded even when not pressed, since Draw works only from this list.
    g->controls_.push_back({rect, std::string(label), pressed});
    return pressed;
}

}  // namespace engine
