#include <cmath>

#include "GameTestSupport.h"
#include "engine/assets/Instantiate.h"
#include "engine/assets/Scenes.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "game/Flow/StageLoading.h"
#include "game/Actor2D.h"
#include "game/Boons/ActorBoonManager.h"
#include "game/Boons/BoonHolder.h"
#include "game/Pickups/Pickups.h"
#include "game/Player/CarDestruction.h"
#include "game/Player/PlayerEngine.h"
#include "game/RunCounters.h"
#include "toolkit/Actors/ActorStatProvider.h"
#include "toolkit/Actors/Damageable.h"

namespace game_test {
namespace {

// The shipped stage with its car; no waves run in these few seconds.
class WreckTest : public GameTest {
protected:
    WreckTest() {
        engine::Debug::SetEnabled(false);
        LoadStageAlone("scenes/stage-01.yaml");
        car = W().FindObjectOfType<ActorCar2D>();
        wreck = W().FindObjectOfType<CarDestructionBehaviour>();
        hw.Step(2);
    }
    ~WreckTest() override { engine::Debug::SetEnabled(true); }

    std::vector<Pickup*> Parts() {
        std::vector<Pickup*> out;
        for (Pickup* p : W().FindObjectsOfType<Pickup>())
            if (!p->carPickupOnly) out.push_back(p);
        return out;
    }
    Gearkit::Actors::Damageable& Health() { return *car->Damageable(); }
    ActorBoonManager& Boons() { return *car->GetComponent<ActorBoonManager>(); }
    BoonSystem::BoonDefinition* Gun() {
        return &engine::Assets::Load<ActorBoonDefinition>("game/boons/weapon-gun.yaml");
    }

    ActorCar2D* car = nullptr;
    CarDestructionBehaviour* wreck = nullptr;
};

TEST_F(WreckTest, ZeroHealthWrecksTheCarAndScattersItsPartsHarderEachTime) {
    ASSERT_TRUE(car && wreck);
    auto* gun = dynamic_cast<ActorBoonDefinition*>(Gun());
    ASSERT_NE(Boons().SpawnedBehaviour(gun), nullptr);
    glm::vec3 at = car->GetTransform().Position();
    Health().TakeDamage(nullptr, 100000, false);
    EXPECT_TRUE(wreck->IsBroken());
    EXPECT_TRUE(Health().Invincible());
    EXPECT_EQ(Boons().SpawnedBehaviour(gun), nullptr);  // the weapons go
    EXPECT_FALSE(wreck->carModel->ActiveSelf());
    EXPECT_FALSE(wreck->carCollider->Enabled());
    EXPECT_FALSE(wreck->magnet->GetObject().ActiveSelf());
    auto parts = Parts();
    ASSERT_EQ(parts.size(), 4u);
    for (Pickup* p : parts) {
        glm::vec3 d = p->GetTransform().Position() - at;
        EXPECT_FLOAT_EQ(p->GetTransform().Position().z, -0.1f);
        EXPECT_LE(std::hypot(d.x, d.y), 6.0f + 1e-4f);
    }
    EXPECT_FLOAT_EQ(wreck->ExplosionForce(), 9.5f);  // the next wreck throws harder
    EXPECT_EQ(RunCounters::Current().wrecks, 1);

    // The driver steps out half a second of game time later; a pause holds it.
    engine::Time::SetTimeScale(0);
    hw.StepSeconds(2);
    EXPECT_EQ(wreck->FootPlayer(), nullptr);
    engine::Time::SetTimeScale(1);
    hw.StepSeconds(0.45);
    EXPECT_EQ(wreck->FootPlayer(), nullptr);
    hw.StepSeconds(0.1);
    Actor2D* walker = wreck->FootPlayer();
    ASSERT_NE(walker, nullptr);
    EXPECT_EQ(walker->StatProvider(), car->StatProvider());  // shares the car's stats
    hw.Step();
    EXPECT_GT(walker->Damageable()->Health(), 0);
}

TEST_F(WreckTest, ThirdPartOnTheBackRepairsTheCarWhereTheWalkerStands) {
    EXPECT_EQ(wreck->IsBroken(), false);
    wreck->RepairCar();  // an intact car: nothing
    EXPECT_EQ(RunCounters::Current().repairs, 0);
    Health().TakeDamage(nullptr, 100000, false);
    hw.StepSeconds(0.6);
    Actor2D* walker = wreck->FootPlayer();
    ASSERT_NE(walker, nullptr);
    walker->GetTransform().SetPosition({7, -3, 0});
    auto* back = walker->GetComponent<BackStack>();
    ASSERT_NE(back, nullptr);
    hw.Step();
    auto parts = Parts();
    ASSERT_EQ(parts.size(), 4u);
    // Collect through the walker's magnet, one part at a time.
    auto* magnet = walker->GetComponentInChildren<Gearkit::Actors::PickupMagnet>();
    ASSERT_NE(magnet, nullptr);
    for (int i = 0; i < 2; ++i) {
        parts[i]->SetMagnetTarget(magnet);
        engine::Ref<Pickup> part(parts[i]);
        ASSERT_TRUE(StepUntil([&] { return !part; }, 200));
        EXPECT_EQ(back->stack.size(), size_t(i + 1));
        EXPECT_TRUE(wreck->IsBroken());
    }
    parts[2]->SetMagnetTarget(magnet);
    engine::Ref<Pickup> last(parts[2]);
    ASSERT_TRUE(StepUntil([&] { return !last; }, 200));
    EXPECT_FALSE(wreck->IsBroken());
    EXPECT_EQ(RunCounters::Current().repairs, 1);
    EXPECT_EQ(Health().Health(), int(Health().maxHealth.Value));
    EXPECT_TRUE(Health().Invincible());
    glm::vec3 p = car->GetTransform().Position();
    EXPECT_NEAR(p.x, 7.0f, 1.5f);  // where the walker was (it walked a little to the parts)
    EXPECT_NEAR(p.y, -3.0f, 1.5f);
    EXPECT_TRUE(wreck->carModel->ActiveSelf());
    EXPECT_TRUE(car->GetComponent<PlayerEngine>()->ProcessMove());
    hw.Step();
    EXPECT_EQ(W().FindObjectOfType<BackStack>(true), nullptr);  // the walker is gone
    // The weapons come back a quarter of a second later; invincibility ends after its time.
    auto* gun = dynamic_cast<ActorBoonDefinition*>(Gun());
    EXPECT_EQ(Boons().SpawnedBehaviour(gun), nullptr);
    hw.StepSeconds(0.3);
    EXPECT_NE(Boons().SpawnedBehaviour(gun), nullptr);
    hw.StepSeconds(2.0);
    EXPECT_FALSE(Health().Invincible());
}

TEST_F(WreckTest, BackOfOnePartRepairsAtOnceAndStackItemsIgnoreOthers) {
    Health().TakeDamage(nullptr, 100000, false);
    hw.StepSeconds(0.6);
    auto* back = wreck->FootPlayer()->GetComponent<BackStack>();
    back->maxCount = 1;
    StackItemEffect effect;
    effect.itemTemplate = &Tpl("templates/game/pickups/back-wheel.yaml");
    effect.ExecuteEffect(car);  // the car has no back: nothing
    EXPECT_TRUE(wreck->IsBroken());
    effect.ExecuteEffect(wreck->FootPlayer());
    EXPECT_FALSE(wreck->IsBroken());
}

// Left alone on the stage the car is run down, the driver goes on foot and
// dies there too.
TEST_F(WreckTest, LeftAloneTheDriverDiesOnFoot) {
    Health().SetHealth(5);
    ASSERT_TRUE(StepUntil([&] { return wreck->IsBroken(); }, 40 * 40));
    ASSERT_TRUE(StepUntil([&] { return wreck->FootPlayer() != nullptr; }, 40));
    engine::Ref<Actor2D> walker(wreck->FootPlayer());
    hw.Step();
    walker->Damageable()->SetHealth(5);
    EXPECT_TRUE(StepUntil([&] { return !walker->Damageable()->IsAlive(); }, 40 * 40));
    EXPECT_FALSE(walker->GetObject().ActiveSelf());  // the engine hides the dead driver
    EXPECT_TRUE(wreck->IsBroken());
}

}  // namespace
}  // namespace game_test
