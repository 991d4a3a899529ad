/*
 * Builds boon data in memory, so boon tests need no asset files. The factories store what they
 * make in one shared list and hand back raw pointers, by which pools and traits then refer to
 * other assets; these stay valid as long as the fixture lives. A fixed random seed and the
 * disposal of the event channels keep one test from influencing the next.
 */
#pragma once
// Boons, traits and pools made in code, and a headless world to hold their
// holders.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/HeadlessWorld.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "game/Boons/BoonEvents.h"
#include "game/Boons/BoonHolder.h"
#include "game/Boons/Boons.h"

namespace boon_test {

using BoonSystem::BoonDefinition;
using BoonSystem::BoonPool;
using BoonSystem::BoonTrait;
using BoonSystem::WeightedBoon;

class BoonTest : public ::testing::Test {
protected:
    // The fixed seed makes random draws repeat from run to run, whatever test ran before.
    BoonTest() { engine::Random::InitState(7); }
    ~BoonTest() override {
        using BoonSystem::BoonEvents;
        // Done in the destructor's body, while the world and the assets still exist.
        BoonEvents::Current().BoonsRequested.Dispose();
        BoonEvents::Current().BoonsRequestFulfilled.Dispose();
        BoonEvents::Current().BoonAdded.Dispose();
    }

    ActorBoonDefinition* Boon(
        const std::string& name, int stackLimit,
        ActorBoonDefinition::BoonType type = ActorBoonDefinition::BoonType::Active) {
        auto b = std::make_unique<ActorBoonDefinition>();
        b->SetName(name);
        b->_displayName = name;
        b->_stackLimit = stackLimit;
        b->boonType = type;
        ActorBoonDefinition* raw = b.get();
        assets_.push_back(std::move(b));
        return raw;
    }
    ActorBoonDefinition* Passive(const std::string& name, int stackLimit) {
        return Boon(name, stackLimit, ActorBoonDefinition::BoonType::Passive);
    }
    BoonTrait* Trait(const std::string& name, BoonTrait* super = nullptr) {
        auto t = std::make_unique<BoonTrait>();
        t->SetName(name);
        BoonTrait* raw = t.get();
        if (super) {
            // The subtype is linked before OnLoaded runs on the parent, so the parent processes a
            // list that already contains it. This repeats for every subtype added.
            super->_subtypes.push_back(raw);
            super->OnLoaded();
        }
        assets_.push_back(std::move(t));
        return raw;
    }
    BoonPool* Pool(const std::string& name, std::vector<std::pair<BoonDefinition*, int>> entries) {
        auto p = std::make_unique<BoonPool>();
        p->SetName(name);
        // The entries name the boon first and the weight second, while the pool's element takes
        // them the other way round.
        for (auto& [b, w] : entries) p->weightedBoons.emplace_back(w, b);
        BoonPool* raw = p.get();
        assets_.push_back(std::move(p));
        return raw;
    }
    BoonHolder* Holder(const std::string& name = "Car") {
        return hw.GetWorld().CreateObject(name).AddComponent<BoonHolder>();
    }

    engine::HeadlessWorld hw;
    // Owning pointers, so growth of the list moves no asset. Declared after hw, so the assets are
    // destroyed before the world.
    std::vector<std::unique_ptr<engine::DataAsset>> assets_;
};

}  // namespace boon_test
