// The mediation stand-in's ads as the window draws them, read back from an
// offscreen frame: the banner strip at the bottom, never over a full-screen
// ad; the full-screen ad's labels one under another at any window height;
// and a click on the drawn close button closes the ad.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "AdOverlay.h"
#include "engine/core/HeadlessWorld.h"
#include "engine/input/InputSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/ui/Presentation.h"
#include "vendor/Mediation.h"

namespace {

const engine::Color kGround(0.3f, 0.5f, 0.3f);
const engine::Color kStrip(0.15f, 0.15f, 0.2f);
const engine::Color kFullscreen(0.05f, 0.05f, 0.1f);
const engine::Color kCloseButton(0.3f, 0.3f, 0.35f);

bool Near(engine::Color a, engine::Color b, float tol = 0.04f) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

struct Window {
    int width, height;
};

class AdOverlayTest : public ::testing::TestWithParam<Window> {
protected:
    void SetUp() override {
        w = GetParam().width;
        h = GetParam().height;
        engine::Screen::SetSize(w, h);
        engine::InputSystem::SetCurrent(&input);
        renderer = engine::Renderer::Software(w, h);
        ASSERT_NE(renderer, nullptr);
        presentation = std::make_unique<engine::Presentation>(hw.GetWorld(), renderer.get());
        auto& cam = hw.GetWorld().CreateObject("Camera");
        cam.AddComponent<engine::Camera>()->backgroundColor = kGround;
        cam.GetTransform().SetPosition({0, 0, -10});

        sim::MediationSettings settings;
        settings.loadLatency = 0;
        med().Reset(settings);
        med().SetSdkKey("key");
        med().InitializeSdk();
        overlay = std::make_unique<AdOverlay>(hw.GetWorld());
        Frame();
        ASSERT_TRUE(med().IsInitialized());
    }
    void TearDown() override {
        overlay.reset();
        med().Reset();
        presentation.reset();
        engine::InputSystem::SetCurrent(nullptr);
        engine::Screen::Reset();
    }
    static sim::Mediation& med() { return sim::Mediation::Instance(); }
    // One window frame: the overlay's turn, the world's step (which draws)
    // and the stand-in's time line.
    void Frame() {
        overlay->BeforeFrame();
        hw.Step();
        med().Time().Pump(now += 0.05);
    }
    void ShowRewarded() {
        med().LoadRewardedAd("rv");
        Frame();
        ASSERT_TRUE(med().IsRewardedAdReady("rv"));
        med().ShowRewardedAd("rv", "test");
        for (int i = 0; i < 4; ++i) Frame();
        ASSERT_TRUE(med().Overlay().fullscreen);
    }
    // Pixels from the top left, as they are drawn.
    engine::Color At(int x, int y) { return renderer->ReadPixel(x, y); }
    // Rows [from, to) that hold anything but the full-screen background,
    // merged into bands of touching rows.
    std::vector<std::pair<int, int>> InkBands(int from, int to) {
        std::vector<std::pair<int, int>> bands;
        for (int y = from; y < to; ++y) {
            bool ink = false;
            for (int x = 0; x < w && !ink; x += 2) ink = !Near(At(x, y), kFullscreen, 0.1f);
            if (!ink) continue;
            if (!bands.empty() && bands.back().second == y)
                bands.back().second = y + 1;
            else
                bands.push_back({y, y + 1});
        }
        return bands;
    }
    void Click(glm::vec2 topLeft) {
        // The pointer has its origin at the bottom left.
        glm::vec2 at{topLeft.x, float(h) - topLeft.y};
        input.QueuePointer(-1, engine::PointerPhase::Down, at);
        hw.Step();
        overlay->BeforeFrame();
        input.QueuePointer(-1, engine::PointerPhase::Up, at);
        Frame();
        Frame();
    }

    int w = 0, h = 0;
    double now = 0;
    engine::HeadlessWorld hw;
    engine::InputSystem input;
    std::unique_ptr<engine::Renderer> renderer;
    std::unique_ptr<engine::Presentation> presentation;
    std::unique_ptr<AdOverlay> overlay;
};

TEST_P(AdOverlayTest, TheBannerStripShowsAtTheBottomButNeverOverAFullScreenAd) {
    Frame();
    EXPECT_TRUE(Near(At(10, h - 10), kGround)) << "no strip before the banner is shown";
    med().CreateBanner("banner", sim::BannerPosition::BottomCenter);
    med().ShowBanner("banner");
    Frame();
    for (int y : {h - 95, h - 50, h - 5}) EXPECT_TRUE(Near(At(10, y), kStrip)) << y;
    EXPECT_TRUE(Near(At(10, h - 110), kGround)) << "the strip is 100 pixels high";

    ShowRewarded();
    EXPECT_TRUE(Near(At(10, h - 50), kFullscreen)) << "no strip over the full-screen ad";
    med().HideBanner("banner");
    Frame();
    med().ShowBanner("banner");
    Frame();
    EXPECT_TRUE(Near(At(10, h - 50), kFullscreen)) << "a banner shown meanwhile stays under it";
}

TEST_P(AdOverlayTest, AFullScreenAdCoversTheCrossPromotionOverlaysBanner) {
    // The cross-promotion overlay draws its banner just above the strip.
    const engine::Color red(1, 0, 0);
    int layer = presentation->render.AddOverlay(
        [this, red](engine::Renderer& r) { r.FillRect({0, float(h - 100)}, {float(w), 100}, red); },
        AdOverlay::kBannerLayer + 1);
    Frame();
    EXPECT_TRUE(Near(At(10, h - 50), red));
    ShowRewarded();
    EXPECT_TRUE(Near(At(10, h - 50), kFullscreen));
    presentation->render.RemoveLayer(layer);
}

TEST_P(AdOverlayTest, TheLabelsStandOneUnderAnotherBelowTheCloseButton) {
    ShowRewarded();
    // "AD", "rewarded video", "reward in N s": three bands of text, apart,
    // between the close button and the bottom edge.
    auto bands = InkBands(24 + 72 + 1, h);
    ASSERT_EQ(bands.size(), 3u);
    for (size_t i = 1; i < bands.size(); ++i) EXPECT_GE(bands[i].first - bands[i - 1].second, 8);
    EXPECT_LT(bands.back().second, h - 24);
}

TEST_P(AdOverlayTest, AClickOnTheDrawnCloseButtonClosesTheAd) {
    int hidden = 0;
    med().Rewarded.OnAdHidden.Subscribe([&](std::string, sim::AdInfo) { ++hidden; });
    ShowRewarded();
    // The button is where it is drawn: the top right corner, inside the frame.
    const glm::vec2 centre{float(w - 24 - 36), 24 + 36};
    ASSERT_TRUE(Near(At(int(centre.x) - 30, int(centre.y) - 30), kCloseButton));
    ASSERT_TRUE(Near(At(w - 10, 10), kFullscreen));

    Click({w / 2.0f, h / 2.0f});
    EXPECT_TRUE(med().Overlay().fullscreen) << "a click on the ad itself does not close it";
    EXPECT_EQ(hidden, 0);
    Click(centre);
    EXPECT_FALSE(med().Overlay().fullscreen);
    EXPECT_EQ(hidden, 1);
    EXPECT_TRUE(Near(At(w / 2, h / 2), kGround)) << "the game is seen again";
}

// The phone's window, and the same window fitted into a 1280 by 800 and a
// 1366 by 738 desktop.
INSTANTIATE_TEST_SUITE_P(Sizes, AdOverlayTest,
                         ::testing::Values(Window{540, 960}, Window{450, 800}, Window{415, 738}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

}  // namespace
