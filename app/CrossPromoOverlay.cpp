/*
 * Polls the web views' current ads each frame, keeps one slot for a full-screen ad and one for a
 * banner, and paints them through a layer callback. An ad's id drives everything: a changed id
 * reloads the slot and posts "shown", and an empty id means there is nothing to draw or click.
 * Drawing and hit testing share the same box helpers, so what is seen is what can be pressed. A
 * full-screen ad hides the banner and takes its clicks until it is closed.
 */
#include "CrossPromoOverlay.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>

#include "AdOverlay.h"
#include "android/WebViews.h"
#include "engine/input/InputSystem.h"
#include "engine/render/Font.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"

namespace {

constexpr float kClose = 72;
constexpr float kMargin = 24;
constexpr float kBanner = 100;

struct Box {
    float x, y, w, h;
    bool Contains(glm::vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
};

Box CloseBox(glm::ivec2 size) { return {size.x - kMargin - kClose, kMargin, kClose, kClose}; }

// The creative fitted into the area, keeping its shape.
Box Fit(int w, int h, Box area) {
    // Without a usable size the whole area is returned, which also avoids dividing by zero.
    // Otherwise the tighter side decides: a 320x50 image in a 1080x100 strip has scale min(3.375,
    // 2) = 2, so it becomes 640x100 at x = 220.
    if (w <= 0 || h <= 0) return area;
    float scale = std::min(area.w / float(w), area.h / float(h));
    float fw = w * scale, fh = h * scale;
    return {area.x + (area.w - fw) / 2, area.y + (area.h - fh) / 2, fw, fh};
}

void Label(engine::Renderer& r, const std::string& text, int px, glm::vec2 centre, engine::Color c) {
    auto font = engine::Font::GetDefault();
    if (!font || text.empty()) return;
    auto image = r.Text(*font, px, text);
    if (image) r.DrawText(image, {centre.x - image.width / 2.0f, centre.y - image.height / 2.0f}, c);
}

void Image(engine::Renderer& r, SDL_Texture* t, Box b) {
    SDL_FRect dst{b.x, b.y, b.w, b.h};
    SDL_RenderCopyF(r.Sdl(), t, nullptr, &dst);
}

Box FullArea(glm::ivec2 size) {
    // The top 120 pixels hold the close button's row and the bottom 84 the reward line: at a
    // height of 1920 the area runs from 120 to 1836.
    return {kMargin, kMargin * 2 + kClose, size.x - 2 * kMargin, size.y - 3 * kMargin - kClose - 60};
}
Box BannerArea(glm::ivec2 size) { return {0, size.y - kBanner, float(size.x), kBanner}; }

}  // namespace

CrossPromoOverlay::~CrossPromoOverlay() {
    // The layer's callback captures this object, so it has to be removed before the object goes.
    if (auto* render = engine::RenderSystem::Of(world_); render && layer_ >= 0)
        render->RemoveLayer(layer_);
    for (auto* c : {&full_, &banner_})
        if (c->texture) SDL_DestroyTexture(c->texture);
}

void CrossPromoOverlay::Load(Creative& c, const std::string& adId, engine::Renderer& r) {
    // The same id keeps its texture and title from frame to frame. A different one frees the old
    // texture first, since the slot owns it through a raw pointer; an empty id leaves the slot
    // cleared.
    if (c.adId == adId) return;
    if (c.texture) SDL_DestroyTexture(c.texture);
    c = Creative{};
    c.adId = adId;
}

void CrossPromoOverlay::Draw(engine::Renderer& r) {
    glm::ivec2 size = r.OutputSize();
    const engine::Color white{1, 1, 1, 1};
    if (!banner_.adId.empty() && full_.adId.empty()) {
        Box area = BannerArea(size);
        r.FillRect({area.x, area.y}, {area.w, area.h}, {0.1f, 0.1f, 0.12f, 0.95f});
        if (banner_.texture)
            Image(r, banner_.texture, Fit(banner_.width, banner_.height, area));
        else
            Label(r, banner_.title.empty() ? "Sponsored" : banner_.title, 28,
                  {size.x / 2.0f, area.y + area.h / 2}, white);
    }
    if (full_.adId.empty()) return;
    r.FillRect({0, 0}, {float(size.x), float(size.y)}, {0.02f, 0.02f, 0.05f, 1});
    Box area = FullArea(size);
    if (full_.texture)
        Image(r, full_.texture, Fit(full_.width, full_.height, area));
    else
        Label(r, full_.title.empty() ? "Sponsored" : full_.title, 40,
              {size.x / 2.0f, area.y + area.h / 2}, white);
    Label(r, "Sponsored", 28, {size.x / 2.0f, kMargin + kClose / 2}, {0.8f, 0.8f, 0.85f, 1});
    if (rewarded_) {
        double left = RewardSeconds -
                      std::chrono::duration<double>(std::chrono::steady_clock::now() - shownAt_).count();
        // Rounded up, so 4.2 seconds left reads "5 s" and the text never shows 0 before the reward
        // is earned.
        Label(r, left > 0 ? "reward in " + std::to_string(int(std::ceil(left))) + " s" : "reward earned",
              32, {size.x / 2.0f, size.y - kMargin - 30}, {1, 0.85f, 0.3f, 1});
    }
    Box close = CloseBox(size);
    r.FillRect({close.x, close.y}, {close.w, close.h}, {0.3f, 0.3f, 0.35f, 1});
    Label(r, "X", 44, {close.x + close.w / 2, close.y + close.h / 2}, white);
}

void CrossPromoOverlay::BeforeFrame() {
    using namespace android;
    auto* render = engine::RenderSystem::Of(world_);
    if (!render || !render->GetRenderer()) return;
    engine::Renderer& r = *render->GetRenderer();
    // A negative layer means not yet joined, so this runs once, and only after a renderer exists.
    // The layer is 1001, between AdOverlay's 1000 and 1002.
    if (layer_ < 0) {
        WebViews::SetInteractive(true);
        layer_ = render->AddOverlay([this](engine::Renderer& rr) { Draw(rr); },
                                    AdOverlay::kBannerLayer + 1);
    }
    // The ad on screen, loaded once; a new one is reported as shown.
    auto load = [&](Creative& c, const WebViewShow& show) {
        if (show.className.empty()) {
            Load(c, "", r);
            return false;
        }
        // An id already in the slot returns false, so "shown" is posted once per ad and the
        // countdown is not restarted each frame. The id is stored before the image is read, so a
        // failed image is not retried; the title is drawn instead.
        if (c.adId == show.adId) return false;
        Load(c, show.adId, r);
        c.image = show.CreativeImage(&c.title);
        if (!c.image.empty())
            if (SDL_Surface* s = IMG_Load(c.image.c_str())) {
                c.width = s->w;
                c.height = s->h;
                c.texture = SDL_CreateTextureFromSurface(r.Sdl(), s);
                SDL_FreeSurface(s);
            }
        WebViews::Post(show.className, show.adId, "shown", "true");
        return true;
    };
    WebViewShow full = WebViews::Current(names::WebViewRewarded);
    // A rewarded ad goes before an interstitial when both are current.
    if (full.className.empty()) full = WebViews::Current(names::WebViewInterstitial);
    if (load(full_, full)) {
        shownAt_ = std::chrono::steady_clock::now();
        rewarded_ = full.rewarded;
    }
    WebViewShow banner = WebViews::Current(names::WebViewBanner);
    load(banner_, banner);

    glm::ivec2 size = r.OutputSize();
    for (const auto& p : engine::InputSystem::Current().PointerEvents()) {
        if (p.phase != engine::PointerPhase::Down) continue;
        // Pointer positions count up from the bottom while the boxes count down from the top: at a
        // height of 1920, y = 1848 becomes 72, within the close button's 24 to 96.
        glm::vec2 at{p.position.x, float(size.y) - p.position.y};
        if (!full_.adId.empty()) {
            if (CloseBox(size).Contains(at)) {
                // Uses the same start time and length as the countdown, so closing earlier posts
                // "false". An interstitial posts an empty value instead.
                bool earned = rewarded_ && std::chrono::steady_clock::now() - shownAt_ >=
                                               std::chrono::duration<double>(RewardSeconds);
                WebViews::Post(full.className, full.adId, "hidden",
                               full.rewarded ? (earned ? "true" : "false") : "");
                WebViews::Close(full.className);
                // Clears the slot at once, so a second press in this frame's events cannot post
                // "hidden" again.
                Load(full_, "", r);
            } else if (FullArea(size).Contains(at)) {
                WebViews::Post(full.className, full.adId, "click", "");
            }
        } else if (!banner_.adId.empty() && BannerArea(size).Contains(at)) {
            WebViews::Post(banner.className, banner.adId, "click", "");
        }
    }
}
