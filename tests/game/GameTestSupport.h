#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/assets/DataAsset.h"
#include "engine/core/Engine.h"
#include "engine/physics2d/PhysicsWorld2D.h"
#include "toolkit/Actors/ActorStatProvider.h"

namespace game_test {

void EnsureTypes();

// An actor of kind A on its own new object, with a stat provider over `data`.
template <class A>
A& AddActorWithStats(engine::Object& o, Gearkit::Actors::ActorData* data);

// A headless world with 2D physics over the shipped data folder.
class GameTest : public ::testing::Test {
protected:
    GameTest();
    ~GameTest() override;

    engine::World& W() { return hw.GetWorld(); }
    // Destroys every object now (fixtures whose members objects refer to).
    void UnloadAll();
    static engine::Template& Tpl(const std::string& path) {
        return engine::Assets::LoadTemplate(path);
    }
    // Steps until pred holds, at most `frames` frames; true when it held.
    template <class P>
    bool StepUntil(P pred, int frames = 400) {
        for (int i = 0; i < frames; ++i) {
            if (pred()) return true;
            hw.Step();
        }
        return pred();
    }

    engine::HeadlessWorld hw;
    std::unique_ptr<engine::PhysicsWorld2D> physics;
};

template <class A>
A& AddActorWithStats(engine::Object& o, Gearkit::Actors::ActorData* data) {
    auto* actor = o.AddComponent<A>();
    auto* stats = o.AddComponent<Gearkit::Actors::ActorStatProvider>();
    stats->_owner = actor;
    actor->statProvider = stats;
    actor->actorData = data;
    return *actor;
}

}  // namespace game_test
