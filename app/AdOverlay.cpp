/*
 * Draws the simulated banner and full-screen ads over the game and lets the viewer close the
 * latter. BeforeFrame adds two render layers once a renderer exists, and from then on turns
 * presses on the close button into CloseFullscreenAd. The draw functions keep no state: they read
 * the mediation's overlay state each time they run and draw nothing when their ad is not showing.
 */
#include "AdOverlay.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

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
    // In a window 1280 pixels wide the button spans x 1184 to 1256 and y 24 to 96, edges included.
    // DrawFullscreen paints the same rectangle from the same constants, so change both together.
    float x0 = size.x - kMargin - kClose, y0 = kMargin;
    return topLeftPoint.x >= x0 && topLeftPoint.x <= x0 + kClose && topLeftPoint.y >= y0 &&
           topLeftPoint.y <= y0 + kClose;
}

engine::TextImage Text(engine::Renderer& r, const std::string& text, int px) {
    auto font = engine::Font::GetDefault();
    return font ? r.Text(*font, px, text) : engine::TextImage{};
}

void Centred(engine::Renderer& r, const engine::TextImage& image, glm::vec2 centre, engine::Color c) {
    // An empty image, as Text gives without a default font, is skipped.
    if (image) r.DrawText(image, {centre.x - image.width / 2.0f, centre.y - image.height / 2.0f}, c);
}

const engine::Color kWhite{1, 1, 1, 1};

void DrawBanner(engine::Renderer& r) {
    sim::OverlayState s = sim::Mediation::Instance().Overlay();
    if (!s.bannerVisible || s.fullscreen) return;
    glm::ivec2 size = r.OutputSize();
    r.FillRect({0, size.y - kBanner}, {float(size.x), kBanner}, {0.15f, 0.15f, 0.2f, 0.95f});
    Centred(r, Text(r, "AD  banner", 28), {size.x / 2.0f, size.y - kBanner / 2}, kWhite);
}

void DrawFullscreen(engine::Renderer& r) {
    sim::OverlayState s = sim::Mediation::Instance().Overlay();
    if (!s.fullscreen) return;
    glm::ivec2 size = r.OutputSize();
    const engine::Color white = kWhite;
    r.FillRect({0, 0}, {float(size.x), float(size.y)}, {0.05f, 0.05f, 0.1f, 1});
    // The labels stack by their own heights, so that a short window never
    // lays one over another; the block sits a little above the middle.
    struct Line {
        engine::TextImage image;
        engine::Color color;
    };
    // The heading scales with the window within limits: a height of 720 gives 120 pixels, a height
    // of 240 gives 48 rather than 40.
    std::vector<Line> lines{
        {Text(r, "AD", std::clamp(size.y / 6, 48, 160)), white},
        {Text(r, s.format == sim::AdFormat::Rewarded ? "rewarded video" : "interstitial", 32),
         {0.7f, 0.7f, 0.8f, 1}}};
    // The countdown is rounded up, so 4.2 shows as 5 s and "reward earned" appears only once it
    // has reached zero.
    if (s.format == sim::AdFormat::Rewarded)
        lines.push_back({Text(r,
                              s.rewardCountdown > 0
                                  ? "reward in " + std::to_string(int(std::ceil(s.rewardCountdown))) + " s"
                                  : "reward earned",
                              36),
                         {1, 0.85f, 0.3f, 1}});
    constexpr float kGap = 20;
    float block = kGap * float(lines.size() - 1);
    for (const auto& l : lines) block += float(l.image.height);
    // The block is centred at 45% of the height but never starts above 120, which is 24 pixels
    // below the close button. At height 720 a block of 300 starts at 174, while one of 500 would
    // start at 74 and is moved down to 120.
    float top = std::max(kMargin * 2 + kClose, size.y * 0.45f - block / 2);
    for (const auto& l : lines) {
        Centred(r, l.image, {size.x / 2.0f, top + l.image.height / 2.0f}, l.color);
        top += float(l.image.height) + kGap;
    }
    r.FillRect({size.x - kMargin - kClose, kMargin}, {kClose, kClose}, {0.3f, 0.3f, 0.35f, 1});
    Centred(r, Text(r, "X", 44), {size.x - kMargin - kClose / 2, kMargin + kClose / 2}, white);
}

}  // namespace

AdOverlay::~AdOverlay() {
    // A negative layer_ means the layers were never added, so there is nothing to remove.
    if (auto* render = engine::RenderSystem::Of(world_); render && layer_ >= 0) {
        render->RemoveLayer(layer_);
        render->RemoveLayer(fullscreenLayer_);
    }
}

void AdOverlay::BeforeFrame() {
    auto* render = engine::RenderSystem::Of(world_);
    if (!render || !render->GetRenderer()) return;
    // Runs once, on the first frame that has a renderer; earlier frames return above and try
    // again. Both layers are added together, so layer_ alone tells whether they exist.
    if (layer_ < 0) {
        sim::Mediation::Instance().SetInteractive(true);
        layer_ = render->AddOverlay(DrawBanner, kBannerLayer);
        fullscreenLayer_ = render->AddOverlay(DrawFullscreen, kFullscreenLayer);
    }
    auto& med = sim::Mediation::Instance();
    if (!med.Overlay().fullscreen) return;
    glm::ivec2 size = render->GetRenderer()->OutputSize();
    // Only the press itself counts, not a move or release. Pointer positions have y growing
    // upwards, so y is flipped to match the top-left coordinates of InClose.
    for (const auto& p : engine::InputSystem::Current().PointerEvents())
        if (p.phase == engine::PointerPhase::Down &&
            InClose({p.position.x, float(size.y) - p.position.y}, size))
            med.CloseFullscreenAd();
}
