// The stage at its busiest: the car holds every weapon boon at its highest
// level (and both companions), 500 enemies chase it and die and come back,
// and the pickups they drop lie about and fly to the magnet. One timed
// headless frame is the whole simulation but drawing. Beside it, the cost of
// the copies made during play: a pickup from its template, a flame patch and
// a missile copied from the live objects their launchers keep.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "GameSetup.h"
#include "SummaryReporter.h"
#include "engine/assets/Instantiate.h"
#include "engine/assets/Scenes.h"
#include "engine/core/Engine.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/physics2d/PhysicsWorld2D.h"
#include "engine/platform/AppPlatform.h"
#include "game/Actor2D.h"
#include "game/Boons/BoonHolder.h"
#include "game/Enemy.h"
#include "game/EnemyWaves.h"
#include "game/Flow/StageLoading.h"
#include "game/ObjectPool.h"
#include "game/Pickups/Pickups.h"
#include "game/RegisterTypes.h"
#include "toolkit/Actors/Damageable.h"

namespace {

constexpr int kEnemies = 500;
constexpr int kPickups = 500;
// Copies per benchmark iteration. The library times a whole batch, so main divides by this same
// number to get the cost of one copy.
constexpr int kBatch = 50;

void Setup() {
    bench::SetUpGame("wk_weapons_bench");
}

const char* kBoons[] = {"weapon-gun",      "weapon-coconut",    "weapon-shock-field",
                        "weapon-machete",  "weapon-fire-tyres", "weapon-air-strike",
                        "companion-drone", "companion-parrot"};

// The stage with the car at full arms and kEnemies zombies around it.
struct Busy {
    engine::HeadlessWorld hw;
    // Built from hw's world, so it must stay declared after hw: members are made in this order and
    // destroyed in reverse, physics first.
    engine::PhysicsWorld2D physics{hw.GetWorld()};
    ActorCar2D* car = nullptr;

    Busy() {
        engine::Physics2D::SetGravity({0, 0});
        // A fixed seed, so that runs draw the same random sequence.
        engine::Random::InitState(5);
        // Room for those waiting out their death; sized before the pool builds.
        LoadStageAlone("scenes/stage-01.yaml",
                       [](ObjectPool& p) { p.poolDataList[0].Size = kEnemies + 100; });
        // With the waves off, the constructor and Refill alone decide how many enemies there are.
        for (auto* m : hw.GetWorld().FindObjectsOfType<EnemySpawnManager>()) m->SetEnabled(false);
        auto* pool = bench::BuiltPool(hw);
        car = hw.GetWorld().FindObjectOfType<ActorCar2D>();
        car->Damageable()->SetInvincible(true);
        auto* holder = car->GetComponent<BoonHolder>();
        // Each name becomes a path such as game/boons/weapon-gun.yaml. The boon is then added
        // until its count reaches its own StackLimit, so the loop ends only if AddBoon raises that
        // count.
        for (const char* name : kBoons) {
            auto* boon = &engine::Assets::Load<ActorBoonDefinition>(std::string("game/boons/") +
                                                                    name + ".yaml");
            while (holder->GetBoonStackCount(boon) < boon->StackLimit()) holder->AddBoon(boon);
        }
        engine::Scene* scene = &hw.GetWorld().ActiveScene();
        for (int i = 0; i < kEnemies; ++i) Spawn(*pool, scene, i);
        engine::Template& gem = engine::Assets::LoadTemplate("templates/game/pickups/gem.yaml");
        for (int i = 0; i < kPickups; ++i) {
            // The square root spreads the pickups evenly by area instead of crowding the middle: i
            // = 0 lies at radius 6, i = 125 at 6 + 30 * 0.5 = 21, and the last just under 36.
            float a = float(i) * 2.399963f, r = 6.0f + 30.0f * std::sqrt(float(i) / kPickups);
            engine::Instantiate(gem, {std::cos(a) * r, std::sin(a) * r, 0}, glm::quat(1, 0, 0, 0));
        }
        // These frames run before any benchmark loop starts, so the first steps after loading
        // enter no figure.
        hw.Step(40);
    }
    void Spawn(ObjectPool& pool, engine::Scene* scene, int i) {
        // The remainder keeps the radius from 4 to just under 20 whatever index is passed; i = 125
        // gives 4 + 16 * 0.5 = 12.
        float a = float(i) * 2.399963f,
              r = 4.0f + 16.0f * std::sqrt(float(i % kEnemies) / kEnemies);
        auto* e = pool.Pull<EnemyBehaviour>("Zombie", {std::cos(a) * r, std::sin(a) * r, 0},
                                            glm::quat(1, 0, 0, 0), scene);
        // An exhausted pool is no error here: the frame then runs with fewer enemies.
        if (!e) return;
        if (auto* agent = e->Owner()->NavMeshAgent()) agent->SetEnabled(true);
        e->GetObject().SetActive(true);
        // The pool may hand out an enemy that died earlier; with its health restored, Refill
        // counts it as alive.
        e->Owner()->Damageable()->RestoreHealth();
        e->SetTarget(&car->GetTransform());
    }
    // Keeps kEnemies alive: the dead go back to the pool and come out again.
    void Refill() {
        auto* pool = hw.GetWorld().FindObjectOfType<ObjectPool>(true);
        size_t alive = 0;
        for (EnemyBehaviour* e : hw.GetWorld().FindObjectsOfType<EnemyBehaviour>())
            if (auto* d = e->Owner()->Damageable(); d && d->IsAlive()) ++alive;
        // Numbering goes on from the living, so replacements take the outermost places: with 480
        // alive, i runs from 480 to 499, at radius 19.7 and beyond. With kEnemies or more alive
        // nothing is spawned.
        for (size_t i = alive; i < size_t(kEnemies); ++i)
            Spawn(*pool, &hw.GetWorld().ActiveScene(), int(i));
    }
};

// The -1 stays, and is printed, when the busy frame benchmark was filtered out of the run.
double g_frameMs = -1, g_objects = 0;

// Times each step with its own clock as well, since the median needs the single samples and the
// library reports only a total. Refill and steering stay outside both timings.
void BM_BusyFrame(benchmark::State& state) {
    Setup();
    Busy busy;
    std::vector<double> ms;
    int64_t frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        busy.Refill();
        // The steering direction turns by 0.02 radians a frame, a full circle in about 314 frames,
        // so the 400 frames cover every heading.
        busy.car->SetMovementInput(
            {std::cos(float(frame) * 0.02f), std::sin(float(frame) * 0.02f)});
        state.ResumeTiming();
        auto t0 = std::chrono::steady_clock::now();
        busy.hw.Step();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
        ++frame;
    }
    std::sort(ms.begin(), ms.end());
    // Needs at least one sample, which the fixed iteration count provides. For 400 samples this
    // takes index 200, the upper of the two middle ones.
    g_frameMs = ms[ms.size() / 2];
    g_objects = double(busy.hw.GetWorld().LiveObjects(false).size());
    state.counters["median_ms"] = g_frameMs;
    state.counters["objects"] = g_objects;
}
BENCHMARK(BM_BusyFrame)->Iterations(400)->Unit(benchmark::kMillisecond);

// Times only the calls to copy. Each batch is destroyed and the stage stepped once while the clock
// is paused, so copies don't pile up from one iteration to the next.
template <class CopyFn>
void RunCopies(benchmark::State& state, engine::HeadlessWorld& hw, CopyFn&& copy) {
    std::vector<engine::Object*> made;
    // clear() keeps this capacity, so no push_back allocates inside the timed part.
    made.reserve(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) made.push_back(&copy(i));
        state.PauseTiming();
        for (engine::Object* o : made) hw.GetWorld().Destroy(*o);
        made.clear();
        hw.Step();
        state.ResumeTiming();
    }
}

// A live object under a weapon's switched-off "Templates", by name.
engine::Object* Kept(engine::World& world, const std::string& name) {
    // The parent's name is checked too, because a copy already launched may bear the same name
    // elsewhere in the scene. The first match wins.
    for (engine::Object* o : world.LiveObjects(true))
        if (o->Name() == name && o->GetTransform().Parent() &&
            o->GetTransform().Parent()->GetObject().Name() == "Templates")
            return o;
    return nullptr;
}

void BM_PickupCopy(benchmark::State& state) {
    Setup();
    Busy busy;
    engine::Template& gem = engine::Assets::LoadTemplate("templates/game/pickups/gem.yaml");
    // The return type is spelled out because a plain lambda would return the object by value, and
    // RunCopies needs the address of the real one.
    RunCopies(state, busy.hw, [&](int i) -> engine::Object& {
        // Lays a batch out in rows of ten, away from the pickups around the origin: i = 23 goes to
        // (63, 2).
        return engine::Instantiate(gem, glm::vec3(60.0f + float(i % 10), float(i / 10), 0),
                                   glm::quat(1, 0, 0, 0));
    });
}
BENCHMARK(BM_PickupCopy)->Unit(benchmark::kMicrosecond);

void CopyKept(benchmark::State& state, const char* name) {
    Setup();
    Busy busy;
    // Looked up once, after Busy has armed the car and run its frames; the pointer must then stay
    // valid through all the batches.
    engine::Object* kept = Kept(busy.hw.GetWorld(), name);
    if (!kept) {
        state.SkipWithError("nothing kept under that name");
        return;
    }
    RunCopies(state, busy.hw, [&](int i) -> engine::Object& {
        return engine::Instantiate(*kept, glm::vec3(60.0f + float(i % 10), float(i / 10), 0),
                                   glm::quat(1, 0, 0, 0));
    });
}
void BM_FlameCopy(benchmark::State& state) {
    CopyKept(state, "Flame");
}
void BM_MissileCopy(benchmark::State& state) {
    CopyKept(state, "Missile");
}
BENCHMARK(BM_FlameCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MissileCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Turns nanoseconds per batch into microseconds per copy: 100000 ns / 1000 / 50 = 2. A
    // negative result from the reporter is passed on as -1. The names must match the registered
    // benchmarks.
    auto us = [&](const char* name) {
        double ns = reporter.Ns(name);
        return ns < 0 ? -1.0 : ns / 1000.0 / kBatch;
    };
    char line[256];
    std::snprintf(line, sizeof line,
                  "busy_frame_ms=%.3f enemies=%d pickups_placed=%d objects=%.0f "
                  "pickup_copy_us=%.2f flame_copy_us=%.2f missile_copy_us=%.2f",
                  g_frameMs, kEnemies, kPickups, g_objects, us("BM_PickupCopy"), us("BM_FlameCopy"),
                  us("BM_MissileCopy"));
    std::cout << line << std::endl;
    return 0;
}
