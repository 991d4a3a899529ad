/*
 * Drives the player's car from input to motion and from boons to their results. Queued pointer,
 * key and stick events are carried by hw.Step to the movement input and look direction, while
 * boons added to the holder come out as applied effects or spawned weapons. MakeCar builds the car
 * and MakeStick a touch stick for it; a test creates what it needs and then steps the world. The
 * current input system, the screen and the boon events are shared beyond a single test, so the
 * fixture sets them up or clears them around each one.
 */
#include <memory>

#include "BoonTestSupport.h"
#include "GameTestSupport.h"
#include "engine/assets/Instantiate.h"
#include "engine/core/Debug.h"
#include "engine/input/InputSystem.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Presentation.h"
#include "engine/ui/RectTransform.h"
#include "game/Actor2D.h"
#include "game/Boons/ActorBoonManager.h"
#include "game/Companions/AddCompanionEffect.h"
#include "game/Player/PlayerEngine.h"
#include "game/PositionConstraint.h"
#include "game/UI/MobileJoystick.h"
#include "toolkit/Actors/Damageable.h"
#include "toolkit/Effects/EffectBase.h"
#include "toolkit/Variables/Variables.h"

namespace game_test {
namespace {

using BoonType = ActorBoonDefinition::BoonType;

// Notes what it did to whom.
class RecordingEffect : public Gearkit::Actors::EffectBase {
public:
    RecordingEffect(std::string n, std::vector<std::string>* l) : log(l) {
        _effectName = std::move(n);
    }
    // A call without an actor leaves no entry, so the log holds just the calls that reached
    // someone.
    void ExecuteEffect(Gearkit::Actors::Actor* s) override {
        if (s) log->push_back("+" + _effectName);
    }
    void ResetEffect(Gearkit::Actors::Actor* s) override {
        if (s) log->push_back("-" + _effectName);
    }
    // Not owned: the vector has to outlive every call to the effect.
    std::vector<std::string>* log;
};

// The player's car with its engine, holder and boon manager, a touch stick
// on a canvas, and input driven through a test input system.
class PlayerTest : public GameTest {
protected:
    // The input system is made current before the car or the stick exists, so both find it when
    // they wake.
    PlayerTest() {
        engine::Screen::Reset();
        engine::InputSystem::SetCurrent(&input);
        presentation = std::make_unique<engine::Presentation>(W());
        data.movementAccel = 8;
        data.rotationSmoothTime = 0.4f;
        carVar.SetName("player-created");
    }
    // Objects are unloaded first, while the presentation, the input and the data they point to
    // still exist. Members such as data and owned go after this body, hence later still.
    ~PlayerTest() override {
        UnloadAll();
        presentation.reset();
        engine::InputSystem::SetCurrent(nullptr);
        engine::Screen::Reset();
        // Drops subscribers that tests leave behind; the starting-order test adds one that
        // captures its own locals and does not remove it.
        BoonSystem::BoonEvents::Current().BoonAdded.Dispose();
    }

    // Fields are set inside the batch, before creation runs.
    template <class F>
    void MakeCar(F&& configure) {
        engine::AwakeBatch batch(&W());
        engine::Object& o = W().CreateObject("Car");
        body = o.AddComponent<engine::Rigidbody2D>();
        // The view is from above as far as these tests go: up the screen is a driving direction,
        // and gravity would pull against it.
        body->SetGravityScale(0);
        o.AddComponent<engine::CircleCollider2D>();
        car = o.AddComponent<ActorCar2D>();
        car->rb2D = body;
        car->actorData = &data;
        car->maxMovementSpeed.Value = 10;
        holder = o.AddComponent<BoonHolder>();
        boonManager = o.AddComponent<ActorBoonManager>();
        boonManager->_owner = engine::Ref<Gearkit::Actors::Actor>(car);
        playerEngine = o.AddComponent<PlayerEngine>();
        playerEngine->_owner = engine::Ref<Gearkit::Actors::Actor>(car);
        playerEngine->playerCarVariable = &carVar;
        // Runs last, so it may override the fields set above, and still before the batch closes
        // and the components wake.
        configure(*playerEngine);
    }
    MobileJoystick* MakeStick() {
        W().CreateObject("EventSystem").AddComponent<engine::EventSystem>();
        auto& c = engine::CreateUiObject("Canvas");
        auto* canvas = c.AddComponent<engine::Canvas>();
        auto& area = engine::CreateUiObject("Joystick", &c.GetTransform());
        // The area stays inactive while the stick's fields are filled in and is switched on at the
        // end, so the stick does not wake half configured.
        area.SetActive(false);
        area.AddComponent<engine::Image>();
        auto& ring = engine::CreateUiObject("Ring", &area.GetTransform());
        auto* ringRect = ring.GetComponent<engine::RectTransform>();
        // With both anchors on the same corner, the size delta is the ring's whole size, 100 by
        // 100, and its position is measured from that corner, whatever the canvas measures.
        ringRect->SetAnchorMin({0, 0});
        ringRect->SetAnchorMax({0, 0});
        ringRect->SetSizeDelta({100, 100});
        ringRect->SetAnchoredPosition({120, 120});
        ring.AddComponent<engine::Image>();
        auto& knob = engine::CreateUiObject("Knob", &ring.GetTransform());
        knob.AddComponent<engine::Image>();
        auto* stick = area.AddComponent<MobileJoystick>();
        stick->m_ControlPath = "<Gamepad>/leftStick";
        stick->_parentCanvas = engine::Ref<engine::Canvas>(canvas);
        stick->type = MobileJoystick::JoystickType::Floating;
        stick->_safeArea = MobileJoystick::SafeArea::Half_Left;
        stick->background = engine::Ref<engine::RectTransform>(ringRect);
        stick->knob =
            engine::Ref<engine::RectTransform>(knob.GetComponent<engine::RectTransform>());
        area.SetActive(true);
        return stick;
    }
    // The fixture keeps the definition in owned and returns a plain pointer. It therefore stays
    // valid through UnloadAll, after the test's own locals are gone.
    ActorBoonDefinition* Boon(const std::string& name, int limit, BoonType type) {
        auto b = std::make_unique<ActorBoonDefinition>();
        b->SetName(name);
        b->_displayName = name;
        b->_stackLimit = limit;
        b->boonType = type;
        auto* raw = b.get();
        owned.push_back(std::move(b));
        return raw;
    }
    // Sends one event and then steps, so that each phase of a gesture falls in a frame of its own,
    // as a real finger's would.
    void Pointer(engine::PointerPhase phase, glm::vec2 at) {
        input.QueuePointer(0, phase, at);
        hw.Step();
    }

    engine::InputSystem input;
    std::unique_ptr<engine::Presentation> presentation;
    ActorCarData2D data;
    Gearkit::Variables::ActorVariable carVar;
    engine::Rigidbody2D* body = nullptr;
    ActorCar2D* car = nullptr;
    BoonHolder* holder = nullptr;
    ActorBoonManager* boonManager = nullptr;
    PlayerEngine* playerEngine = nullptr;
    std::vector<std::unique_ptr<engine::DataAsset>> owned;
};

// Follows a whole gesture: the press places the floating stick, the moves deflect it, and the
// release lets it go. The drag of 100 pixels is twice the ring's half width of 50, and the input
// still ends at length 1.
TEST_F(PlayerTest, TouchJoystickSteersTheCar) {
    MakeCar([](PlayerEngine&) {});
    MakeStick();
    hw.Step();
    Pointer(engine::PointerPhase::Down, {200, 300});
    Pointer(engine::PointerPhase::Move, {200, 330});
    Pointer(engine::PointerPhase::Move, {200, 400});  // straight up, full deflection
    hw.Step();
    EXPECT_NEAR(car->MovementInput().x, 0, 1e-4);
    EXPECT_NEAR(car->MovementInput().y, 1, 1e-4);
    EXPECT_NEAR(car->LookDirection().y, 1, 1e-4);
    // The input alone is not enough: a second of driving has to show up in both the velocity and
    // the position.
    hw.StepSeconds(1);
    EXPECT_GT(body->Velocity().y, 1.0f);  // the car drives up the screen
    EXPECT_GT(car->GetTransform().Position().y, 0.2f);

    // Released: the input goes to rest, the look keeps the last direction.
    Pointer(engine::PointerPhase::Up, {200, 400});
    hw.Step();
    EXPECT_EQ(car->MovementInput(), glm::vec2(0));
    EXPECT_NEAR(car->LookDirection().y, 1, 1e-4);
}

// The same path with the shipped template instead of MakeStick. The finger moves 150 pixels to the
// right, so the input must be (1, 0).
TEST_F(PlayerTest, ShippedTouchControlsSteerTheCar) {
    MakeCar([](PlayerEngine&) {});
    engine::Instantiate(Tpl("templates/game/ui/TouchControls.yaml"));
    hw.Step();
    Pointer(engine::PointerPhase::Down, {150, 200});
    Pointer(engine::PointerPhase::Move, {200, 200});
    Pointer(engine::PointerPhase::Move, {300, 200});
    hw.Step();
    EXPECT_NEAR(car->MovementInput().x, 1, 1e-4);
    EXPECT_NEAR(car->MovementInput().y, 0, 1e-4);
    Pointer(engine::PointerPhase::Up, {300, 200});
    hw.Step();
    EXPECT_EQ(car->MovementInput(), glm::vec2(0));
    // The right half of the screen is not the stick's.
    Pointer(engine::PointerPhase::Down, {400, 200});
    Pointer(engine::PointerPhase::Move, {400, 300});
    hw.Step();
    EXPECT_EQ(car->MovementInput(), glm::vec2(0));
    Pointer(engine::PointerPhase::Up, {400, 300});
}

TEST_F(PlayerTest, ArrowKeysAndWasdSteerTheCar) {
    MakeCar([](PlayerEngine&) {});
    hw.Step();
    input.QueueKey(SDL_SCANCODE_UP, true);
    hw.Step();
    EXPECT_NEAR(car->MovementInput().y, 1, 1e-4);
    input.QueueKey(SDL_SCANCODE_RIGHT, true);  // up and right together
    hw.Step();
    // A bound of 0.5 accepts both (1, 1) and a normalised pair of about (0.71, 0.71), since the
    // test is about direction, not length.
    EXPECT_GT(car->MovementInput().x, 0.5f);
    EXPECT_GT(car->MovementInput().y, 0.5f);
    // Both keys are released before the same step, and the input must reach exact zero with no
    // axis left over.
    input.QueueKey(SDL_SCANCODE_UP, false);
    input.QueueKey(SDL_SCANCODE_RIGHT, false);
    hw.Step();
    EXPECT_EQ(car->MovementInput(), glm::vec2(0));
    // The letter keys are tried on the negative side, so the sign of the axis is covered as well.
    input.QueueKey(SDL_SCANCODE_A, true);
    hw.Step();
    EXPECT_NEAR(car->MovementInput().x, -1, 1e-4);
    input.QueueKey(SDL_SCANCODE_A, false);
    hw.Step();
    EXPECT_EQ(car->MovementInput(), glm::vec2(0));
}

TEST_F(PlayerTest, InputOffIgnoresTheStickButReleaseStillStops) {
    MakeCar([](PlayerEngine& e) { e.lookToMovementDirection = false; });
    hw.Step();
    // A copy taken before any input, to compare with after the stick has moved.
    glm::vec3 look = car->LookDirection();
    input.QueueControl("<Gamepad>/leftStick", {1, 0});
    hw.Step();
    EXPECT_EQ(car->MovementInput(), glm::vec2(1, 0));
    EXPECT_EQ(car->LookDirection(), look);  // not turned by the stick
    playerEngine->ToggleInput(false);       // a cancel still arrives and zeroes the input
    hw.Step();
    EXPECT_EQ(car->MovementInput(), glm::vec2(0));
    // The stick is pushed up while input is off, and its state persists: nothing reaches the car
    // now, but (0, 1) is what it receives once input is back on.
    input.QueueControl("<Gamepad>/leftStick", {0, 1});
    hw.Step();
    EXPECT_EQ(car->MovementInput(), glm::vec2(0));
    EXPECT_FALSE(playerEngine->ProcessMove());
    playerEngine->ToggleInput(true);
    hw.Step();  // the initial check reports the held stick
    EXPECT_EQ(car->MovementInput(), glm::vec2(0, 1));
}

TEST_F(PlayerTest, StartsWithItsBoonsAndCompanionsInOrder) {
    auto* gun = Boon("Gun", 3, BoonType::Passive);
    auto* dogBoon = Boon("Dog", 1, BoonType::Passive);
    auto dog = std::make_unique<CompanionData>();
    dog->companionName = "Dog";
    dog->appliedBoon = dogBoon;
    CompanionVariable joined, popUp;
    AddCompanionEffect effect;
    effect.companion = dog.get();
    effect.addCompanionVariable = &joined;
    effect.companionPopUpVariable = &popUp;
    effect.reportPopUp = false;  // authored off: must stay off
    std::vector<std::string> order;
    // All listeners are attached before MakeCar, because the announcements may come as soon as the
    // batch closes.
    carVar.OnValueChanged.Subscribe([&](auto) { order.push_back("player"); });
    joined.OnValueChanged.Subscribe([&](CompanionData*) { order.push_back("joined"); });
    popUp.OnValueChanged.Subscribe([&](CompanionData*) { order.push_back("popup"); });
    BoonSystem::BoonEvents::Current().BoonAdded.Subscribe([&](const BoonSystem::EventBoonAdded& e) {
        order.push_back("boon " + e.BoonDefinition->Name());
    });

    MakeCar([&](PlayerEngine& e) {
        // The same boon listed twice is two stacks, so two events are expected and a final count
        // of 2 out of the limit of 3.
        e.startingBoons = {gun, gun};
        e.startingCompanions = {&effect};
    });
    hw.Step();
    // The car is announced first, then boons, then companions. The companion is reported as joined
    // before its own boon is added, and no pop-up appears in the list.
    EXPECT_EQ(order,
              (std::vector<std::string>{"player", "boon Gun", "boon Gun", "joined", "boon Dog"}));
    EXPECT_EQ(carVar.Value().Get(), car);
    EXPECT_EQ(holder->GetBoonStackCount(gun), 2);
    EXPECT_FALSE(effect.ReportPopUp());
    effect.reportPopUp = true;
    // The companion, the effect and the variables are locals of this test, so the world that
    // points to them is taken down here; the fixture's destructor would run after they are gone.
    UnloadAll();
}

TEST_F(PlayerTest, PassiveLevelsResetTheLastLevelFirst) {
    std::vector<std::string> log;
    RecordingEffect a1("a1", &log), b1("b1", &log), a2("a2", &log);
    auto* armour = Boon("Armour", 2, BoonType::Passive);
    // The outer list holds one entry per level: level 1 applies a1 and b1, level 2 applies a2
    // alone.
    armour->actorEffects = {{{&a1, &b1}}, {{&a2}}};
    MakeCar([](PlayerEngine&) {});
    hw.Step();
    holder->AddBoon(armour);
    EXPECT_EQ(log, (std::vector<std::string>{"+a1", "+b1"}));
    // Capture starts after the first AddBoon, so the message found below was written by the
    // second.
    engine::LogCapture logs;
    holder->AddBoon(armour);
    EXPECT_TRUE(logs.Contains("[ActorBoonManager] Player already has Armour Boon."));
    // Going from level 1 to level 2 undoes a1 and b1 in their listed order before a2 is applied,
    // so the effects of two levels do not add up.
    EXPECT_EQ(log, (std::vector<std::string>{"+a1", "+b1", "-a1", "-b1", "+a2"}));
    // Applying again at the same level ends where it was.
    boonManager->ApplyAllBoonsOfType(BoonType::Passive);
    // The level's own effect is reset just before it is applied, which is why a repeated call does
    // not stack it.
    EXPECT_EQ(log.back(), "+a2");
    EXPECT_EQ(log[log.size() - 2], "-a2");

    // A non-actor boon is ignored; an inactive actor counts but applies nothing.
    BoonSystem::BoonDefinition plain;
    plain._stackLimit = 1;
    holder->AddBoon(&plain);
    auto* extra = Boon("Extra", 1, BoonType::Passive);
    extra->actorEffects = {{{&b1}}};
    car->GetObject().SetActive(false);
    // The log's length is noted so that a single added entry, either applied or reset, would fail
    // the check.
    size_t before = log.size();
    holder->AddBoon(extra);
    EXPECT_EQ(holder->GetBoonStackCount(extra), 1);
    EXPECT_EQ(log.size(), before);
    // A stack count beyond the authored levels is refused, not read past the end.
    car->GetObject().SetActive(true);
    // Sets the count to 3 directly although the limit is 2 and just two levels are authored. The
    // level is the stack count, so level 3 would be a third entry that does not exist.
    holder->SetBoonStackCount(armour, 3);
    engine::LogCapture errors;
    boonManager->ApplyStatModifications(armour);
    EXPECT_TRUE(errors.Contains(engine::LogType::Error, "has no effects for level 3"));
}

// The stack count chooses the template, with one stack giving the first and two the second, and a
// boon has one live weapon at a time.
TEST_F(PlayerTest, ActiveBoonsSpawnTheirLevelsWeaponThatFollowsTheCar) {
    auto* saw = Boon("Saw", 2, BoonType::Active);
    saw->templateBehaviours = {&Tpl("templates/game/boons/TestWeapon-1.yaml"),
                               &Tpl("templates/game/boons/TestWeapon-2.yaml")};
    MakeCar([](PlayerEngine&) {});
    hw.Step();
    holder->AddBoon(saw);
    auto* weapon = boonManager->SpawnedBehaviour(saw);
    // Stops the test here if nothing was spawned, since the next lines read through the pointer.
    ASSERT_NE(weapon, nullptr);
    EXPECT_EQ(weapon->GetObject().Name(), "TestWeapon-1(Clone)");
    EXPECT_EQ(weapon->Owner(), car);
    auto* follow = weapon->GetComponent<PositionConstraint>();
    ASSERT_NE(follow, nullptr);
    EXPECT_TRUE(follow->ConstraintActive());
    // The car alone is moved; the weapon must catch up through its constraint within one step.
    car->GetTransform().SetPosition({3, 4, 0});
    hw.Step();
    EXPECT_NEAR(weapon->GetTransform().Position().x, 3, 1e-4);

    holder->AddBoon(saw);  // level 2 replaces level 1
    hw.Step();
    auto* level2 = boonManager->SpawnedBehaviour(saw);
    ASSERT_NE(level2, nullptr);
    EXPECT_EQ(level2->GetObject().Name(), "TestWeapon-2(Clone)");
    // Counting constraints in the world shows that the level 1 weapon is really gone and not
    // merely replaced in the manager's list.
    EXPECT_EQ(W().FindObjectsOfType<PositionConstraint>().size(), 1u);

    engine::LogCapture logs;
    // A direct spawn while a weapon is live is refused with an error; the old one has to be
    // destroyed first.
    boonManager->SpawnBehaviourForBoon(saw);
    EXPECT_TRUE(logs.Contains(engine::LogType::Error, "The boon behaviour for Saw already exists"));
    // Removes the weapons but not the stacks. The holder still counts 2, so applying the active
    // boons afterwards brings back the level 2 weapon, not level 1.
    boonManager->DestroyAllBoonBehaviours();
    hw.Step();
    EXPECT_EQ(boonManager->SpawnedBehaviour(saw), nullptr);
    boonManager->ApplyAllBoonsOfType(BoonType::Active);
    hw.Step();
    ASSERT_NE(boonManager->SpawnedBehaviour(saw), nullptr);
    EXPECT_EQ(boonManager->SpawnedBehaviour(saw)->GetObject().Name(), "TestWeapon-2(Clone)");
}

}  // namespace
}  // namespace game_test
