#include <gtest/gtest.h>

#include <set>

#include "BoonTestSupport.h"
#include "engine/core/Debug.h"
#include "game/Boons/PimBoonManager.h"
#include "game/Companions/CompanionData.h"
#include "toolkit/Variables/Variables.h"

using namespace boon_test;
using BoonSystem::BoonEvents;
using BoonType = ActorBoonDefinition::BoonType;

namespace {

class OfferTest : public BoonTest {
protected:
    OfferTest() {
        level.SetName("player-level");
        joined.SetName("companion-joined");
        for (int i = 0; i < 6; ++i) weapons.push_back(Boon("W" + std::to_string(i), 3));
        for (int i = 0; i < 6; ++i) passives.push_back(Passive("P" + std::to_string(i), 3));
        std::vector<std::pair<BoonDefinition*, int>> entries;
        for (auto* w : weapons) entries.push_back({w, 10});
        for (auto* p : passives) entries.push_back({p, 10});
        pool = Pool("Default", entries);
        companionPool = Pool("Companions", {});
        holder = Holder();
        sub = BoonEvents::Current().BoonsRequestFulfilled.Subscribe(
            [this](const BoonSystem::EventBoonsRequestFulfilled& f) { offers.push_back(f); });
        auto& o = hw.GetWorld().CreateObject("Offers");
        o.SetActive(false);
        manager = o.AddComponent<PimBoonManager>();
        manager->defaultBoonPool = pool;
        manager->companionBoonPool = companionPool;
        manager->playerLevelVar = &level;
        manager->companionAddVariable = &joined;
        o.SetActive(true);
    }
    // The managers go before the variables they listen to.
    ~OfferTest() override {
        for (PimBoonManager* m : hw.GetWorld().FindObjectsOfType<PimBoonManager>(true))
            engine::DestroyImmediate(m->GetObject());
    }
    CompanionData* Companion(const std::string& name, ActorBoonDefinition* boon,
                             bool inPool = true) {
        auto c = std::make_unique<CompanionData>();
        c->SetName(name);
        c->companionName = name;
        c->appliedBoon = boon;
        if (inPool) companionPool->weightedBoons.emplace_back(5, boon);
        CompanionData* raw = c.get();
        assets_.push_back(std::move(c));
        return raw;
    }
    std::set<BoonDefinition*> LastOffer() const {
        return {offers.back().boons.begin(), offers.back().boons.end()};
    }
    int CountOfType(const std::vector<BoonDefinition*>& list, BoonType type) const {
        int n = 0;
        for (auto* b : list)
            if (static_cast<ActorBoonDefinition*>(b)->Type() == type) ++n;
        return n;
    }

    Gearkit::Variables::IntVariable level;
    CompanionVariable joined;
    std::vector<ActorBoonDefinition*> weapons, passives;
    BoonPool* pool = nullptr;
    BoonPool* companionPool = nullptr;
    BoonHolder* holder = nullptr;
    PimBoonManager* manager = nullptr;
    std::vector<BoonSystem::EventBoonsRequestFulfilled> offers;
    uint64_t sub = 0;
};

}  // namespace

TEST_F(OfferTest, EveryLevelAboveOneOffersUpToThree) {
    level.SetValue(1);
    EXPECT_TRUE(offers.empty());
    level.SetValue(2);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].holder, holder);
    EXPECT_EQ(offers[0].boons.size(), 3u);
    EXPECT_EQ(LastOffer().size(), 3u);  // distinct
    level.SetValue(3);
    EXPECT_EQ(offers.size(), 2u);

    // Disabled, it no longer listens.
    manager->GetObject().SetActive(false);
    level.SetValue(4);
    EXPECT_EQ(offers.size(), 2u);
    manager->GetObject().SetActive(true);
    level.SetValue(5);
    EXPECT_EQ(offers.size(), 3u);
}

TEST_F(OfferTest, SlotsCapNewBoonsOfEachType) {
    // Four weapons held (limit 1 each, so no further levels): no new weapon.
    for (int i = 0; i < 4; ++i) {
        weapons[size_t(i)]->_stackLimit = 1;
        holder->AddBoon(weapons[size_t(i)]);
    }
    for (int n = 2; n < 40; ++n) {
        level.SetValue(n);
        EXPECT_EQ(CountOfType(offers.back().boons, BoonType::Active), 0);
    }
    // One weapon held: at most three new weapons reach the final draw.
    for (int i = 1; i < 4; ++i) holder->RemoveBoon(weapons[size_t(i)]);
    // Only weapons in the pool now, so the offer shows what reached the draw.
    pool->weightedBoons.resize(weapons.size());
    for (int n = 2; n < 40; ++n) {
        level.SetValue(n);
        EXPECT_EQ(offers.back().boons.size(), 3u);
        for (auto* b : offers.back().boons) EXPECT_NE(b, weapons[0]);
    }
}

TEST_F(OfferTest, FurtherLevelsAndTheEmptyOffer) {
    // Every boon held at its limit and nothing new: an empty offer, still raised.
    pool->weightedBoons = {WeightedBoon(0, weapons[0]), WeightedBoon(4, passives[0])};
    holder->AddBoon(weapons[0]);
    holder->AddBoon(passives[0]);
    level.SetValue(2);
    // Held boons below their limit come back as further levels, weight 0 included.
    EXPECT_EQ(LastOffer(), (std::set<BoonDefinition*>{weapons[0], passives[0]}));
    weapons[0]->_stackLimit = 1;
    passives[0]->_stackLimit = 1;
    level.SetValue(3);
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_TRUE(offers.back().boons.empty());
}

TEST_F(OfferTest, CompanionsAddSlotsAndTheirBoon) {
    auto* dogBoon = Boon("Dog", 1);
    CompanionData* dog = Companion("Dog", dogBoon);
    // Four weapons held fill the slots; a companion opens a fifth.
    for (int i = 0; i < 4; ++i) {
        weapons[size_t(i)]->_stackLimit = 1;
        holder->AddBoon(weapons[size_t(i)]);
    }
    for (auto* p : passives) p->_stackLimit = 0;
    pool->weightedBoons.resize(weapons.size());  // weapons only
    joined.SetValue(dog);
    EXPECT_EQ(manager->activeWeaponSlots, 5);
    EXPECT_EQ(manager->passiveWeaponSlots, 5);
    level.SetValue(2);
    // The companion boon plus one new weapon for the one free slot.
    std::set<BoonDefinition*> offer = LastOffer();
    EXPECT_EQ(offer.size(), 2u);
    EXPECT_TRUE(offer.count(dogBoon));
    EXPECT_EQ(CountOfType(offers.back().boons, BoonType::Active), 2);

    // Once taken to its limit it is no longer offered.
    holder->AddBoon(dogBoon);
    level.SetValue(3);
    EXPECT_FALSE(LastOffer().count(dogBoon));

    // A companion missing from the companion pool changes nothing.
    engine::LogCapture logs;
    joined.SetValue(Companion("Cat", Boon("Cat", 1), false));
    EXPECT_TRUE(logs.Contains(
        engine::LogType::Error,
        "[PimBoonManager] Companion Cat WeightedBoon not found in companionBoonPool."));
    EXPECT_EQ(manager->activeWeaponSlots, 5);

    manager->ResetManager();
    EXPECT_EQ(manager->activeWeaponSlots, 4);
    EXPECT_EQ(manager->passiveWeaponSlots, 4);
    EXPECT_TRUE(manager->availableCompanionBoons.empty());
    EXPECT_EQ(manager->Holder(), nullptr);
}

TEST_F(OfferTest, SameBoonInBothPoolsCanGiveTwoCards) {
    auto* dogBoon = Boon("Dog", 3);
    pool->weightedBoons = {WeightedBoon(10, dogBoon)};
    joined.SetValue(Companion("Dog", dogBoon));
    bool twoCards = false;
    for (int n = 2; n < 60 && !twoCards; ++n) {
        level.SetValue(n);
        twoCards = offers.back().boons == std::vector<BoonDefinition*>{dogBoon, dogBoon};
    }
    EXPECT_TRUE(twoCards);
}

TEST_F(OfferTest, CompanionBeforeTheFirstFrameStillCounts) {
    // Starting companions join on the player's first frame, which may run
    // before the offer manager's; its join must not be lost.
    auto* dogBoon = Boon("Dog", 1);
    CompanionData* dog = Companion("Dog", dogBoon);
    auto& o = hw.GetWorld().CreateObject("Late");
    o.SetActive(false);
    auto* late = o.AddComponent<PimBoonManager>();
    late->defaultBoonPool = pool;
    late->companionBoonPool = companionPool;
    late->companionAddVariable = &joined;
    o.SetActive(true);
    joined.SetValue(dog);  // before any frame ran
    hw.Step();
    EXPECT_EQ(late->activeWeaponSlots, 5);
    late->ResetManager();
    EXPECT_EQ(late->activeWeaponSlots, 4);

    // Destroyed, it no longer hears the shared variable.
    engine::DestroyImmediate(o);
    joined.SetValue(dog);
    EXPECT_EQ(manager->activeWeaponSlots, 6);
}

TEST_F(OfferTest, HolderOfAnUnloadedStageIsLookedUpAgain) {
    level.SetValue(2);
    EXPECT_EQ(manager->Holder(), holder);
    engine::DestroyImmediate(holder->GetObject());
    BoonHolder* next = Holder("Car 2");
    level.SetValue(3);
    EXPECT_EQ(offers.back().holder, next);
}
