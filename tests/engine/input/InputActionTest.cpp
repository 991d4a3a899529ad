/*
 * Tests input from raw events up to action callbacks. Key, control and SDL events are only queued;
 * InputSystem::Update applies them in order, changes the control state and drives the enabled
 * actions. The fixture subscribes to the Move action of the default asset and logs each callback
 * with its value, so a test queues events, updates and compares the log. The last tests use an
 * InputSystem of their own to check SDL translation and lifetimes.
 */
#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <string>
#include <vector>

#include "engine/input/InputAction.h"
#include "engine/input/InputSystem.h"

using namespace engine;

namespace {

// Keeps the value as it was during the callback; reading the action later would give its newer
// state.
struct Recorded {
    std::string phase;
    glm::vec2 value;
};

class InputFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The system is made current before the asset is created. TearDown goes the other way, so
        // the actions are gone before the system stops being current.
        InputSystem::SetCurrent(&input);
        asset = InputActionAsset::CreateDefault();
        move = asset->FindAction("Player/Move");
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests can
        // use move without checking it.
        ASSERT_NE(move, nullptr);
        move->started.Subscribe([this](const InputCallbackContext& c) {
            log.push_back({"started", c.ReadValue<glm::vec2>()});
        });
        move->performed.Subscribe([this](const InputCallbackContext& c) {
            log.push_back({"performed", c.ReadValue<glm::vec2>()});
        });
        move->canceled.Subscribe([this](const InputCallbackContext& c) {
            log.push_back({"canceled", c.ReadValue<glm::vec2>()});
        });
    }
    void TearDown() override {
        // The callbacks capture this fixture, so the asset that holds them goes first.
        asset.reset();
        InputSystem::SetCurrent(nullptr);
    }
    // Nothing changes until the next input.Update().
    void Key(SDL_Scancode code, bool down) { input.QueueKey(code, down); }
    std::vector<std::string> Phases() const {
        std::vector<std::string> out;
        for (auto& r : log) out.push_back(r.phase);
        return out;
    }

    InputSystem input;
    std::unique_ptr<InputActionAsset> asset;
    // Owned by asset, so it must not be used after asset is reset.
    InputAction* move = nullptr;
    std::vector<Recorded> log;
};

TEST_F(InputFixture, MoveReadsWasdAndArrowsAsNormalisedVector) {
    struct Case {
        std::vector<SDL_Scancode> held;
        glm::vec2 expected;
    };
    // One over the root of 2: two keys give (1, 1), which is scaled to length 1 so that diagonal
    // movement is not faster.
    const float d = 0.70710677f;
    std::vector<Case> cases = {
        {{SDL_SCANCODE_W}, {0, 1}},
        {{SDL_SCANCODE_S}, {0, -1}},
        {{SDL_SCANCODE_A}, {-1, 0}},
        {{SDL_SCANCODE_D}, {1, 0}},
        {{SDL_SCANCODE_UP}, {0, 1}},
        {{SDL_SCANCODE_LEFT}, {-1, 0}},
        {{SDL_SCANCODE_W, SDL_SCANCODE_D}, {d, d}},
        {{SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT}, {-d, -d}},
        {{SDL_SCANCODE_W, SDL_SCANCODE_S}, {0, 0}},  // opposite keys cancel out
    };
    move->ActionMap()->Enable();
    for (auto& c : cases) {
        for (auto k : c.held) Key(k, true);
        input.Update();
        auto v = move->ReadValue<glm::vec2>();
        EXPECT_NEAR(v.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(v.y, c.expected.y, 1e-5f);
        // Releasing the keys brings the action back to rest, so no case depends on the one before
        // it.
        for (auto k : c.held) Key(k, false);
        input.Update();
        EXPECT_EQ(move->ReadValue<glm::vec2>(), glm::vec2(0));
    }
}

TEST_F(InputFixture, PerformedOnEachChangeAndCanceledAtRest) {
    move->Enable();
    Key(SDL_SCANCODE_W, true);
    input.Update();
    Key(SDL_SCANCODE_D, true);
    input.Update();
    input.Update();  // nothing changed: no callback
    // Both releases are in one update but are handled one at a time. W going up leaves (1, 0),
    // which is reported as performed, and D going up then cancels.
    Key(SDL_SCANCODE_W, false);
    Key(SDL_SCANCODE_D, false);
    input.Update();
    EXPECT_EQ(Phases(), (std::vector<std::string>{"started", "performed", "performed", "performed",
                                                  "canceled"}));
    // Entry 0 is started, so entry 1 is the first performed, with W alone.
    EXPECT_EQ(log[1].value, glm::vec2(0, 1));
    EXPECT_EQ(log[3].value, glm::vec2(1, 0));  // W released first, D still held
    EXPECT_EQ(log[4].value, glm::vec2(0, 0));
    EXPECT_EQ(move->Phase(), InputActionPhase::Waiting);
}

TEST_F(InputFixture, PressAndReleaseWithinOneFrameBothReport) {
    move->Enable();
    Key(SDL_SCANCODE_A, true);
    Key(SDL_SCANCODE_A, false);
    // Looking only at the state after both events would show no key down and report nothing, so
    // each event has to be dispatched.
    input.Update();
    EXPECT_EQ(Phases(), (std::vector<std::string>{"started", "performed", "canceled"}));
}

TEST_F(InputFixture, DisabledActionIgnoresInputAndDisableCancelsInProgress) {
    Key(SDL_SCANCODE_W, true);
    // The action stays silent, but the system still records that the key is down.
    input.Update();
    EXPECT_TRUE(log.empty());

    move->Enable();  // a key already held is picked up by the initial state check
    input.Update();
    EXPECT_EQ(Phases(), (std::vector<std::string>{"started", "performed"}));
    // The cancel comes from Disable itself, without another update, and the value is back at zero
    // afterwards.
    move->Disable();
    EXPECT_EQ(Phases().back(), "canceled");
    EXPECT_EQ(move->Phase(), InputActionPhase::Disabled);
    EXPECT_EQ(move->ReadValue<glm::vec2>(), glm::vec2(0));
}

TEST_F(InputFixture, ControlPathWriteDrivesMoveLikeAStick) {
    move->Enable();
    // This vector has length 1, so it passes through without being scaled.
    input.QueueControl("<Gamepad>/leftStick", {0.6f, -0.8f});
    input.Update();
    EXPECT_EQ(move->ReadValue<glm::vec2>(), glm::vec2(0.6f, -0.8f));
    // Control paths ignore case, and the active one is reported in lower case.
    EXPECT_EQ(move->ActiveControl(), "<gamepad>/leftstick");
    // The most actuated binding wins while a key is also held.
    Key(SDL_SCANCODE_D, true);
    // The stick now has length 0.1 and the key has length 1, so the result is the key's vector
    // alone and not a sum.
    input.QueueControl("<gamepad>/LEFTSTICK", {0.1f, 0});
    input.Update();
    EXPECT_EQ(move->ReadValue<glm::vec2>(), glm::vec2(1, 0));
    Key(SDL_SCANCODE_D, false);
    // Cancelling needs both bindings at rest, since either one alone would keep the action going.
    input.QueueControl("<Gamepad>/leftStick", {0, 0});
    input.Update();
    EXPECT_EQ(Phases().back(), "canceled");
}

TEST_F(InputFixture, CallbackMayUnsubscribeAndDisableDuringDispatch) {
    move->Enable();
    // Declared before the subscription so that the lambda can refer to it. It is filled in by the
    // time the callback runs, which is not before an update.
    rt::Subscription token;
    int calls = 0;
    token = move->performed.Subscribe([&](const InputCallbackContext&) {
        ++calls;
        // The handler removes itself and disables the action while the event is still being
        // dispatched, so the dispatch must cope with both changes.
        move->performed.Unsubscribe(token);
        move->Disable();
    });
    Key(SDL_SCANCODE_W, true);
    input.Update();
    // A further key press must not reach the handler again.
    Key(SDL_SCANCODE_S, true);
    input.Update();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(move->Enabled());
}

TEST(InputSystemTest, SdlEventsBecomeControlsAndPointers) {
    InputSystem input;
    // The window is 540 wide and 960 high, at a scale of 1.
    ScreenMapping map{540, 960, 1, 1};
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_F3;
    input.HandleSdlEvent(e, map);
    // SDL_Event is a union, so it is cleared before it is reused; otherwise bytes of the previous
    // event would show up in the fields of the next one.
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 100;
    e.button.y = 60;
    input.HandleSdlEvent(e, map);
    // Only the source of the mouse event is changed. If it were not ignored, a third pointer event
    // would appear below.
    e.button.which = SDL_TOUCH_MOUSEID;  // synthesised from a finger: ignored
    input.HandleSdlEvent(e, map);
    e = {};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 77;
    e.tfinger.x = 0.5f;
    e.tfinger.y = 0.25f;
    input.HandleSdlEvent(e, map);
    input.Update();

    EXPECT_TRUE(input.WasPressedThisFrame("<Keyboard>/f3"));
    EXPECT_TRUE(input.IsPressed("<Mouse>/leftButton"));
    EXPECT_EQ(input.ReadControl("<Mouse>/position"), glm::vec2(100, 900));  // y up
    // Finger positions are fractions of the window measured from the top: x is 0.5 * 540 = 270 and
    // y is (1 - 0.25) * 960 = 720.
    EXPECT_EQ(input.ReadControl("<Touchscreen>/primaryTouch/position"), glm::vec2(270, 720));
    ASSERT_EQ(input.PointerEvents().size(), 2u);
    // The mouse always has pointer id -1 here. Fingers get small ids of their own, so SDL's finger
    // 77 becomes 0.
    EXPECT_EQ(input.PointerEvents()[0].pointerId, -1);
    EXPECT_EQ(input.PointerEvents()[1].pointerId, 0);
    EXPECT_EQ(input.PointerEvents()[1].phase, PointerPhase::Down);

    // An update without events ends the pressed-this-frame state and empties the pointer list, but
    // a key stays down until its release arrives.
    input.Update();
    EXPECT_FALSE(input.WasPressedThisFrame("<Keyboard>/f3"));
    EXPECT_TRUE(input.IsPressed("<Keyboard>/f3"));
    EXPECT_TRUE(input.PointerEvents().empty());
}

TEST(InputSystemTest, ActionOutlivingItsSystemIsSafe) {
    auto asset = InputActionAsset::CreateDefault();
    {
        InputSystem local;
        InputSystem::SetCurrent(&local);
        // The asset is still enabled when local goes at the end of this block.
        asset->Enable();
    }
    InputSystem::SetCurrent(nullptr);
    // Disabling and deleting actions must work without the system they were enabled on. The test
    // passes by getting to its end.
    asset->Disable();
    asset.reset();
    SUCCEED();
}

}  // namespace
