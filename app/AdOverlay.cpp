#include "AdOverlay.h"

#include <cmath>
#include <string>

#include "engine/input/InputSystem.h"
#include "engine/render/Font.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"
#include "vendor/Mediation.h"

namespace {

constexpr float kClose = 72;    // side of the close button, pixels
constexpr float kMargin = 24;   // from the top right corner
constexpr float kBanner = 100;  // height of the banner strip

bool InClose(glm::vec2 topLeftPoint, glm::ivec2 size) {
    float x0 = size.x - kMargin - kClose, y0 = kMargin;
    return topLeftPoint.x >= x0 && topLeftPoint.x <= x0 + kClose && topLeftPoint.y >= y0 &&
           topLeftPoint.y <= y0 + kClose;
}

void Label(engine::Renderer& r, const std::string& text, int px, glm::vec2 centre, engine::Color c) {
    auto font = engine::Font::GetDefault();
    if (!font) return;
    auto image = r.Text(*font, px, text);
    if (image) r.DrawText(image, {centre.x - image.width / 2.0f, centre.y - image.height / 2.0f}, c);
}

void Draw(engine::Renderer& r) {
    sim::OverlayState s = sim::Mediation::Instance().Overlay();
    glm::ivec2 size = r.OutputSize();
    const engine::Color white{1, 1, 1, 1};
    if (s.bannerVisible && !s.fullscreen) {
        r.FillRect({0, size.y - kBanner}, {float(size.x), kBanner}, {0.15f, 0.15f, 0.2f, 0.95f});
        Label(r, "AD  banner", 28, {size.x / 2.0f, size.y - kBanner / 2}, white);
    }
    if (!s.fullscreen) return;
    r.FillRect({0, 0}, {float(size.x), float(size.y)}, {0.05f, 0.05f, 0.1f, 1});
    Label(r, "AD", 160, {size.x / 2.0f, size.y * 0.4f}, white);
    Label(r, s.format == sim::AdFormat::Rewarded ? "rewarded video" : "interstitial", 32,
          {size.x / 2.0f, size.y * 0.4f + 120}, {0.7f, 0.7f, 0.8f, 1});
    if (s.format == sim::AdFormat::Rewarded)
        Label(r,
              s.rewardCountdown > 0
                  ? "reward in " + std::to_string(int(std::ceil(s.rewardCountdown))) + " s"
                  : "reward earned",
              36, {size.x / 2.0f, size.y * 0.6f}, {1, 0.85f, 0.3f, 1});
    r.FillRect({size.x - kMargin - kClose, kMargin}, {kClose, kClose}, {0.3f, 0.3f, 0.35f, 1});
    Label(r, "X", 44, {size.x - kMargin - kClose / 2, kMargin + kClose / 2}, white);
}

}  // namespace

AdOverlay::~AdOverlay() {
    if (auto* render = engine::RenderSystem::Of(world_); render && layer_ >= 0)
        render->RemoveLayer(layer_);
}

void AdOverlay::BeforeFrame() {
    auto* render = engine::RenderSystem::Of(world_);
    if (!render || !render->GetRenderer()) return;
    if (layer_ < 0) {
        sim::Mediation::Instance().SetInteractive(true);
        layer_ = render->AddOverlay(Draw, 1000);
    }
    auto& med = sim::Mediation::Instance();
    if (!med.Overlay().fullscreen) return;
    glm::ivec2 size = render->GetRenderer()->OutputSize();
    for (const auto& p : engine::InputSystem::Current().PointerEvents())
        if (p.phase == engine::PointerPhase::Down &&
            InClose({p.position.x, float(size.y) - p.position.y}, size))
            med.CloseFullscreenAd();
}
