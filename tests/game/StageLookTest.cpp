// Stage 1 drawn as a player sees it, into an offscreen 540 x 960 screen: a
// ground that is not flat, the car in the middle, the HUD along the top.

#include <memory>
#include <set>

#include "GameTestSupport.h"
#include "engine/assets/Scenes.h"
#include "game/Flow/StageLoading.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Presentation.h"
#include "game/Actor2D.h"

namespace game_test {
namespace {

class StageLookTest : public GameTest {
protected:
    void SetUp() override {
        engine::Screen::SetSize(540, 960);
        renderer = engine::Renderer::Software(540, 960);
        ASSERT_TRUE(renderer);
        presentation = std::make_unique<engine::Presentation>(W(), renderer.get());
        tweens = std::make_unique<engine::TweenSystem>(W());
        engine::Debug::SetEnabled(false);
        LoadStageAlone("scenes/stage-01.yaml");
    }
    void TearDown() override {
        engine::Debug::SetEnabled(true);
        UnloadAll();
        tweens.reset();
        presentation.reset();
        engine::Screen::Reset();
    }
    // Pixels of a box whose colour passes the test.
    template <class P>
    int Count(int x0, int y0, int x1, int y1, P pass) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += pass(renderer->ReadPixel(x, y)) ? 1 : 0;
        return n;
    }
    std::unique_ptr<engine::Renderer> renderer;
    std::unique_ptr<engine::Presentation> presentation;
    std::unique_ptr<engine::TweenSystem> tweens;
};

TEST_F(StageLookTest, GroundCarAndHudAreOnScreen) {
    hw.StepSeconds(1.0);
    renderer->SavePng(testing::TempDir() + "stage-01.png");
    // The camera's flat background never shows: the ground covers the view,
    // in more than one shade.
    engine::Color flat(0x2B / 255.f, 0x2B / 255.f, 0x33 / 255.f, 1);
    auto near = [](engine::Color a, engine::Color b) {
        return std::abs(a.r - b.r) < 0.02f && std::abs(a.g - b.g) < 0.02f &&
               std::abs(a.b - b.b) < 0.02f;
    };
    EXPECT_EQ(Count(0, 130, 540, 960, [&](engine::Color c) { return near(c, flat); }), 0);
    std::set<int> shades;
    for (int y = 140; y < 940; y += 20)
        for (int x = 10; x < 530; x += 20) {
            engine::Color c = renderer->ReadPixel(x, y);
            shades.insert(int(c.r * 31) * 1024 + int(c.g * 31) * 32 + int(c.b * 31));
        }
    EXPECT_GE(shades.size(), 4u);
    // The car at the centre: its yellow body and its dark wheels.
    auto yellow = [](engine::Color c) { return c.r > 0.85f && c.g > 0.65f && c.b < 0.45f; };
    auto black = [](engine::Color c) { return c.r < 0.15f && c.g < 0.15f && c.b < 0.15f; };
    EXPECT_GT(Count(240, 440, 300, 520, yellow), 300);
    EXPECT_GT(Count(240, 440, 300, 520, black), 20);
    // The HUD: a full red health bar at the top left, the panel behind the texts.
    auto red = [](engine::Color c) { return c.r > 0.8f && c.g < 0.35f && c.b < 0.35f; };
    EXPECT_GT(Count(14, 12, 204, 34, red), 190 * 22 * 8 / 10);
    auto white = [](engine::Color c) { return c.r > 0.9f && c.g > 0.9f && c.b > 0.9f; };
    EXPECT_GT(Count(205, 8, 335, 52, white), 100);  // the run time
}

}  // namespace
}  // namespace game_test
