/*
 * Brings the engine up once per process and gives each test a fresh headless world with 2D
 * physics. Random seed, time scale, physics settings and run counters are shared by the whole
 * process, so the constructor puts them back before a test can read what an earlier one left.
 */
#include "GameTestSupport.h"

#include <filesystem>

#include "engine/physics2d/Physics2D.h"
#include "engine/platform/Application.h"
#include "game/Enemy.h"
#include "game/GameTypes.h"
#include "game/RunCounters.h"

namespace game_test {

void EnsureTypes() {
    static const bool done = [] {
        engine::ApplicationSettings s;
        s.dataFolder = WK_DATA_DIR;
        s.userDataFolder = std::filesystem::temp_directory_path() / "wk_game_test";
        s.batchMode = true;
        engine::Application::Setup(s);
        RegisterGameAndEngineTypes();
        return true;
    }();
    (void)done;
}

GameTest::GameTest() {
    EnsureTypes();
    engine::Physics2D::ResetSettings();
    engine::Physics2D::SetGravity({0, 0});
    engine::Random::InitState(7);
    engine::Time::SetTimeScale(1.0f);
    StageCounters::Reset();
    RunCounters::Reset();
    physics = std::make_unique<engine::PhysicsWorld2D>(hw.GetWorld());
}

void GameTest::UnloadAll() {
    for (engine::Scene* s : hw.GetWorld().Scenes()) hw.GetWorld().UnloadScene(*s);
}

GameTest::~GameTest() {
    // Objects go before the physics that simulates them.
    UnloadAll();
    physics.reset();
    // A test may have paused time with a scale of zero.
    engine::Time::SetTimeScale(1.0f);
}

}  // namespace game_test
