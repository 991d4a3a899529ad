#pragma once
// Shared set-up for the toolkit tests: the registrations, a headless world,
// assets made in code, and an actor with a stat provider.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/physics3d/PhysicsWorld3D.h"
#include "toolkit/Actors/Actor.h"
#include "toolkit/Actors/ActorStatProvider.h"

namespace toolkit_test {

// Registers the engine's and the toolkit's types once per process.
void EnsureTypes();

// Reads assets from the shipped data folder, with user data in a temporary
// folder of that name.
void UseShippedData(const char* userFolder);

// Assets live as long as the fixture, as loaded assets live as long as the run.
class ToolkitTest : public ::testing::Test {
private:
    // Before the world, so that objects are gone before their assets.
    std::vector<std::unique_ptr<engine::DataAsset>> assets_;

protected:
    ToolkitTest();
    ~ToolkitTest() override;

    template <class T>
    T& MakeAsset(std::string name = {}) {
        auto a = std::make_unique<T>();
        T& ref = *a;
        ref.SetName(std::move(name));
        assets_.push_back(std::move(a));
        return ref;
    }

    // An active object with an Actor and a stat provider owned by it; Start
    // runs on the first step.
    struct Character {
        engine::Object* object = nullptr;
        Gearkit::Actors::Actor* actor = nullptr;
        Gearkit::Actors::ActorStatProvider* stats = nullptr;
    };
    Character MakeCharacter(const std::string& name, Gearkit::Actors::ActorData* data);

    engine::HeadlessWorld hw;
    engine::PhysicsWorld3D physics3d{hw.GetWorld()};
};

}  // namespace toolkit_test
