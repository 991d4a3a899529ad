#include <cmath>

#include "GameTestSupport.h"
#include "engine/assets/DataAsset.h"
#include "engine/assets/Scenes.h"
#include "engine/core/Debug.h"
#include "game/Flow/StageLoading.h"
#include "game/Actor2D.h"
#include "game/Boons/ActorBoonManager.h"
#include "game/Boons/BoonEvents.h"
#include "game/Boons/BoonHolder.h"
#include "game/Boons/Boons.h"
#include "game/Boons/PimBoonManager.h"
#include "game/Enemy.h"
#include "game/RunCounters.h"
#include "toolkit/Actors/ActorAttribute.h"
#include "toolkit/Actors/ActorStatProvider.h"
#include "toolkit/Actors/ValueCurve.h"
#include "toolkit/Effects/Effects.h"
#include "toolkit/Variables/Variables.h"

namespace game_test {
namespace {

using BoonSystem::BoonPool;

// Takes the first card of every offer, as a player at the selection screen would.
struct FirstCardTaker {
    FirstCardTaker() {
        token = BoonSystem::BoonEvents::Current().BoonsRequestFulfilled.Subscribe(
            [](const BoonSystem::EventBoonsRequestFulfilled& offer) {
                if (!offer.boons.empty() && offer.holder) offer.holder->AddBoon(offer.boons.front());
            });
    }
    ~FirstCardTaker() { BoonSystem::BoonEvents::Current().BoonsRequestFulfilled.Unsubscribe(token); }
    uint64_t token = 0;
};

class BoonDataTest : public GameTest {
protected:
    ~BoonDataTest() override {
        UnloadAll();
        BoonSystem::BoonEvents::Current().BoonAdded.Dispose();
    }
};

// Every boon of the pools has what each of its levels needs: a weapon
// template (active) or one effect (passive), and companions theirs.
TEST_F(BoonDataTest, ShippedBoonsHaveEveryLevel) {
    auto& pool = engine::Assets::Load<BoonPool>("game/boons/default-pool.yaml");
    auto& companions = engine::Assets::Load<BoonPool>("game/boons/companion-pool.yaml");
    int actives = 0, levels = 0;
    std::vector<BoonSystem::WeightedBoon> all = pool.weightedBoons;
    all.insert(all.end(), companions.weightedBoons.begin(), companions.weightedBoons.end());
    for (const auto& e : all) {
        auto* boon = dynamic_cast<ActorBoonDefinition*>(e.obj);
        ASSERT_NE(boon, nullptr);
        EXPECT_GT(e.weight, 0);
        size_t need = size_t(boon->StackLimit());
        if (boon->Type() == ActorBoonDefinition::BoonType::Active) {
            ++actives;
            ASSERT_EQ(boon->TemplateBehaviours().size(), need) << boon->Name();
            for (auto* t : boon->TemplateBehaviours()) EXPECT_NE(t, nullptr) << boon->Name();
        } else {
            ASSERT_EQ(boon->ActorEffects().size(), need) << boon->Name();
            for (const auto& level : boon->ActorEffects()) EXPECT_EQ(level.Effects.size(), 1u);
        }
        levels += boon->StackLimit();
    }
    EXPECT_EQ(actives, 6 + 2);  // the gun, five boon weapons, two companions
    EXPECT_EQ(companions.weightedBoons.size(), 2u);
    // Enough levels that a ten-minute run (about 25 level-ups) never meets an
    // empty offer: four weapon slots of five levels and the passives' levels.
    EXPECT_GE(levels, 40);
    auto& reinforced =
        engine::Assets::Load<ActorBoonDefinition>("game/boons/passive-reinforced.yaml");
    EXPECT_EQ(reinforced.Prerequisite(),
              &engine::Assets::Load<ActorBoonDefinition>("game/boons/passive-armour.yaml"));
}

TEST_F(BoonDataTest, LevelUpsOfferAndApplyTheShippedBoons) {
    FirstCardTaker taker;
    auto& level =
        engine::Assets::Load<Gearkit::Variables::IntVariable>("game/variables/player-level.yaml");
    auto& vitality =
        engine::Assets::Load<Gearkit::Actors::ActorAttribute>("game/attributes/vitality.yaml");
    auto& curve =
        engine::Assets::Load<Gearkit::Actors::ValueCurve>("toolkit/curves/experience.yaml");
    Gearkit::Actors::ActorStatProvider* stats = nullptr;
    BoonHolder* holder = nullptr;
    ActorCar2D* car = nullptr;
    {
        engine::AwakeBatch batch(&W());
        auto& o = W().CreateObject("Car");
        car = o.AddComponent<ActorCar2D>();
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
    }
    hw.Step();
    // The provider's start counts one level-up at once (1, then 2).
    EXPECT_EQ(stats->Level(), 2);
    EXPECT_EQ(holder->BoonRegistry().size(), 1u);
    // Experience pickups feed it until the car has levelled a few times.
    Gearkit::Actors::EffectExperience gem;
    gem.amount = 25;
    for (int i = 0; i < 12; ++i) {
        gem.ExecuteEffect(car);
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

// The stage as shipped: experience gems level the car up, every level-up
// above 1 offers boons and the first card is taken.
TEST_F(BoonDataTest, StageRunLevelsUpAndTakesOffers) {
    engine::Debug::SetEnabled(false);
    StageCounters::Reset();
    LoadStageAlone("scenes/stage-01.yaml");
    auto* car = W().FindObjectOfType<ActorCar2D>();
    ASSERT_TRUE(car && car->StatProvider());
    auto* stats = car->StatProvider();
    BoonHolder* holder = car->GetComponent<BoonHolder>();
    ASSERT_NE(holder, nullptr);
    auto* offers = W().FindObjectOfType<PimBoonManager>();
    ASSERT_NE(offers, nullptr);
    FirstCardTaker taker;
    for (int f = 0; f < 40 * 30; ++f) {
        float a = float(f) * 0.01f;
        car->SetMovementInput({std::cos(a), std::sin(a)});
        hw.Step();
    }
    engine::Debug::SetEnabled(true);
    EXPECT_GT(StageCounters::Current().killed, 0);
    EXPECT_GT(stats->Level(), 1);
    int stacks = 0;
    for (auto* b : holder->BoonRegistry()) stacks += holder->GetBoonStackCount(b);
    // The starting gun, one pick per level-up above 1, and each companion's boon.
    EXPECT_EQ(stacks, 1 + (stats->Level() - 1) + int(RunCounters::Current().companions));
    EXPECT_GT(RunCounters::Current().pickups, 0);
    StageCounters::Reset();
}

}  // namespace
}  // namespace game_test
