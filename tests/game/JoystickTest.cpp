/*
 * Drives the on-screen joystick with pointer events and reads the result where the game would,
 * from the Player/Move action. A queued pointer event is handled in the next step; the stick then
 * moves its knob and writes to a gamepad control, which the action picks up, so the tests often
 * step once more before reading Move. Other tests check how the ring is placed, how the touch area
 * is laid out, and how the opacity fades.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/HeadlessWorld.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/input/InputAction.h"
#include "engine/input/InputSystem.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Presentation.h"
#include "engine/ui/RectTransform.h"
#include "game/UI/MobileJoystick.h"

using namespace engine;

namespace {

// A 540 x 960 screen with an event system, a canvas and a stick whose ring
// (100 x 100) sits with its centre at (100, 100).
class JoystickTest : public ::testing::Test {
protected:
    void SetUp() override {
        Screen::Reset();
        // The current input system is a global pointer to this fixture's member, so TearDown must
        // clear it before the member is gone.
        InputSystem::SetCurrent(&input);
        presentation = std::make_unique<Presentation>(hw.GetWorld());
        hw.GetWorld().CreateObject("EventSystem").AddComponent<EventSystem>();
        auto& c = CreateUiObject("Canvas");
        canvas = c.AddComponent<Canvas>();
        actions = InputActionAsset::CreateDefault();
        actions->Enable();
        // Points into the asset, so it must not be used after the asset is reset.
        move = actions->FindAction("Player/Move");
    }
    void TearDown() override {
        // Actions and presentation are released while the input system is still the current one.
        actions.reset();
        presentation.reset();
        InputSystem::SetCurrent(nullptr);
        Screen::Reset();
    }

    MobileJoystick* MakeStick(
        MobileJoystick::JoystickType type,
        MobileJoystick::SafeArea area = MobileJoystick::SafeArea::FullScreen) {
        auto& area_ = CreateUiObject("Joystick", &canvas->GetTransform());
        // Inactive until every reference below is set, so the stick is enabled fully wired.
        area_.SetActive(false);
        area_.AddComponent<Image>();
        auto& ring = CreateUiObject("Ring", &area_.GetTransform());
        auto* ringRect = ring.GetComponent<RectTransform>();
        // Both anchors at the parent's lower left corner make the anchored position count from
        // there.
        ringRect->SetAnchorMin({0, 0});
        ringRect->SetAnchorMax({0, 0});
        ringRect->SetSizeDelta({100, 100});
        ringRect->SetAnchoredPosition({100, 100});
        ring.AddComponent<Image>();
        auto& knobObj = CreateUiObject("Knob", &ring.GetTransform());
        knobObj.GetComponent<RectTransform>()->SetSizeDelta({40, 40});
        knobObj.AddComponent<Image>();
        auto* stick = area_.AddComponent<MobileJoystick>();
        // The default Player/Move action reads this control, which is how the stick's output gets
        // to Move.
        stick->m_ControlPath = "<Gamepad>/leftStick";
        stick->_parentCanvas = Ref<Canvas>(canvas);
        stick->type = type;
        stick->_safeArea = area;
        stick->background = Ref<RectTransform>(ringRect);
        stick->knob = Ref<RectTransform>(knobObj.GetComponent<RectTransform>());
        area_.SetActive(true);
        hw.Step();
        return stick;
    }
    void Pointer(PointerPhase phase, glm::vec2 at) {
        // Queuing alone has no effect; the step handles the event.
        input.QueuePointer(0, phase, at);
        hw.Step();
    }
    glm::vec2 Move() const { return move->ReadValue<glm::vec2>(); }
    glm::vec2 RingCentre(MobileJoystick* s) const {
        return glm::vec2(s->background->GetTransform().Position());
    }
    glm::vec2 Knob(MobileJoystick* s) const { return s->knob->AnchoredPosition(); }

    HeadlessWorld hw;
    InputSystem input;
    std::unique_ptr<Presentation> presentation;
    Canvas* canvas = nullptr;
    std::unique_ptr<InputActionAsset> actions;
    InputAction* move = nullptr;
};

void ExpectNear(glm::vec2 a, glm::vec2 b, float tol = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
}

}  // namespace

TEST_F(JoystickTest, DragWritesTheKnobOffsetToMoveAndReleaseZeroesIt) {
    MobileJoystick* stick = MakeStick(MobileJoystick::JoystickType::Fixed);
    Pointer(PointerPhase::Down, {100, 100});
    EXPECT_EQ(Move(), glm::vec2(0));  // a plain press writes nothing
    Pointer(PointerPhase::Move, {150, 100});
    // The knob is held at the range of 50 and the value at 1, although the finger is twice as far
    // out.
    Pointer(PointerPhase::Move, {200, 100});  // 100 units with a range of 50
    hw.Step();
    ExpectNear(Move(), {1, 0});
    ExpectNear(Knob(stick), {50, 0});
    // 30 units up out of 50 give 0.6.
    Pointer(PointerPhase::Move, {100, 130});
    hw.Step();
    ExpectNear(Move(), {0, 0.6f});
    // Inside the dead zone nothing is written: the last value stays.
    Pointer(PointerPhase::Move, {100, 102});
    hw.Step();
    ExpectNear(Move(), {0, 0.6f});
    // The dead zone holds back only the written value; the knob still follows the finger by its 2
    // units.
    ExpectNear(Knob(stick), {0, 2});
    Pointer(PointerPhase::Up, {100, 102});
    hw.Step();
    EXPECT_EQ(Move(), glm::vec2(0));
    ExpectNear(Knob(stick), {0, 0});
    ExpectNear(RingCentre(stick), {100, 100});  // a fixed ring never moves
}

TEST_F(JoystickTest, FloatingRingJumpsUnderTheFinger) {
    MobileJoystick* stick = MakeStick(MobileJoystick::JoystickType::Floating);
    Pointer(PointerPhase::Down, {300, 500});
    ExpectNear(RingCentre(stick), {300, 500});
    Pointer(PointerPhase::Move, {300, 520});
    // The offset counts from where the press put the ring: 25 of 50 units give 0.5.
    Pointer(PointerPhase::Move, {300, 525});
    hw.Step();
    ExpectNear(Move(), {0, 0.5f});
    Pointer(PointerPhase::Up, {300, 525});
    ExpectNear(RingCentre(stick), {300, 500});  // stays where it is
    // A new press moves the ring again, from wherever the last one left it.
    Pointer(PointerPhase::Down, {50, 60});
    ExpectNear(RingCentre(stick), {50, 60});
    Pointer(PointerPhase::Up, {50, 60});
}

TEST_F(JoystickTest, DraggableRingFollowsAFingerThatLeavesIt) {
    MobileJoystick* stick = MakeStick(MobileJoystick::JoystickType::Draggable);
    Pointer(PointerPhase::Down, {100, 100});
    Pointer(PointerPhase::Move, {400, 100});
    // Six half-sizes out with a threshold of one: pulled 250 along, so the
    // finger is one half-size (50) from the centre.
    ExpectNear(RingCentre(stick), {350, 100});
    hw.Step();
    // The finger ends exactly one range from the moved centre, so the stick reads full deflection.
    ExpectNear(Move(), {1, 0});
    Pointer(PointerPhase::Up, {400, 100});
}

TEST_F(JoystickTest, SafeAreaLayout) {
    // Sizes are in canvas units, pixels divided by the scale: 540 / 0.5 = 1080 and 960 / 0.5 =
    // 1920. A quarter area is therefore 540 x 960, and the top right one starts at (540, 960).
    canvas->scaleFactor = 0.5f;  // 540 x 960 pixels: a 1080 x 1920 canvas
    struct Case {
        MobileJoystick::SafeArea area;
        glm::vec2 at, size;
    };
    using A = MobileJoystick::SafeArea;
    for (Case c :
         {Case{A::TopRight, {540, 960}, {540, 960}}, Case{A::FullScreen, {0, 0}, {1080, 1920}},
          Case{A::Half_Right, {540, 0}, {540, 1920}}, Case{A::BottomLeft, {0, 0}, {540, 960}},
          Case{A::TopLeft, {0, 960}, {540, 960}}}) {
        MobileJoystick* stick = MakeStick(MobileJoystick::JoystickType::Fixed, c.area);
        auto* rect = stick->GetComponent<RectTransform>();
        ExpectNear(rect->AnchoredPosition(), c.at);
        ExpectNear(rect->SizeDelta(), c.size);
        // With the pivot at zero the anchored position is the area's lower left corner, which is
        // what the table lists.
        EXPECT_EQ(rect->Pivot(), glm::vec2(0));
        EXPECT_EQ(stick->GetComponent<Image>()->Color().a, 0.0f);  // invisible catcher
    }
}

TEST_F(JoystickTest, FadeRunsInGameTime) {
    auto& o = CreateUiObject("Holder", &canvas->GetTransform());
    (void)o;
    MobileJoystick* stick = MakeStick(MobileJoystick::JoystickType::Fixed);
    stick->settings.noInput = 0.2f;
    stick->settings.input = 1.0f;
    stick->settings.transitionDuration = 1.0f;
    // MakeStick has already stepped the world with the former settings, so Start is called again
    // by hand.
    stick->Start();  // take the new rest opacity
    auto* ringImage = stick->background->GetComponent<Image>();
    EXPECT_FLOAT_EQ(ringImage->Color().a, 0.2f);
    Time::SetTimeScale(0);
    Pointer(PointerPhase::Down, {100, 100});
    // Twice the transition time, yet with the scale at zero the fade must not advance.
    hw.StepSeconds(2);
    EXPECT_FLOAT_EQ(ringImage->Color().a, 0.2f);  // paused: no change
    Time::SetTimeScale(1);
    // Slightly more than the 1 s transition, so the fade has surely ended.
    hw.StepSeconds(1.1f);
    EXPECT_FLOAT_EQ(ringImage->Color().a, 1.0f);
    EXPECT_FLOAT_EQ(stick->knob->GetComponent<Image>()->Color().a, 1.0f);
    Pointer(PointerPhase::Up, {100, 100});
    hw.StepSeconds(1.1f);
    EXPECT_FLOAT_EQ(ringImage->Color().a, 0.2f);
}
