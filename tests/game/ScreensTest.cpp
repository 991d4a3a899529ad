/*
 * Checks that opening a time-stopping screen eases the global time scale to 0, that closing the
 * last such screen puts it back to 1, and that elements and panels get their starting state. The
 * fixture builds the screens before the manager, then runs one frame so that tests begin with them
 * hidden. Tests switch screens with SetVisible, let time pass through Real and read the outcome
 * from Scale. Time scale and screen size are static engine state, not owned by the fixture.
 */
#include <vector>

#include "GameTestSupport.h"
#include "engine/core/Time.h"
#include "engine/render/Screen.h"
#include "engine/tween/Tween.h"
#include "engine/ui/RectTransform.h"
#include "game/UI/Screens.h"

namespace game_test {
namespace {

// A UI manager with two time-stopping screens and one that is not.
class ScreensTest : public GameTest {
protected:
    ScreensTest() : tweens(W()) {
        for (auto** s : {&a, &b, &menu}) {
            engine::Object& o = W().CreateObject("Screen");
            *s = o.AddComponent<UIVisualElement>();
        }
        auto* m = W().CreateObject("UI Manager").AddComponent<UIManager>();
        m->timeStoppingScreens = {engine::Ref<engine::Object>(&a->GetObject()),
                                  engine::Ref<engine::Object>(&b->GetObject())};
        manager = m;
        hw.Step();  // the manager's first frame hides them all
    }
    ~ScreensTest() override {
        UnloadAll();
        engine::Screen::Reset();
    }
    // Frames of 0.05 s of real time until `seconds` have passed.
    void Real(double seconds) {
        // The small margin absorbs rounding in the running sum: Real(0.4) takes eight steps even
        // if eight additions of 0.05 land just under 0.4.
        for (double t = 0; t < seconds - 1e-9; t += 0.05) hw.StepDelta(0.05);
    }
    static float Scale() { return engine::Time::TimeScale(); }

    engine::TweenSystem tweens;
    UIVisualElement *a = nullptr, *b = nullptr, *menu = nullptr;
    UIManager* manager = nullptr;
};

TEST_F(ScreensTest, APausingScreenEasesTheGameToAStopOverThreeQuartersOfASecond) {
    EXPECT_FALSE(UIManager::IsScreenOpen());
    menu->SetVisible(true);  // not time-stopping
    Real(0.5);
    EXPECT_EQ(Scale(), 1.0f);
    a->SetVisible(true);
    EXPECT_TRUE(UIManager::IsScreenOpen());
    Real(0.4);
    // On real time: the easing does not slow down with the game.
    EXPECT_GT(Scale(), 0.0f);
    // At 0.4 s of 0.75 s a straight line would give about 0.47; the wide bounds leave the shape of
    // the curve open.
    EXPECT_LT(Scale(), 0.7f);
    Real(0.4);
    EXPECT_EQ(Scale(), 0.0f);
    a->SetVisible(false);
    EXPECT_EQ(Scale(), 1.0f);
    EXPECT_FALSE(UIManager::IsScreenOpen());
}

TEST_F(ScreensTest, ClosingEarlyGivesExactlyOneAndItStays) {
    a->SetVisible(true);
    Real(0.3);
    ASSERT_LT(Scale(), 1.0f);
    a->SetVisible(false);
    EXPECT_EQ(Scale(), 1.0f);
    // Longer than the whole easing, so a tween that outlived the close would have pulled the scale
    // down by now.
    Real(1.0);
    EXPECT_EQ(Scale(), 1.0f);
}

TEST_F(ScreensTest, TheGameResumesOnlyWhenTheLastPausingScreenCloses) {
    a->SetVisible(true);
    Real(0.2);
    b->SetVisible(true);
    a->SetVisible(false);
    EXPECT_LT(Scale(), 1.0f);
    Real(1.0);
    EXPECT_EQ(Scale(), 0.0f);
    b->SetVisible(false);
    EXPECT_EQ(Scale(), 1.0f);
}

TEST_F(ScreensTest, AScreenOpenedDuringAnAdStartsNoEasingAndHoldsThePause) {
    engine::Time::SetTimeScale(0);  // a full-screen ad
    a->SetVisible(true);
    Real(1.0);
    EXPECT_EQ(Scale(), 0.0f);
    EXPECT_EQ(engine::TweenSystem::Of(W())->ActiveCount(), 0u);
    EXPECT_TRUE(UIManager::IsScreenOpen());
    a->SetVisible(false);
    // Closing sets 1 outright; it does not bring back the 0 that was found on opening.
    EXPECT_EQ(Scale(), 1.0f);
}

TEST_F(ScreensTest, InitialisationGivesEachScreenItsStartingVisibility) {
    auto& shownObject = W().CreateObject("Shown");
    shownObject.SetActive(false);
    auto* shown = shownObject.AddComponent<UIVisualElement>();
    shown->_startShown = true;
    auto& hiddenObject = W().CreateObject("Hidden");
    auto* hidden = hiddenObject.AddComponent<UIVisualElement>();
    std::vector<bool> states;
    int initialised = 0;
    hidden->_visibilityChanged.AddListener([&](bool s) { states.push_back(s); });
    hidden->_viewInitialized.AddListener([&] { ++initialised; });
    // The fixture's manager has already had its first frame, so a new one is needed to initialise
    // these two elements. The listeners are attached beforehand to catch that.
    W().CreateObject("Second Manager").AddComponent<UIManager>();
    hw.Step();
    EXPECT_TRUE(shown->IsVisible());
    EXPECT_FALSE(hidden->IsVisible());
    EXPECT_EQ(states, (std::vector<bool>{false}));
    EXPECT_EQ(initialised, 1);
}

TEST_F(ScreensTest, ThePanelIsFittedIntoTheSafeAreaOnce) {
    engine::Screen::SetSize(540, 960);
    engine::Screen::SetSafeArea(engine::Rect(30, 60, 480, 840));
    engine::Object& panel = engine::CreateUiObject("Panel");
    auto* fit = panel.AddComponent<SafeArea>();
    hw.Step();
    auto* r = panel.GetComponent<engine::RectTransform>();
    // Anchors are fractions of the screen, and the far edges are position plus size: 30 + 480 =
    // 510 and 60 + 840 = 900.
    EXPECT_FLOAT_EQ(r->AnchorMin().x, 30.0f / 540);
    EXPECT_FLOAT_EQ(r->AnchorMin().y, 60.0f / 960);
    EXPECT_FLOAT_EQ(r->AnchorMax().x, 510.0f / 540);
    EXPECT_FLOAT_EQ(r->AnchorMax().y, 900.0f / 960);
    engine::Screen::SetSafeArea(std::nullopt);
    hw.Step();
    EXPECT_FLOAT_EQ(r->AnchorMin().x, 30.0f / 540);  // not followed
    (void)fit;
}

}  // namespace
}  // namespace game_test
