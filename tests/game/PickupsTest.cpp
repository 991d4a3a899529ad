/*
 * Follows a pickup from attraction to reward: a car and a walker stand 100 units apart, each with
 * its own magnet, and the tests place pickups, step the world and check targets, velocities,
 * collection and experience. Pickups built in code give exact numbers, while those made from
 * templates test the shipped data. The second fixture puts a boon holder on the same car, so that
 * companions can join it and the companion spawner can tell who is already there. Both fixtures
 * open an AwakeBatch, so fields assigned after AddComponent are in place before the components
 * wake.
 */
#include <cmath>

#include "GameTestSupport.h"
#include "engine/assets/Instantiate.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "game/Actor2D.h"
#include "game/Boons/BoonHolder.h"
#include "game/Companions/AddCompanionEffect.h"
#include "game/Companions/CompanionPickupSpawner.h"
#include "game/Pickups/Pickups.h"
#include "game/Player/PlayerEngine.h"
#include "toolkit/Actors/ActorStatProvider.h"
#include "toolkit/Effects/Effects.h"

namespace game_test {
namespace {

using Gearkit::Actors::PickupMagnet;

// A car with a magnet and a walker with another, far apart; pickups made in
// code or from the shipped templates.
class PickupsTest : public GameTest {
protected:
    // One batch spans both Collector calls, because owners and radii are assigned after
    // AddComponent and have to be set before the magnets wake.
    PickupsTest() {
        engine::AwakeBatch batch(&W());
        car = &Collector<ActorCar2D>("Car", {0, 0, 0}, carMagnet);
        walker = &Collector<Actor2D>("Walker", {100, 0, 0}, walkerMagnet);
    }
    ~PickupsTest() override { UnloadAll(); }

    // Needs an AwakeBatch held open by the caller. Puts the actor and its stats on one object and
    // the magnet on a child of it, returns the actor and hands the magnet back through the
    // reference.
    template <class A>
    A& Collector(const char* name, glm::vec3 at, PickupMagnet*& magnet) {
        engine::Object& o = W().CreateObject(name);
        o.GetTransform().SetPosition(at);
        // Forces do not move a kinematic body, so the collector stays where it was put.
        o.AddComponent<engine::Rigidbody2D>()->SetBodyType(engine::RigidbodyType2D::Kinematic);
        auto* actor =
            &AddActorWithStats<A>(o, &engine::Assets::Load<ActorCarData2D>("game/actors/car.yaml"));
        engine::Object& m = W().CreateObject("Magnet");
        m.GetTransform().SetParent(&o.GetTransform(), false);
        m.AddComponent<engine::CircleCollider2D>()->SetIsTrigger(true);
        magnet = m.AddComponent<PickupMagnet>();
        magnet->_owner = actor;
        magnet->radiusSize.BaseValue = 4;
        // The first test reads a radius of 4.0 back, so mag adds nothing to the base with this car
        // data.
        magnet->radiusSize.Expression = "b+mag";
        return *actor;
    }
    // A plain pickup at a place, attractable at once.
    Pickup& Make(glm::vec3 at, bool carOnly = true) {
        // Waking waits until the body and the collider below have been handed to the pickup.
        engine::AwakeBatch batch(&W());
        engine::Object& o = W().CreateObject("Pickup");
        o.SetTag("Pickup");
        o.GetTransform().SetPosition(at);
        auto* body = o.AddComponent<engine::Rigidbody2D>();
        // With gravity the pickup would sink while it waits, and the level flight checked below
        // would gain a vertical part.
        body->SetGravityScale(0);
        // Starting above 0 lets the magnet test see the drag go to 0.
        body->SetDrag(2);
        auto* col = o.AddComponent<engine::CircleCollider2D>();
        col->SetIsTrigger(true);
        auto* p = o.AddComponent<Pickup>();
        p->rigidbody2D = body;
        p->collider2D = col;
        p->carPickupOnly = carOnly;
        return *p;
    }

    ActorCar2D* car = nullptr;
    Actor2D* walker = nullptr;
    PickupMagnet* carMagnet = nullptr;
    PickupMagnet* walkerMagnet = nullptr;
};

TEST_F(PickupsTest, MagnetTakesOnlyWhatItsOwnerMayCollect) {
    Pickup& carOnly = Make({100, 1, 0});
    Pickup& part = Make({100, -1, 0}, false);
    hw.Step(2);
    auto* col = walkerMagnet->GetComponent<engine::CircleCollider2D>();
    // Both pickups lie 1 unit from the walker, inside its radius of 4. Calling the callback by
    // hand makes the result independent of when physics reports the overlap.
    walkerMagnet->OnTriggerEnter2D(*carOnly.Collider2D());
    EXPECT_FALSE(carOnly.HasTarget());
    walkerMagnet->OnTriggerEnter2D(*part.Collider2D());
    EXPECT_EQ(part.MagnetTarget(), walkerMagnet);
    EXPECT_FALSE(part.Collider2D()->Enabled());  // no contacts while pulled
    EXPECT_EQ(part.Rigidbody2D()->Drag(), 0.0f);
    // The car's magnet is accepted from 100 units away, so distance plays no part in setting a
    // target; only who owns the magnet does here.
    carOnly.SetMagnetTarget(carMagnet);
    EXPECT_EQ(carOnly.MagnetTarget(), carMagnet);
    // The radius follows the owner's stat from its first update on.
    EXPECT_FLOAT_EQ(col->Radius(), 4.0f);
}

TEST_F(PickupsTest, PulledPickupFliesUnderTheCapAndIsCollectedWithinReach) {
    // At 9 units the pickup is outside the car's radius of 4, so nothing pulls it until the test
    // sets the target. With a reach of 3 it has about 6 units to fly.
    Pickup& p = Make({9, 0, 0});
    p.maxSpeed = 4;
    p.pickupDistance = 3;
    // The pickup keeps the address of this effect, so gem has to live until the collection inside
    // the loop.
    Gearkit::Actors::EffectExperience gem;
    gem.amount = 3;
    p.pickupEffects = {&gem};
    std::vector<std::string> order;
    p.OnPickedUp.AddListener([&](engine::Ref<Gearkit::Actors::Actor> who) {
        order.push_back(who.Get() == car ? "car" : "other");
    });
    hw.Step(2);
    p.SetMagnetTarget(carMagnet);
    // Turns false once the pickup is destroyed; p is a plain reference and may not be read after
    // that.
    engine::Ref<Pickup> alive(&p);
    float fastest = 0;
    glm::vec2 first(0);
    for (int i = 0; i < 200 && alive; ++i) {
        hw.Step();
        // The step just taken may have collected the pickup, so the handle is tested again before
        // p is read.
        if (!alive) break;
        glm::vec2 v = p.Rigidbody2D()->Velocity();
        // Keeps the first velocity that is not zero, which shows the direction of the pull.
        if (first == glm::vec2(0)) first = v;
        fastest = std::max(fastest, glm::length(v));
    }
    EXPECT_FALSE(alive);
    EXPECT_LT(first.x, 0.0f);  // towards the magnet
    EXPECT_NEAR(first.y, 0.0f, 1e-4f);
    // The bound is 4 + 2 x 2 = 8, plus a small tolerance.
    EXPECT_LE(fastest, 4.0f + 100 * 0.02f * 100 * 0.02f + 1e-3f);  // capped before a step's pull
    EXPECT_EQ(order, std::vector<std::string>{"car"});
    EXPECT_EQ(car->StatProvider()->Experience(), 3);
}

TEST_F(PickupsTest, FreshDropIsNotAttractableBeforeItsInactiveTime) {
    // About 71 units from either collector, so no magnet interferes with the timing.
    Pickup& p = Make({50, 50, 0});
    p.colliderInactiveTime = 0.5f;
    hw.Step();
    EXPECT_FALSE(p.CanPick);
    EXPECT_FALSE(p.Collider2D()->Enabled());
    // The first step and 0.45 s stay short of 0.5 s; the next 0.1 s brings the total past 0.55 s.
    hw.StepSeconds(0.45);
    EXPECT_FALSE(p.CanPick);
    hw.StepSeconds(0.1);
    EXPECT_TRUE(p.CanPick);
    EXPECT_TRUE(p.Collider2D()->Enabled());
    EXPECT_TRUE(p.Collider2D()->IsTrigger());
}

TEST_F(PickupsTest, ShippedGemFliesToTheCarThroughPhysicsAndLevelsItUp) {
    hw.Step();
    // The gem appears about 2.8 units from the car, inside the radius of 4, and no target is set
    // by hand: the trigger contact has to start the flight.
    engine::Object& gem = engine::Instantiate(Tpl("templates/game/pickups/gem.yaml"), {2, 2, 0},
                                              glm::quat(1, 0, 0, 0));
    engine::Ref<engine::Object> alive(&gem);
    EXPECT_TRUE(StepUntil([&] { return !alive; }, 80));
    EXPECT_EQ(car->StatProvider()->Experience(), 1);
}

TEST_F(PickupsTest, SpawnerDropsFixedThenWeightedWithReplacement) {
    engine::Object& o = W().CreateObject("Spawner");
    o.GetTransform().SetPosition({50, 50, 0});
    auto* spawner = o.AddComponent<PickupSpawner>();
    auto& gem = Tpl("templates/game/pickups/gem.yaml");
    auto& kit = Tpl("templates/game/pickups/repair-kit.yaml");
    // One fixed kit and three weighted draws make four drops. All three draws must return the
    // single gem entry, which works only if a drawn entry stays in the pool.
    spawner->fixedDrops = {&kit};
    spawner->amountWeightedDrops = 3;
    spawner->weightedDrops = {{1, &gem}, {0, &kit}};  // a weight of 0 is never drawn here
    spawner->DropPickups();
    auto drops = W().FindObjectsOfType<Pickup>();
    ASSERT_EQ(drops.size(), 4u);
    int gems = 0;
    for (Pickup* p : drops) {
        gems += p->GetObject().Name() == "gem(Clone)";
        glm::vec3 d = p->GetTransform().Position() - glm::vec3(50, 50, 0);
        EXPECT_LE(std::hypot(d.x, d.y), 3.0f + 1e-4f);
        EXPECT_EQ(d.z, 0.0f);
        glm::vec2 v = p->Rigidbody2D()->Velocity();
        // A drop that lands on the spawner itself has no outward direction, so it is left out of
        // this check.
        if (std::hypot(d.x, d.y) > 1e-3f) EXPECT_GT(glm::dot(v, glm::vec2(d)), 0.0f);  // outwards
    }
    EXPECT_EQ(gems, 3);
    // The amount stays at 3, but with no entries left to draw from, the second call adds just the
    // kit: 4 + 1 = 5.
    spawner->weightedDrops.clear();
    spawner->DropPickups();
    EXPECT_EQ(W().FindObjectsOfType<Pickup>().size(), 5u);  // the fixed drop only
}

TEST_F(PickupsTest, CashVaultSetsTheVault) {
    Gearkit::Variables::IntVariable vault;
    vault.SetValue(900);
    CashVaultEffect effect;
    effect.amount = 250;
    effect.cashVaultVariable = &vault;
    // The amount replaces the old value: 900 becomes 250, not 1150. The effect needs no actor for
    // this.
    effect.ExecuteEffect(nullptr);
    EXPECT_EQ(vault.Value(), 250);
}

// ---- companions ---------------------------------------------------------------

class CompanionsTest : public PickupsTest {
protected:
    // The base constructor has already built and woken the car. The walker gets no holder, which
    // makes it the actor no companion can join.
    CompanionsTest() {
        engine::AwakeBatch batch(&W());
        holder = car->GetObject().AddComponent<BoonHolder>();
    }
    // Returns the loaded asset itself, not a copy, so a test that changes it or subscribes to its
    // variables undoes that at its end.
    AddCompanionEffect& Effect(const char* name) {
        return engine::Assets::Load<AddCompanionEffect>(std::string("game/companions/add-") + name +
                                                        ".yaml");
    }
    BoonHolder* holder = nullptr;
};

TEST_F(CompanionsTest, JoiningAnnouncesBeforeTheBoonAndOnlyWithAHolder) {
    AddCompanionEffect& drone = Effect("drone");
    std::vector<std::string> seen;
    auto joined = drone.addCompanionVariable->OnValueChanged.Subscribe([&](CompanionData* c) {
        // Reading the count inside the callback is what proves the order: it is still 0 here and 1
        // after ExecuteEffect returns.
        seen.push_back("join " + c->CompanionName() + " held " +
                       std::to_string(holder->GetBoonStackCount(c->AppliedBoon())));
    });
    auto popUp = drone.companionPopUpVariable->OnValueChanged.Subscribe(
        [&](CompanionData* c) { seen.push_back("pop-up " + c->CompanionName()); });
    drone.ExecuteEffect(walker);  // no holder: nothing at all
    EXPECT_TRUE(seen.empty());
    drone.ExecuteEffect(car);
    EXPECT_EQ(seen, (std::vector<std::string>{"pop-up Drone", "join Drone held 0"}));
    EXPECT_EQ(holder->GetBoonStackCount(drone.companion->AppliedBoon()), 1);
    // The callbacks refer to locals of this test, so they are taken off the asset's variables
    // before those locals go.
    drone.addCompanionVariable->OnValueChanged.Unsubscribe(joined);
    drone.companionPopUpVariable->OnValueChanged.Unsubscribe(popUp);
}

TEST_F(CompanionsTest, StartingCompanionJoinsWithoutThePopUpAndLeavesTheAssetAsAuthored) {
    AddCompanionEffect& parrot = Effect("parrot");
    int popUps = 0;
    auto sub =
        parrot.companionPopUpVariable->OnValueChanged.Subscribe([&](CompanionData*) { ++popUps; });
    for (bool authored : {true, false}) {
        parrot.SetReportPopUp(authored);
        // Brings the count back to 0, so that the 1 expected below comes from this round's engine.
        holder->RemoveBoon(parrot.companion->AppliedBoon());
        auto* engine = car->GetObject().AddComponent<PlayerEngine>();
        // These fields are set after the component was added without a batch, so the starting
        // companions have to be read no earlier than the step below.
        engine->_owner = car;
        engine->startingCompanions = {&parrot};
        hw.Step();
        EXPECT_EQ(holder->GetBoonStackCount(parrot.companion->AppliedBoon()), 1);
        EXPECT_EQ(parrot.ReportPopUp(), authored);
        // The local named engine does not get in the way here, since lookup before :: skips
        // variables. Removing the component at once keeps the first round's engine out of the
        // second.
        engine::DestroyImmediate(*engine);
    }
    EXPECT_EQ(popUps, 0);
    parrot.SetReportPopUp(true);
    parrot.companionPopUpVariable->OnValueChanged.Unsubscribe(sub);
}

TEST_F(CompanionsTest, SpawnerDropsOnlyCompanionsNotYetWithThePlayer) {
    engine::Object& o = W().CreateObject("Companion Drop");
    auto* spawner = o.AddComponent<CompanionPickupSpawner>();
    for (const char* name : {"drone", "parrot"})
        spawner->companionTemplateDatas.push_back(
            {10,
             {&engine::Assets::Load<CompanionData>(std::string("game/companions/") + name +
                                                   ".yaml"),
              &Tpl(std::string("templates/game/pickups/companion-") + name + ".yaml")}});
    // With the drone already held, five calls give five parrots despite the equal weights of 10.
    Effect("drone").ExecuteEffect(car);
    for (int i = 0; i < 5; ++i) spawner->DropPickups();
    auto drops = W().FindObjectsOfType<Pickup>();
    ASSERT_EQ(drops.size(), 5u);
    for (Pickup* p : drops) EXPECT_EQ(p->GetObject().Name(), "companion-parrot(Clone)");
    Effect("parrot").ExecuteEffect(car);
    spawner->DropPickups();
    EXPECT_EQ(W().FindObjectsOfType<Pickup>().size(), 5u);  // everyone is here: nothing
}

}  // namespace
}  // namespace game_test
