/*
 * Hooks canvas drawing into the world's render system and brings canvas layout up to date at the
 * render step. Attach registers two callbacks, one for screen-space overlays and one for
 * world-space canvases, and both end in DrawCanvas, which sets the mask clip before drawing each
 * graphic.
 */
#include "engine/ui/UiSystem.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <optional>

#include "engine/core/Debug.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine {

UiSystem::UiSystem(World& world) : world_(world) {
    // Before the render system (order 1000), so drawing sees this frame's layout.
    world_.AddSystem(this, 900);
    Attach();
}

UiSystem::~UiSystem() {
    // Layers are removed only if the world still has the render system they were added to; a
    // replaced one may be gone, and its pointer must not be used.
    if (attached_ && RenderSystem::Of(world_) == attached_) {
        attached_->RemoveLayer(overlayId_);
        attached_->RemoveLayer(cameraLayerId_);
    }
    world_.RemoveSystem(this);
}

// Runs at construction and again at each render step, so a render system added or replaced later
// is picked up. Does nothing while it is unchanged.
void UiSystem::Attach() {
    RenderSystem* rs = RenderSystem::Of(world_);
    if (rs == attached_) return;
    attached_ = rs;
    if (!rs) return;
    // The callbacks hold the world, not this object, and DrawCanvas is static.
    World* world = &world_;
    overlayId_ = rs->AddOverlay([world](Renderer& r) {
        glm::ivec2 out = r.OutputSize();
        // Screen units (origin bottom left) to output pixels (origin top left).
        glm::mat4 m = glm::translate(glm::mat4(1), glm::vec3(0, float(out.y), 0));
        // The flip applies first, then the shift: with an output 1080 high, (100, 50) becomes
        // (100, -50) and then (100, 1030).
        m = glm::scale(m, glm::vec3(1, -1, 1));
        for (Canvas* c : Canvas::RootCanvases(*world))
            if (c->renderMode == RenderMode::ScreenSpaceOverlay) DrawCanvas(*c, r, m);
    });
    cameraLayerId_ =
        rs->AddCameraLayer([world](Renderer& r, const Camera& cam, const glm::mat4& m) {
            for (Canvas* c : Canvas::RootCanvases(*world))
                if (c->renderMode == RenderMode::WorldSpace && c->EventCamera() == &cam)
                    DrawCanvas(*c, r, m);
        });
}

void UiSystem::OnRender() {
    Attach();
    Canvas::ForceUpdateCanvases(world_);
}

void UiSystem::DrawCanvas(Canvas& canvas, Renderer& renderer, const glm::mat4& worldToPixels) {
    SDL_Renderer* sdl = renderer.Sdl();
    // Intersects the masks' screen boxes. SDL clips to upright rectangles, so a rotated mask clips
    // to the box around its corners.
    auto applyClip = [&](const std::vector<RectTransform*>& masks) {
        if (masks.empty()) {
            SDL_RenderSetClipRect(sdl, nullptr);
            return;
        }
        std::optional<SDL_Rect> clip;
        for (RectTransform* m : masks) {
            glm::vec3 w[4];
            m->GetWorldCorners(w);
            glm::vec2 lo(INFINITY), hi(-INFINITY);
            for (auto& p : w) {
                glm::vec4 px = worldToPixels * glm::vec4(p, 1);
                lo = glm::min(lo, glm::vec2(px));
                hi = glm::max(hi, glm::vec2(px));
            }
            SDL_Rect r{int(std::floor(lo.x)), int(std::floor(lo.y)), int(std::ceil(hi.x - lo.x)),
                       int(std::ceil(hi.y - lo.y))};
            if (clip) {
                // Masks that do not overlap leave an empty rectangle, which stays empty through
                // the remaining masks.
                SDL_Rect out{0, 0, 0, 0};
                SDL_IntersectRect(&*clip, &r, &out);
                clip = out;
            } else {
                clip = r;
            }
        }
        // An empty clip rectangle would mean "no clipping" to SDL.
        if (clip->w <= 0 || clip->h <= 0) *clip = SDL_Rect{-2, -2, 1, 1};
        SDL_RenderSetClipRect(sdl, &*clip);
    };
    ForEachGraphic(canvas, [&](const GraphicVisit& v) {
        // Set anew for each graphic, because neighbours may sit under different masks.
        applyClip(*v.masks);
        UiDrawContext ctx{renderer, worldToPixels, v.alpha};
        Guarded(&v.graphic->GetObject(), [&] { v.graphic->DrawGraphic(ctx); });
    });
    // Leaves no clip behind for whatever is drawn next.
    SDL_RenderSetClipRect(sdl, nullptr);
}

}  // namespace engine
