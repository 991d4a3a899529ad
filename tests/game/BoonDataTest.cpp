#include <cmath>

#include "GameTestSupport.h"
#include "engine/assets/DataAsset.h"
#include "engine/assets/Scenes.h"
#include "engine/core/Debug.h"
#include "game/Actor2D.h"
#include "game/Boons/ActorBoonManager.h"
#include "game/Boons/AutoBoonPicker.h"
#include "game/Boons/BoonEvents.h"
#include "game/Boons/Boons.h"
#include "game/Boons/PimBoonManager.h"
#include "game/Enemy.h"
#include "toolkit/Actors/ActorAttribute.h"
#include "toolkit/Actors/ActorStatProvider.h"
#include "toolkit/Actors/ValueCurve.h"
#include "toolkit/Variables/Variables.h"

namespace game_test {
namespace {

using BoonSystem::BoonPool;

class BoonDataTest : public GameTest {
protected:
    ~BoonDataTest() override {
        UnloadAll();
        BoonSystem::BoonEvents::BoonAdded.Dispose();
    }
};

TEST_F(BoonDataTest, ShippedPassiveBoonsAndPool) {
    auto& pool = engine::Assets::Load<BoonPool>("game/boons/default-pool.yaml");
    ASSERT_EQ(pool.weightedBoons.size(), 3u);
    for (const auto& e : pool.weightedBoons) {
        auto* boon = dynamic_cast<ActorBoonDefinition*>(e.obj);
        ASSERT_NE(boon, nullptr);
        EXPECT_GT(e.weight, 0);
        EXPECT_EQ(boon->Type(), ActorBoonDefinition::BoonType::Passive);
        ASSERT_GE(boon->ActorEffects().size(), size_t(boon->StackLimit())) << boon->Name();
        for (const auto& level : boon->ActorEffects()) EXPECT_EQ(level.Effects.size(), 1u);
    }
    auto& reinforced =
        engine::Assets::Load<ActorBoonDefinition>("game/boons/passive-reinforced.yaml");
    EXPECT_EQ(reinforced.Prerequisite(),
              &engine::Assets::Load<ActorBoonDefinition>("game/boons/passive-armour.yaml"));
    EXPECT_TRUE(
        engine::Assets::Load<BoonPool>("game/boons/companion-pool.yaml").weightedBoons.empty());
}

TEST_F(BoonDataTest, LevelUpsOfferAndApplyTheShippedBoons) {
    auto& level =
        engine::Assets::Load<Gearkit::Variables::IntVariable>("game/variables/player-level.yaml");
    auto& vitality =
        engine::Assets::Load<Gearkit::Actors::ActorAttribute>("game/attributes/vitality.yaml");
    auto& curve =
        engine::Assets::Load<Gearkit::Actors::ValueCurve>("toolkit/curves/experience.yaml");
    Gearkit::Actors::ActorStatProvider* stats = nullptr;
    BoonHolder* holder = nullptr;
    {
        engine::AwakeBatch batch(&W());
        auto& o = W().CreateObject("Car");
        auto* car = o.AddComponent<ActorCar2D>();
        car->actorData = &engine::Assets::Load<ActorCarData2D>("game/actors/car.yaml");
        stats = o.AddComponent<Gearkit::Actors::ActorStatProvider>();
        stats->_owner = engine::Ref<Gearkit::Actors::Actor>(car);
        stats->levelVariable = &level;
        stats->expLevelCurve = &curve;
        car->SetStatProvider(stats);
        // Effects change only the stats the provider lists.
        auto& power =
            engine::Assets::Load<Gearkit::Actors::ActorAttribute>("game/attributes/power.yaml");
        stats->statAdditions = {{&vitality, 0}, {&power, 0}};
        stats->statMultipliers = {{&vitality, 1.0f}};
        holder = o.AddComponent<BoonHolder>();
        o.AddComponent<ActorBoonManager>()->_owner = engine::Ref<Gearkit::Actors::Actor>(car);
        auto& m = W().CreateObject("Offers");
        auto* offers = m.AddComponent<PimBoonManager>();
        offers->defaultBoonPool = &engine::Assets::Load<BoonPool>("game/boons/default-pool.yaml");
        offers->companionBoonPool =
            &engine::Assets::Load<BoonPool>("game/boons/companion-pool.yaml");
        offers->playerLevelVar = &level;
        m.AddComponent<AutoBoonPicker>();
        m.AddComponent<KillExperienceStandIn>()->experiencePerKill = 25;
    }
    hw.Step();
    // The provider's start counts one level-up at once (1, then 2).
    EXPECT_EQ(stats->Level(), 2);
    EXPECT_EQ(holder->BoonRegistry().size(), 1u);
    // Kills feed experience until the car has levelled a few times.
    for (int i = 0; i < 12; ++i) {
        ++StageCounters::killed;
        hw.Step();
    }
    EXPECT_GE(stats->Level(), 3);
    int stacks = 0;
    for (auto* b : holder->BoonRegistry()) stacks += holder->GetBoonStackCount(b);
    EXPECT_EQ(stacks, stats->Level() - 1);  // one pick per level-up above 1
    // Vitality 20 from the car's data times the frame's factor, plus Armour's
    // level: each level states its whole change, the last one undone first.
    auto* armour = &engine::Assets::Load<ActorBoonDefinition>("game/boons/passive-armour.yaml");
    auto* frame = &engine::Assets::Load<ActorBoonDefinition>("game/boons/passive-reinforced.yaml");
    float factor = 1.0f + 0.1f * float(holder->GetBoonStackCount(frame));
    int expected =
        int(std::nearbyint(20 * factor + 5.0f * float(holder->GetBoonStackCount(armour))));
    EXPECT_EQ(stats->CalculateStatValue(&vitality), expected);
    StageCounters::Reset();
}

}  // namespace
}  // namespace game_test

namespace game_test {
namespace {

// The stage as shipped: kills give experience, every level-up above 1
// offers boons and the first card is taken.
TEST_F(BoonDataTest, StageRunLevelsUpAndTakesOffers) {
    engine::Debug::SetEnabled(false);
    StageCounters::Reset();
    engine::SceneManager::LoadScene("scenes/stage-01.yaml");
    auto* car = W().FindObjectOfType<ActorCar2D>();
    ASSERT_TRUE(car && car->StatProvider());
    auto* stats = car->StatProvider();
    BoonHolder* holder = car->GetComponent<BoonHolder>();
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(W().FindObjectOfType<PimBoonManager>(), nullptr);
    for (int f = 0; f < 40 * 30; ++f) {
        float a = float(f) * 0.01f;
        car->SetMovementInput({std::cos(a), std::sin(a)});
        hw.Step();
    }
    engine::Debug::SetEnabled(true);
    EXPECT_GT(StageCounters::killed, 0);
    EXPECT_GT(stats->Level(), 1);
    int stacks = 0;
    for (auto* b : holder->BoonRegistry()) stacks += holder->GetBoonStackCount(b);
    EXPECT_EQ(stacks, stats->Level() - 1);
    StageCounters::Reset();
}

}  // namespace
}  // namespace game_test
