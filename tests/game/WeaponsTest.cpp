/*
 * Steps weapon behaviours through the game frame by frame and checks when they are on, what they
 * aim at and whether they hurt. The base fixture makes an owner with stats, and its Weapon helper
 * builds one weapon around that owner and leaves the weapon's trigger collider in a shared field.
 * Tests then advance time and either count events or let Runs turn a sampled flag into timed
 * stretches. The air strike fixture adds a scanner, an aim point and a launcher to the same owner.
 * The last test builds a fresh car for each weapon and loads the game's own assets instead of
 * hand-made parts.
 */
#include <cmath>

#include "GameTestSupport.h"
#include "engine/assets/Instantiate.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "game/Actor2D.h"
#include "game/Boons/ActorBoonManager.h"
#include "game/Boons/BoonHolder.h"
#include "game/HitBox2D.h"
#include "game/Targeting.h"
#include "game/Weapons/BoonBehaviours.h"
#include "toolkit/Actors/ActorStatProvider.h"
#include "toolkit/Actors/Damageable.h"

namespace game_test {
namespace {

using Gearkit::Actors::ActorStatProvider;

// An owner with stats at the origin; weapons are made in code around it.
class WeaponsTest : public GameTest {
protected:
    WeaponsTest() {
        engine::AwakeBatch batch(&W());
        engine::Object& o = W().CreateObject("Owner");
        owner = &AddActorWithStats<Actor2D>(o, &data);
        stats = owner->StatProvider();
    }
    // The owner's actor was given a pointer to the data member. A destructor body runs before the
    // members are destroyed, so unloading here happens while data still exists.
    ~WeaponsTest() override { UnloadAll(); }

    // Builds a T on a new object with a circle trigger. The batch stays open until the return, so
    // the owner, times and scale are all set before it closes. Each call points collider at the
    // newest weapon's collider, so a test that makes two weapons must keep the first pointer
    // itself.
    template <class T>
    T& Weapon(float active, float inactive, float scale) {
        engine::AwakeBatch batch(&W());
        engine::Object& o = W().CreateObject("Weapon");
        collider = o.AddComponent<engine::CircleCollider2D>();
        collider->SetIsTrigger(true);
        T* w = o.template AddComponent<T>();
        w->_owner = owner;
        w->activeTime = active;
        w->inactiveTime = inactive;
        w->floatScale.BaseValue = scale;
        // The expression hands the base value through as the scale: with a base of 1.5, an active
        // time of 2 becomes 3.
        w->floatScale.Expression = "b";
        return *w;
    }
    // Runs of one state, in seconds, over `seconds` of play.
    template <class P>
    std::vector<std::pair<bool, float>> Runs(P state, double seconds) {
        std::vector<std::pair<bool, float>> runs;
        // Rounding to the nearest frame keeps a quotient such as 407.9999 from losing a frame.
        // With a frame of 0.025 s, 10.2 s gives 408 steps.
        int frames = int(std::lround(seconds / hw.FrameTime()));
        for (int i = 0; i < frames; ++i) {
            // The step comes before the sample, so a frame counts towards the state it ended in.
            // The first and last runs may be cut short by the recording window, so a test should
            // compare them only when it knows where the window starts and ends.
            hw.Step();
            bool s = state();
            if (runs.empty() || runs.back().first != s) runs.emplace_back(s, 0.0f);
            runs.back().second += float(hw.FrameTime());
        }
        return runs;
    }

    ActorData2D data;
    Actor2D* owner = nullptr;
    ActorStatProvider* stats = nullptr;
    engine::CircleCollider2D* collider = nullptr;
};

TEST_F(WeaponsTest, CoconutShowsForActiveTimeAndShrinkThenRestsTimesTheMultiplier) {
    auto& coconut = Weapon<CoconutBehaviour>(2, 1, 1.5f);
    engine::Object& model = W().CreateObject("Model");
    model.GetTransform().SetParent(&coconut.GetTransform(), false);
    coconut.model = &model;
    int actives = 0, inactives = 0;
    coconut.activeEvent.AddListener([&] { ++actives; });
    coconut.inactiveEvent.AddListener([&] { ++inactives; });
    // One step is enough for the scale to reach the times: 2 x 1.5 = 3 active and 1 x 1.5 = 1.5
    // inactive. The products replace the values in the weapon's own fields.
    hw.Step();
    EXPECT_FLOAT_EQ(coconut.activeTime, 3.0f);
    EXPECT_FLOAT_EQ(coconut.inactiveTime, 1.5f);
    // The model shows for 3.5 s, the 3 s active time plus 0.5 s of shrinking, then hides for 1.5
    // s. A cycle is 5 s, so 10.2 s covers two cycles and leaves whole runs between the first and
    // the last.
    auto runs = Runs([&] { return model.ActiveSelf(); }, 10.2);
    ASSERT_GE(runs.size(), 4u);
    // The first run started before the first recorded frame; the others are whole.
    for (size_t i = 1; i + 1 < runs.size(); ++i)
        EXPECT_NEAR(runs[i].second, runs[i].first ? 3.5f : 1.5f, 0.03f) << i;
    EXPECT_EQ(actives, 2);
    EXPECT_EQ(inactives, 2);
    // The hit box's collider follows the model; growth starts from 0.01.
    EXPECT_EQ(collider->Enabled(), model.ActiveSelf());

    // A stats update in the middle of a cycle changes only the waits after it.
    coconut.floatScale.BaseValue = 1.0f;
    // Waiting for off and then on finds the start of a fresh cycle, so the one second stepped next
    // ends at a known point inside the active wait.
    ASSERT_TRUE(StepUntil([&] { return !model.ActiveSelf(); }));
    ASSERT_TRUE(StepUntil([&] { return model.ActiveSelf(); }));
    hw.StepSeconds(1.0);
    stats->UpdateActorCurrentStats();
    runs = Runs([&] { return model.ActiveSelf(); }, 6.0);
    ASSERT_GE(runs.size(), 3u);
    EXPECT_NEAR(runs[0].second, 3.5f - 1.0f, 0.05f);  // the wait under way kept its 3 s
    // With the scale now 1, the rest is 1 x 1 and the next showing is 2 x 1 + 0.5. Both start from
    // the times the weapon was built with. Scaling the already scaled 3 and 1.5 would give 3.5 and
    // 1.5 here.
    EXPECT_NEAR(runs[1].second, 1.0f, 0.03f);
    EXPECT_NEAR(runs[2].second, 2.5f, 0.03f);
}

TEST_F(WeaponsTest, FlickerWaitsItsDelayOnceThenSwitchesItsCollider) {
    auto& flicker = Weapon<ColliderFlickerBehaviour>(0.3f, 0.7f, 1.0f);
    // Weapon has already returned an enabled component, so the delay has to be set while it is off
    // and picked up when it is switched on again.
    flicker.SetEnabled(false);  // the delay is read when the rhythm starts
    flicker.delayTime = 0.5f;
    flicker.SetEnabled(true);
    int actives = 0;
    flicker.activeEvent.AddListener([&] { ++actives; });
    // The active event comes after the delay, at about 0.5, 1.5 and 2.5 s, which makes the three
    // counted below. The next would come at 3.5 s, well outside the window.
    auto runs = Runs([&] { return collider->Enabled(); }, 3.05);
    // On through the delay and the first active time, then 0.7 off and 0.3 on.
    ASSERT_GE(runs.size(), 4u);
    EXPECT_TRUE(runs[0].first);
    EXPECT_NEAR(runs[0].second, 0.5f + 0.3f, 0.03f);
    EXPECT_NEAR(runs[1].second, 0.7f, 0.03f);
    EXPECT_NEAR(runs[2].second, 0.3f, 0.03f);
    EXPECT_EQ(actives, 3);
    // Switched off, it stops; switched on again, it starts over with its delay.
    flicker.SetEnabled(false);
    bool before = collider->Enabled();
    hw.StepSeconds(2);
    EXPECT_EQ(collider->Enabled(), before);
}

TEST_F(WeaponsTest, MacheteRaisesItsEventsInTheRhythmAndLeavesItsColliderAlone) {
    // A scale of 2 turns both half seconds into whole ones, hence the gap of 1.0 between
    // neighbouring events.
    auto& machete = Weapon<MacheteBehaviour>(0.5f, 0.5f, 2.0f);
    std::vector<std::pair<bool, double>> events;
    machete.activeEvent.AddListener(
        [&] { events.emplace_back(true, engine::Time::TimeSinceStartAsDouble()); });
    machete.inactiveEvent.AddListener(
        [&] { events.emplace_back(false, engine::Time::TimeSinceStartAsDouble()); });
    // The extra 0.1 s leaves room for the event due at 4 s, which would otherwise fall on the edge
    // of the window.
    hw.StepSeconds(4.1);
    ASSERT_EQ(events.size(), 5u);  // on at 0, off at 1, on at 2, off at 3, on at 4
    // Only the gaps are compared, so the clock time at which the test began does not matter.
    for (size_t i = 1; i < events.size(); ++i) {
        EXPECT_NE(events[i].first, events[i - 1].first);
        EXPECT_NEAR(events[i].second - events[i - 1].second, 1.0, 0.03);
    }
    EXPECT_TRUE(collider->Enabled());
}

TEST_F(WeaponsTest, FireTyresFireOnlyWhileTheOwnerMoves) {
    auto& tyres = Weapon<FireTiresBehaviour>(1, 1, 1);
    auto* shooter = tyres.GetObject().AddComponent<LauncherAutoShoot>();
    tyres.autoLauncher = shooter;
    // The owner has had no input yet, and one step is enough for the tyres to switch the launcher
    // off.
    hw.Step();
    EXPECT_FALSE(shooter->Enabled());
    // A stick pushed only a fifth of the way already counts as moving.
    owner->SetMovementInput({0.2f, 0});
    hw.Step();
    EXPECT_TRUE(shooter->Enabled());
    EXPECT_TRUE(tyres.hasStarted);
    owner->SetMovementInput({0, 0});
    hw.Step();
    EXPECT_FALSE(shooter->Enabled());  // the frame the stick is released
    owner->SetMovementInput({0, -1});
    hw.Step();
    EXPECT_TRUE(shooter->Enabled());  // and back the frame it moves
}

// A strike gun on a pivot, an aim point and a scanner; zombies as targets.
class AirStrikeTest : public WeaponsTest {
protected:
    // The base constructor has already run, so owner is ready to use. The aim point and the pivot
    // are both children of the strike object, and the gun hangs under the pivot, one unit up, so
    // turning the pivot also moves the gun.
    AirStrikeTest() {
        engine::AwakeBatch batch(&W());
        engine::Object& o = W().CreateObject("Air Strike");
        o.AddComponent<engine::Rigidbody2D>()->SetBodyType(engine::RigidbodyType2D::Kinematic);
        o.AddComponent<engine::CircleCollider2D>()->SetIsTrigger(true);
        scanner = o.AddComponent<ActorScanner2D>();
        scanner->_owner = owner;
        engine::Object& aim = W().CreateObject("Aim");
        aim.GetTransform().SetParent(&o.GetTransform(), false);
        engine::Object& pivot = W().CreateObject("Pivot");
        pivot.GetTransform().SetParent(&o.GetTransform(), false);
        pivot.AddComponent<TransformRandomizer>();
        engine::Object& gun = W().CreateObject("Gun");
        gun.GetTransform().SetParent(&pivot.GetTransform(), false);
        gun.GetTransform().SetLocalPosition({0, 1, 0});
        launcher = gun.AddComponent<ProjectileLauncher2D>();
        launcher->_owner = owner;
        launcher->launchPos = &gun.GetTransform();
        launcher->target = &aim.GetTransform();
        launcher->burstAmount.Value = 1;
        engine::Object& holder = W().CreateObject("Templates");
        // The shell is parented under an inactive object, so it is not active in the scene itself
        // and serves only as the launcher's template.
        holder.SetActive(false);
        engine::Object& shell = W().CreateObject("Shell");
        shell.GetTransform().SetParent(&holder.GetTransform(), false);
        launcher->projectileTemplate = shell.AddComponent<Projectile2D>();
        strike = o.AddComponent<AirStrikeBehaviour>();
        strike->_owner = owner;
        strike->launchers = {launcher};
        strike->target = aim.AddComponent<TransformRandomizer>();
        strike->scanner = scanner;
        strike->cooldown.BaseValue = 1.0f;
        strike->cooldown.Expression = "b";
        strike->telegraphTemplate = &Tpl("templates/game/effects/Telegraph.yaml");
        // This count is how the tests see a launch, so they need not look for the projectiles.
        launcher->OnPreLaunch.AddListener([this](auto) { ++bursts; });
    }
    ActorScanner2D* scanner = nullptr;
    ProjectileLauncher2D* launcher = nullptr;
    AirStrikeBehaviour* strike = nullptr;
    int bursts = 0;
};

TEST_F(AirStrikeTest, StrikesOnlyScannedEnemiesOncePerWindowAndAimsAtThem) {
    hw.Step(3);
    EXPECT_EQ(bursts, 0);  // nobody scanned: nothing launched, but the window runs
    // The request made with no targets has already opened a window of one second, the cooldown's
    // base value passed through its expression.
    EXPECT_DOUBLE_EQ(strike->ThrottleCooldown(), 1.0);
    // The quaternion takes w first, so this is no rotation. The zombie stands 5 units from the
    // strike object, a 3-4-5 triangle.
    engine::Object& z =
        engine::Instantiate(Tpl("templates/game/Zombie.yaml"), {3, 4, 0}, glm::quat(1, 0, 0, 0));
    hw.Step();
    // The collider is handed to the scanner directly, so the test does not depend on the physics
    // step reporting an overlap.
    scanner->OnTriggerEnter2D(*z.GetComponent<engine::CircleCollider2D>());
    ASSERT_EQ(scanner->NearObjects().size(), 1u);
    hw.StepSeconds(1.0);
    EXPECT_EQ(bursts, 1);  // the window that started with the empty request held it back
    // The comparison is exact, so the aim point must land on the zombie with no offset and the
    // zombie must not have moved.
    EXPECT_EQ(strike->target->GetTransform().Position(), glm::vec3(3, 4, 0));
    glm::vec3 up = launcher->GetTransform().Up();
    // The direction is taken from where the gun is now, because turning the pivot has shifted it
    // away from its starting place. The dot product of two unit vectors is the cosine of the angle
    // between them, so 1e-4 allows less than one degree.
    glm::vec3 want = glm::normalize(glm::vec3(3, 4, 0) - launcher->GetTransform().Position());
    EXPECT_NEAR(glm::dot(up, want), 1.0f, 1e-4f);
    size_t marks = 0;
    for (auto* p : W().FindObjectsOfType<ParticleLifetime>())
        marks += p->GetObject().Name() == "Telegraph(Clone)";
    EXPECT_EQ(marks, 1u);
    // Half a second later the next window is still closed; after 1.1 s in all it has opened once
    // more, which gives the second burst.
    hw.StepSeconds(0.5);
    EXPECT_EQ(bursts, 1);
    hw.StepSeconds(0.6);
    EXPECT_EQ(bursts, 2);
}

// Each shipped weapon, given to the real car as a boon, hurts a zombie in
// its reach; a higher level hits harder.
TEST_F(WeaponsTest, ShippedWeaponsHurtEnemiesAndGrowWithTheirLevel) {
    struct Case {
        const char* boon;
        glm::vec3 zombie;
        glm::vec2 stick;
    } cases[] = {
        {"weapon-gun", {0, 5, 0}, {0, 0}},           {"weapon-coconut", {3, 0, 0}, {0, 0}},
        {"weapon-shock-field", {2, 1, 0}, {0, 0}},   {"weapon-machete", {0, 2.5f, 0}, {0, 0}},
        {"weapon-fire-tyres", {0, 0, 0}, {0.5f, 0}}, {"weapon-air-strike", {5, 5, 0}, {0, 0}}};
    for (const Case& c : cases) {
        // Each case builds its own car after this, so the fixture's owner, stats and collider play
        // no part in the loop.
        UnloadAll();
        engine::Object* car = nullptr;
        {
            engine::AwakeBatch batch(&W());
            car = &W().CreateObject("Car");
            car->SetLayer(8);
            auto* actor = &AddActorWithStats<Actor2D>(
                *car, &engine::Assets::Load<ActorCarData2D>("game/actors/car.yaml"));
            actor->faction =
                &engine::Assets::Load<Gearkit::Actors::ActorFaction>("game/factions/player.yaml");
            car->AddComponent<BoonHolder>();
            car->AddComponent<ActorBoonManager>()->_owner = actor;
        }
        engine::Object& z =
            engine::Instantiate(Tpl("templates/game/Zombie.yaml"), c.zombie, glm::quat(1, 0, 0, 0));
        auto* health = z.GetComponent<Actor2D>()->Damageable();
        hw.Step();
        // The stick is at rest except for the fire tyres, which fire only while their owner moves;
        // their zombie starts at the car's own position.
        car->GetComponent<Actor2D>()->SetMovementInput(c.stick);
        auto* boon = &engine::Assets::Load<ActorBoonDefinition>("game/boons/" +
                                                                std::string(c.boon) + ".yaml");
        auto* holder = car->GetComponent<BoonHolder>();
        holder->AddBoon(boon);
        auto* manager = car->GetComponent<ActorBoonManager>();
        // No frame is stepped after AddBoon, so the weapon has to be spawned within that call.
        ASSERT_NE(manager->SpawnedBehaviour(boon), nullptr) << c.boon;
        int full = health->Health();
        // The zombie stands still (nobody to chase) where the weapon reaches.
        EXPECT_TRUE(StepUntil([&] { return health->Health() < full; }, 40 * 8)) << c.boon;
        // Level 5's hit boxes hit harder than level 1's.
        auto power = [&] {
            int best = 0;
            // The behaviour is looked up again on each call, so the measurement does not rely on
            // the same object surviving a level change.
            auto* w = manager->SpawnedBehaviour(boon);
            for (auto* h : w->GetObject().GetComponentsInChildren<HitBox2D>(true))
                best = std::max(best, h->power.BaseValue);
            return best;
        };
        int first = power();
        // One boon was added above, so four more make five stacks. The power is read again without
        // stepping, so the new level must have taken effect by the time AddBoon returns.
        for (int i = 0; i < 4; ++i) holder->AddBoon(boon);
        EXPECT_EQ(holder->GetBoonStackCount(boon), 5);
        EXPECT_GT(power(), first) << c.boon;
    }
}

}  // namespace
}  // namespace game_test
