#pragma once
// Cross-promotion web-view ads in the window: the full-screen interstitial or
// rewarded panel with the downloaded creative (a host page is never run: its
// first image, or its title, stands in), a close button and, for rewarded
// ads, a countdown to the reward; the banner strip at the bottom. Clicks on
// the creative go through the ad's click chain.

#include <SDL.h>

#include <chrono>
#include <string>

#include "engine/core/World.h"

namespace engine {
class Renderer;
}

class CrossPromoOverlay {
public:
    explicit CrossPromoOverlay(engine::World& world) : world_(world) {}
    ~CrossPromoOverlay();
    CrossPromoOverlay(const CrossPromoOverlay&) = delete;
    CrossPromoOverlay& operator=(const CrossPromoOverlay&) = delete;

    // Before each frame: joins the window's drawing, reports a new ad as
    // shown and passes clicks on it to the Java side.
    void BeforeFrame();

    static constexpr double RewardSeconds = 5;

private:
    struct Creative {
        std::string adId;
        std::string image;
        std::string title;
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
    };
    void Draw(engine::Renderer& r);
    void Load(Creative& c, const std::string& adId, engine::Renderer& r);

    engine::World& world_;
    int layer_ = -1;
    Creative full_, banner_;
    std::chrono::steady_clock::time_point shownAt_{};
    bool rewarded_ = false;
};
