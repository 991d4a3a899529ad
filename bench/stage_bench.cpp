// One frame of the stage: the car, N live enemies chasing it and 200
// projectiles in flight, everything but drawing (physics steps, behaviours,
// agents, contacts). Measured at 125, 250 and 500 enemies; the summary line
// gives the per-frame times and their growth from 125 to 500.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>

#include "engine/assets/Instantiate.h"
#include "engine/assets/Scenes.h"
#include "engine/core/Engine.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/physics2d/PhysicsWorld2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/platform/AppPlatform.h"
#include "game/Actor2D.h"
#include "game/Enemy.h"
#include "game/EnemyWaves.h"
#include "game/ObjectPool.h"
#include "game/RegisterTypes.h"
#include "toolkit/Actors/Damageable.h"

namespace {

std::map<int, double> g_msPerFrame;

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    engine::ApplicationSettings s;
    s.dataFolder = WK_DATA_DIR;
    s.userDataFolder = std::filesystem::temp_directory_path() / "wk_stage_bench";
    s.batchMode = true;
    engine::AppPlatform::Setup(s);
    RegisterGameAndEngineTypes();
    engine::Debug::SetEnabled(false);  // the reposition ring logs every entry
}

void BM_StageFrame(benchmark::State& state) {
    Setup();
    const int enemies = int(state.range(0));
    engine::HeadlessWorld hw;
    engine::PhysicsWorld2D physics(hw.GetWorld());
    engine::Physics2D::SetGravity({0, 0});
    engine::Random::InitState(3);
    engine::SceneManager::LoadScene("scenes/stage-01.yaml");
    // No waves: this frame holds exactly the enemies placed below.
    for (auto* m : hw.GetWorld().FindObjectsOfType<EnemySpawnManager>()) m->SetEnabled(false);
    auto* pool = hw.GetWorld().FindObjectOfType<ObjectPool>(true);
    pool->poolDataList[0].Size = enemies;
    hw.Step(6);
    ActorCar2D* car = hw.GetWorld().FindObjectOfType<ActorCar2D>();
    car->Damageable()->SetInvincible(true);
    engine::Scene* scene = &hw.GetWorld().ActiveScene();
    for (int i = 0; i < enemies; ++i) {
        float a = float(i) * 2.399963f;
        float r = 3.0f + 12.0f * std::sqrt(float(i) / float(enemies));
        auto* e = pool->Pull<EnemyBehaviour>("Zombie", {std::cos(a) * r, std::sin(a) * r, 0},
                                             glm::quat(1, 0, 0, 0), scene);
        if (!e) break;
        if (auto* agent = e->Owner()->NavMeshAgent()) agent->SetEnabled(true);
        e->GetObject().SetActive(true);
        e->Owner()->Damageable()->SetInvincible(true);  // a steady population
        e->destroyOnPlayerContact = false;
        e->SetTarget(&car->GetTransform());
    }
    // 200 projectiles in flight, passing through everything, living for ever.
    engine::Template& bulletTpl = engine::Assets::LoadTemplate("templates/game/BenchBullet.yaml");
    for (int i = 0; i < 200; ++i) {
        float a = float(i) * 0.0314f;
        engine::Object& b = engine::Instantiate(
            bulletTpl, glm::vec3(std::cos(a) * 5, std::sin(a) * 5, 0), glm::quat(1, 0, 0, 0));
        if (auto* body = b.GetComponent<engine::Rigidbody2D>())
            body->SetVelocity({-std::sin(a) * 6, std::cos(a) * 6});
    }
    hw.Step(20);
    int64_t frames = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        car->SetMovementInput({std::cos(float(frames) * 0.01f), std::sin(float(frames) * 0.01f)});
        hw.Step();
        ++frames;
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_msPerFrame[enemies] = secs * 1000.0 / double(frames);
    state.counters["enemies"] = enemies;
}
BENCHMARK(BM_StageFrame)->Arg(125)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto at = [](int n) { return g_msPerFrame.count(n) ? g_msPerFrame[n] : 0.0; };
    char line[256];
    std::snprintf(line, sizeof line,
                  "ms_per_frame_125=%.3f ms_per_frame_250=%.3f ms_per_frame_500=%.3f "
                  "growth_500_over_125=%.2f projectiles=200",
                  at(125), at(250), at(500), at(125) > 0 ? at(500) / at(125) : 0.0);
    std::cout << line << std::endl;
    return 0;
}
