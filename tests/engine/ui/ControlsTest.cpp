/*
 * Drives UI controls as a user would, with simulated presses and drags in a headless world, then
 * compares values and rectangles with numbers worked out from the layout. Pixels count from the
 * lower left, with y growing upward. Each test wires its control to child objects through
 * references and steps frames to let changes take effect. The scroll tests share one scene built
 * by their fixture, and the stick test follows a value from an on-screen control through the input
 * system to a player action.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/input/InputAction.h"
#include "engine/ui/OnScreenControl.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"

using namespace engine;
using uitest::UiFixture;

namespace {

// Stretches a child over its whole parent. The anchored position is left alone, so this is meant
// for freshly created objects, and the object must already have a RectTransform.
RectTransform* Fill(engine::Object& o) {
    auto* rt = o.GetComponent<RectTransform>();
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({1, 1});
    rt->SetSizeDelta({0, 0});
    return rt;
}

TEST_F(UiFixture, SliderFollowsPressAndDrag) {
    // A 400 wide slider from x 70 to 470, with a fill and a 20 wide handle.
    auto& s = Box("Slider", {70, 100}, {400, 40});
    auto* slider = s.AddComponent<Slider>();
    auto& fillArea = CreateUiObject("Fill Area", &s.GetTransform());
    Fill(fillArea);
    auto& fill = CreateUiObject("Fill", &fillArea.GetTransform());
    fill.AddComponent<Image>();
    fill.GetComponent<RectTransform>()->SetSizeDelta({0, 0});
    auto& handleArea = CreateUiObject("Handle Area", &s.GetTransform());
    Fill(handleArea);
    auto& handle = CreateUiObject("Handle", &handleArea.GetTransform());
    handle.AddComponent<Image>();
    // The handle keeps a fixed width of 20, which the grab offset below depends on.
    handle.GetComponent<RectTransform>()->SetSizeDelta({20, 0});
    slider->fillRect = Ref<RectTransform>(fill.GetComponent<RectTransform>());
    slider->handleRect = Ref<RectTransform>(handle.GetComponent<RectTransform>());
    slider->minValue = 0;
    slider->maxValue = 10;
    std::vector<float> seen;
    slider->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
    hw.Step();

    Click({170, 120});  // a quarter along: jumps there
    // (170 - 70) / 400 = 0.25 of the range 0 to 10. The fill covers the same quarter, 100 of 400
    // pixels.
    EXPECT_NEAR(slider->Value(), 2.5f, 1e-4);
    EXPECT_NEAR(fill.GetComponent<RectTransform>()->WorldRect().width, 100, 1e-3);

    // Grabbing the handle off-centre keeps the grab offset, so it does not jump.
    Drag({175, 120}, {275, 120});
    // The handle's centre was at 170 and the press at 175, an offset of 5. Released at 275, the
    // centre lands on 270, and (270 - 70) / 400 = 0.5 gives exactly 5. Without the offset it would
    // be 5.125.
    EXPECT_NEAR(slider->Value(), 5.0f, 1e-4);
    EXPECT_NEAR(handle.GetComponent<RectTransform>()->WorldRect().Center().x, 270, 1e-3);

    Drag({270, 120}, {900, 120});  // beyond the end: clamped
    EXPECT_FLOAT_EQ(slider->Value(), 10);
    slider->wholeNumbers = true;
    // Whole numbers round 3.4 to 3, and listeners hear the rounded value.
    slider->SetValue(3.4f);
    EXPECT_FLOAT_EQ(slider->Value(), 3);
    slider->SetValueWithoutNotify(7);
    // The silent change to 7 must not reach the listener, so its last entry is still 3. The first
    // entry is the click's 2.5, which shows that setting up the slider reported nothing.
    EXPECT_FLOAT_EQ(seen.back(), 3);
    EXPECT_FLOAT_EQ(seen.front(), 2.5f);
}

TEST_F(UiFixture, ToggleFlipsAndShowsItsCheckMark) {
    auto& t = Box("Toggle", {0, 0}, {50, 50});
    auto* toggle = t.AddComponent<Toggle>();
    auto& mark = CreateUiObject("Check", &t.GetTransform());
    auto* check = mark.AddComponent<Image>();
    toggle->graphic = Ref<Graphic>(check);
    std::vector<bool> seen;
    toggle->onValueChanged.AddListener([&](bool on) { seen.push_back(on); });
    hw.Step();
    EXPECT_TRUE(toggle->IsOn());
    Click({25, 25});
    // The check mark follows the state by having its graphic enabled or disabled, while its object
    // stays active.
    EXPECT_FALSE(toggle->IsOn());
    EXPECT_FALSE(check->Enabled());
    Click({25, 25});
    EXPECT_TRUE(check->Enabled());
    toggle->SetIsOnWithoutNotify(false);
    // Just the two clicks are heard: neither the initial state nor the silent change adds an
    // entry.
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

class ScrollFixture : public UiFixture {
protected:
    // Must be called first in each test, as it fills the pointers below. The content is 1200 tall
    // in a 400 view, so 800 is hidden and its y runs from 0, lower end in view, to -800, upper end
    // in view.
    void Build(ScrollRect::MovementType type) {
        auto& view = Box("View", {0, 0}, {540, 400});
        scroll = view.AddComponent<ScrollRect>();
        auto& c = Box("Content", {0, 0}, {540, 1200}, &view.GetTransform());
        content = c.GetComponent<RectTransform>();
        scroll->content = Ref<RectTransform>(content);
        scroll->horizontal = false;
        // Without inertia the content stops where a drag leaves it, so positions can be checked
        // exactly.
        scroll->inertia = false;
        scroll->movementType = type;
        auto& track = Box("Track", {520, 0}, {20, 400});
        bar = track.AddComponent<Scrollbar>();
        // Bottom to top makes the bar's 0 match the scroll position's 0, the lower end.
        bar->direction = SliderDirection::BottomToTop;
        auto& handle = CreateUiObject("Handle", &track.GetTransform());
        handle.AddComponent<Image>();
        Fill(handle);
        bar->handleRect = Ref<RectTransform>(handle.GetComponent<RectTransform>());
        scroll->verticalScrollbar = Ref<Scrollbar>(bar);
        // Tests read the bar straight after Build, so its size and value have to be settled by
        // these frames.
        hw.Step(2);
    }
    // Not owned: the components belong to objects in the fixture's world.
    ScrollRect* scroll = nullptr;
    RectTransform* content = nullptr;
    Scrollbar* bar = nullptr;
};

TEST_F(ScrollFixture, ScrollbarFollowsTheContentAndMovesIt) {
    Build(ScrollRect::MovementType::Clamped);
    // Bottoms aligned: the view shows the content's lower end.
    EXPECT_NEAR(scroll->VerticalNormalizedPosition(), 0, 1e-4);
    EXPECT_NEAR(bar->Size(), 400.f / 1200.f, 1e-4);
    EXPECT_NEAR(bar->Value(), 0, 1e-4);

    scroll->SetVerticalNormalizedPosition(1);  // the top end
    hw.Step();
    EXPECT_NEAR(content->AnchoredPosition().y, -800, 1e-3);
    EXPECT_NEAR(bar->Value(), 1, 1e-4);

    // The other direction: here the bar leads and the content follows, half of 800 being 400.
    bar->SetValue(0.5f);
    hw.Step();
    EXPECT_NEAR(content->AnchoredPosition().y, -400, 1e-3);

    // Clamped: a drag far past the end stops at it.
    Drag({200, 200}, {200, 2000}, 4);
    // From -400 a pull of 1800 upward would carry the content far above 0, where Clamped holds it.
    EXPECT_NEAR(content->AnchoredPosition().y, 0, 1e-3);
    Drag({200, 380}, {200, -3000}, 4);
    EXPECT_NEAR(content->AnchoredPosition().y, -800, 1e-3);
}

TEST_F(ScrollFixture, ElasticPullSpringsBack) {
    Build(ScrollRect::MovementType::Elastic);
    Pointer(PointerPhase::Down, {200, 300});
    Pointer(PointerPhase::Move, {200, 350});  // drag starts here
    Pointer(PointerPhase::Move, {200, 550});  // 200 past the lower end
    float pulled = content->AnchoredPosition().y;
    EXPECT_GT(pulled, 0);
    EXPECT_LT(pulled, 200);  // rubber-banded
    Pointer(PointerPhase::Up, {200, 550});
    // The spring has to work with inertia turned off. The tolerance is half a unit, as it only
    // needs to have come nearly to rest.
    hw.StepSeconds(1);
    EXPECT_NEAR(content->AnchoredPosition().y, 0, 0.5f);
}

// A minimal control that keeps its path in a field, handed to the base through the two overrides,
// and lets a test send any value with Write.
class TestStick : public OnScreenControl {
public:
    std::string m_ControlPath = "<Gamepad>/leftStick";
    void Write(glm::vec2 v) { SendValueToControl(v); }

protected:
    std::string ControlPathInternal() const override { return m_ControlPath; }
    void SetControlPathInternal(std::string p) override { m_ControlPath = std::move(p); }
};

TEST_F(UiFixture, OnScreenControlDrivesPlayerMove) {
    auto actions = InputActionAsset::CreateDefault();
    InputAction* move = actions->FindAction("Player/Move");
    std::vector<std::string> phases;
    move->performed.Subscribe(
        [&](const InputCallbackContext& c) { phases.push_back("performed"); });
    move->canceled.Subscribe([&](const InputCallbackContext& c) { phases.push_back("canceled"); });
    // Enabled before the first write, so that the action is listening when the value arrives.
    actions->Enable();
    auto& o = hw.GetWorld().CreateObject("Stick");
    auto* stick = o.AddComponent<TestStick>();

    stick->Write({0.6f, 0.8f});
    hw.Step();  // applied at the start of the next frame
    EXPECT_EQ(move->ReadValue<glm::vec2>(), glm::vec2(0.6f, 0.8f));
    EXPECT_EQ(stick->LastSentValue(), glm::vec2(0.6f, 0.8f));

    o.SetActive(false);  // disabling writes the default back
    hw.Step();
    EXPECT_EQ(move->ReadValue<glm::vec2>(), glm::vec2(0));
    EXPECT_EQ(phases, (std::vector<std::string>{"performed", "canceled"}));

    // A new path releases the old control first.
    o.SetActive(true);
    // No frame runs between these calls, so the release caused by the path change must win over
    // the {1, 0} still waiting for the left stick.
    stick->Write({1, 0});
    stick->SetControlPath("<Gamepad>/rightStick");
    stick->Write({0, 1});
    hw.Step();
    EXPECT_EQ(input.ReadControl("<Gamepad>/leftStick"), glm::vec2(0));
    EXPECT_EQ(input.ReadControl("<Gamepad>/rightStick"), glm::vec2(0, 1));
    // The asset was declared before phases, so at scope end it would outlive the vector its
    // callbacks write to. Resetting it here lets go of it first.
    actions.reset();
}

}  // namespace
