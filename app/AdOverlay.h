#pragma once
// The stand-in mediation SDK's ads in the window: a full-screen ad ("AD", a
// close button, the reward countdown) and the banner strip at the bottom,
// drawn over everything (the full-screen ad over any banner); a click on
// the close button closes the ad.

#include "engine/core/World.h"

class AdOverlay {
public:
    explicit AdOverlay(engine::World& world) : world_(world) {}
    ~AdOverlay();
    AdOverlay(const AdOverlay&) = delete;
    AdOverlay& operator=(const AdOverlay&) = delete;

    // Before each frame: joins the window's drawing once it exists, and
    // passes clicks on the close button to the SDK.
    void BeforeFrame();

    // Drawing order: the strip under the cross-promotion overlay's layer,
    // the full-screen ad over it, as a full-screen ad covers every banner.
    static constexpr int kBannerLayer = 1000;
    static constexpr int kFullscreenLayer = 1002;

private:
    engine::World& world_;
    int layer_ = -1, fullscreenLayer_ = -1;
};
