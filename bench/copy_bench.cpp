// Copies as the stage makes them: the car gun's bullet (a live object kept
// switched off under the gun's "Templates", copied by the launcher) and an
// enemy from its template. Each copy is made active in a world with 2D physics, so the
// figure is the whole spawn: build, fields, references, Awake and OnEnable.
// The summary line gives microseconds per copy.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "GameSetup.h"
#include "SummaryReporter.h"
#include "engine/assets/Instantiate.h"
#include "engine/assets/Scenes.h"
#include "engine/core/Engine.h"
#include "engine/physics2d/PhysicsWorld2D.h"
#include "engine/platform/AppPlatform.h"
#include "game/Flow/StageLoading.h"
#include "game/RegisterTypes.h"

namespace {

constexpr int kBatch = 50;  // copies per timed batch; then, untimed, a frame destroys them

void Setup() {
    bench::SetUpGame("wk_copy_bench");
}

template <class CopyFn>
void RunCopies(benchmark::State& state, engine::HeadlessWorld& hw, CopyFn&& copy) {
    std::vector<engine::Object*> made;
    made.reserve(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) made.push_back(&copy(i));
        state.PauseTiming();
        for (engine::Object* o : made) hw.GetWorld().Destroy(*o);
        made.clear();
        hw.Step();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["us_per_copy"] =
        benchmark::Counter(double(state.iterations() * kBatch),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BulletCopy(benchmark::State& state) {
    Setup();
    engine::HeadlessWorld hw;
    engine::PhysicsWorld2D physics(hw.GetWorld());
    LoadStageAlone("scenes/stage-01.yaml");
    hw.Step(2);
    // A gun of our own, away from the stage, so nothing replaces it meanwhile.
    engine::Object& gun = engine::Instantiate("templates/game/boons/Gun-1.yaml");
    gun.GetTransform().SetPosition({0, -100, 0});
    engine::Transform* found = gun.GetTransform().Find("Templates/Bullet");
    if (!found) {
        state.SkipWithError("no Templates/Bullet in the gun");
        return;
    }
    engine::Ref<engine::Object> bullet(&found->GetObject());
    RunCopies(state, hw, [&](int i) -> engine::Object& {
        if (!bullet) throw std::runtime_error("the bullet to copy is gone");
        return engine::Instantiate(*bullet, glm::vec3(float(i % 20), float(i / 20), 0),
                                   glm::quat(1, 0, 0, 0));
    });
}
BENCHMARK(BM_BulletCopy)->Unit(benchmark::kMicrosecond);

void BM_EnemyCopy(benchmark::State& state) {
    Setup();
    engine::HeadlessWorld hw;
    engine::PhysicsWorld2D physics(hw.GetWorld());
    LoadStageAlone("scenes/stage-01.yaml");
    hw.Step(2);
    engine::Template& zombie = engine::Assets::LoadTemplate("templates/game/Zombie.yaml");
    RunCopies(state, hw, [&](int i) -> engine::Object& {
        return engine::Instantiate(zombie, glm::vec3(float(i % 20), 30.0f + float(i / 20), 0),
                                   glm::quat(1, 0, 0, 0));
    });
}
BENCHMARK(BM_EnemyCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    bench::SummaryReporter reporter;
    bench::RunBenchmarks(argc, argv, reporter);
    auto us = [&](const char* name) {
        double ns = reporter.Ns(name);
        return ns < 0 ? -1.0 : ns / 1000.0 / kBatch;
    };
    char line[160];
    std::snprintf(line, sizeof line, "bullet_copy_us=%.2f enemy_copy_us=%.2f", us("BM_BulletCopy"),
                  us("BM_EnemyCopy"));
    std::cout << line << std::endl;
    return 0;
}
