/*
 * Checks how anchors, pivot, size delta and anchored position become pixel rectangles, and how
 * canvas scaling and the safe area behave. The tests build objects under the fixture's canvas, set
 * layout values, usually run a frame with hw.Step(), and compare the result with rectangles worked
 * out by hand. Rectangles are given as the lower-left corner plus a size, with y growing upwards.
 * Screen size and safe area are global, so the tests change them freely and rely on the fixture's
 * reset between tests.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/ui/RectTransformUtility.h"

using namespace engine;
using uitest::UiFixture;

namespace {

// Uses EXPECT so that one wrong side does not hide the other three. The tolerance of a thousandth
// of a pixel absorbs float rounding.
void ExpectRect(const Rect& got, const Rect& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-3) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3) << what;
    EXPECT_NEAR(got.width, want.width, 1e-3) << what;
    EXPECT_NEAR(got.height, want.height, 1e-3) << what;
}

TEST_F(UiFixture, AnchorsPivotAndSizePlaceRectangles) {
    struct Case {
        const char* name;
        glm::vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
        Rect world;  // on the 540 x 960 screen, in pixels
    };
    // Size is the anchor span times the parent size, plus sizeDelta; the pivot then sits at
    // anchoredPosition from the anchor point. For the top right corner the pivot lands at (540 -
    // 10, 960 - 10) = (530, 950), and taking off the full 100 x 50 gives (430, 900).
    std::vector<Case> cases = {
        {"stretched with margins",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {0, 0},
         {-20, -40},
         {10, 20, 520, 920}},
        {"top right corner", {1, 1}, {1, 1}, {1, 1}, {-10, -10}, {100, 50}, {430, 900, 100, 50}},
        {"centred",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0, 0},
         {100, 100},
         {220, 430, 100, 100}},
        {"band across the middle",
         {0, 0.5f},
         {1, 0.5f},
         {0.5f, 0},
         {0, 20},
         {0, 100},
         {0, 500, 540, 100}},
        {"bottom left, pivot top right",
         {0, 0},
         {0, 0},
         {1, 1},
         {60, 40},
         {60, 40},
         {0, 0, 60, 40}},
    };
    for (auto& c : cases) {
        auto& o = CreateUiObject(c.name, &canvas->GetTransform());
        auto* rt = o.GetComponent<RectTransform>();
        rt->SetAnchorMin(c.anchorMin);
        rt->SetAnchorMax(c.anchorMax);
        rt->SetPivot(c.pivot);
        rt->SetSizeDelta(c.sizeDelta);
        rt->SetAnchoredPosition(c.anchoredPosition);
        hw.Step();
        ExpectRect(rt->WorldRect(), c.world, c.name);
    }
}

TEST_F(UiFixture, ChildrenFollowParentsAndTheScreen) {
    auto& panel = CreateUiObject("Panel", &canvas->GetTransform());
    auto* p = panel.GetComponent<RectTransform>();
    p->SetAnchorMin({0, 0});
    p->SetAnchorMax({1, 0.5f});
    p->SetSizeDelta({0, 0});
    auto& child = CreateUiObject("Child", &panel.GetTransform());
    auto* c = child.GetComponent<RectTransform>();
    // The anchors span the right half of the panel's top edge, 270 to 540 at y = 480. With the
    // pivot at the top left, the 30 units of height hang down from that edge, so y is 450.
    c->SetAnchorMin({0.5f, 1});
    c->SetAnchorMax({1, 1});
    c->SetPivot({0, 1});
    c->SetSizeDelta({0, 30});
    hw.Step();
    ExpectRect(p->WorldRect(), {0, 0, 540, 480}, "panel");
    ExpectRect(c->WorldRect(), {270, 450, 270, 30}, "child");

    Screen::SetSize(1080, 1920);
    hw.Step();
    ExpectRect(p->WorldRect(), {0, 0, 1080, 960}, "panel after resize");
    ExpectRect(c->WorldRect(), {540, 930, 540, 30}, "child after resize");

    // Moving the Transform itself is taken back as the anchored position.
    glm::vec3 local = child.GetTransform().LocalPosition();
    child.GetTransform().SetLocalPosition(local + glm::vec3(5, -7, 0));
    // Read before the next step, so the moved Transform must already show in the anchored
    // position.
    EXPECT_EQ(c->AnchoredPosition(), glm::vec2(5, -7));
    hw.Step();
    ExpectRect(c->WorldRect(), {545, 923, 540, 30}, "child moved");

    // Offsets edit the corners against the anchors.
    c->SetOffsetMin({10, -40});
    c->SetOffsetMax({-10, 0});
    // The lower corner is (540, 960) + (10, -40) = (550, 920) and the upper one (1080 - 10, 960),
    // which leaves 520 x 40. No step runs first, so WorldRect must reflect the new offsets by
    // itself.
    ExpectRect(c->WorldRect(), {550, 920, 520, 40}, "offsets");
}

TEST_F(UiFixture, ScaleWithScreenSizeAndTheJoystickArea) {
    canvas->uiScaleMode = ScaleMode::ScaleWithScreenSize;
    canvas->referenceResolution = {1080, 1920};
    canvas->matchWidthOrHeight = 0;
    hw.Step();
    // With match 0 only the width counts: 540 / 1080 = 0.5. The root then measures 540 / 0.5 by
    // 960 / 0.5 canvas units.
    EXPECT_FLOAT_EQ(canvas->ScaleFactor(), 0.5f);
    auto* root = canvas->GetRectTransform();
    EXPECT_EQ(root->GetRect().Size(), glm::vec2(1080, 1920));

    // The touch stick's top-right area: pivot and anchors at the corner,
    // placed at half the canvas and half its size.
    auto& area = CreateUiObject("Area", &canvas->GetTransform());
    auto* rt = area.GetComponent<RectTransform>();
    rt->SetPivot({0, 0});
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({0, 0});
    rt->SetAnchoredPosition({540, 960});
    rt->SetSizeDelta({540, 960});
    hw.Step();
    ExpectRect(rt->WorldRect(), {270, 480, 270, 480}, "area in pixels");
    glm::vec2 local;
    ASSERT_TRUE(
        RectTransformUtility::ScreenPointToLocalPointInRectangle(*rt, {540, 960}, nullptr, local));
    // The screen's top-right corner is 270 x 480 pixels from the area's pivot; divided by the
    // scale of 0.5 that is 540 x 960 local units.
    EXPECT_NEAR(local.x, 540, 1e-3);
    EXPECT_NEAR(local.y, 960, 1e-3);
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(*rt, {300, 500}));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(*rt, {260, 500}));

    // Matching height on a wider screen: the factor follows the height.
    Screen::SetSize(1920, 1920);
    canvas->matchWidthOrHeight = 1;
    EXPECT_FLOAT_EQ(canvas->ScaleFactor(), 1.0f);
    canvas->matchWidthOrHeight = 0.5f;
    // At match 0.5 the width ratio 1920 / 1080 = 16/9 and the height ratio 1 are blended
    // geometrically, giving about 1.333. A plain average would give 1.389 and fail.
    EXPECT_NEAR(canvas->ScaleFactor(), std::sqrt(16.f / 9.f), 1e-4);
}

TEST_F(UiFixture, SafeAreaIsTheScreenUnlessInset) {
    EXPECT_EQ(Screen::SafeArea(), Rect(0, 0, 540, 960));
    Screen::SetSafeArea(Rect(0, 40, 540, 880));
    EXPECT_EQ(Screen::SafeArea(), Rect(0, 40, 540, 880));
    // An empty optional drops the inset, so the safe area is the full screen again.
    Screen::SetSafeArea(std::nullopt);
    EXPECT_EQ(Screen::SafeArea(), Rect(0, 0, 540, 960));
}

}  // namespace
