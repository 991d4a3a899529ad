// One scanner refresh over n tracked candidates: line of sight against a
// few dozen walls, the distance sort and the cut to the 15 nearest. For
// comparison, the same sight tests as one engine ray query per candidate.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/HeadlessWorld.h"
#include "engine/physics3d/Collider.h"
#include "engine/physics3d/PhysicsWorld3D.h"
#include "toolkit/Scanners/Scanners.h"
#include "toolkit/Utilities/GearUtilities.h"

#include "SummaryReporter.h"

namespace {

using namespace Gearkit::Actors;

constexpr int kWallLayer = 8;
constexpr int kWalls = 32;

// A world with a scanner tracking n actors spread over an area that grows
// with n (the same crowding at every size), among the same number of walls.
struct Arena {
    engine::HeadlessWorld hw;
    engine::PhysicsWorld3D physics{hw.GetWorld()};
    ActorScanner* scanner = nullptr;
    std::vector<glm::vec3> points;

    Arena(int n, bool sight) {
        std::mt19937 rng(1234);
        float half = 2.0f * std::sqrt(float(n));
        std::uniform_real_distribution<float> at(-half, half);
        auto& world = hw.GetWorld();
        engine::Object& eyes = world.CreateObject("Eyes");
        scanner = eyes.AddComponent<ActorScanner>();
        scanner->sortByDistance = true;
        scanner->maxCount = 15;
        for (int i = 0; i < kWalls; ++i) {
            engine::Object& w = world.CreateObject("Wall");
            w.SetLayer(kWallLayer);
            w.GetTransform().SetPosition(glm::vec3(at(rng), 1, at(rng)));
            w.AddComponent<engine::BoxCollider>()->SetSize(glm::vec3(half * 0.1f, 3, 0.5f));
        }
        for (int i = 0; i < n; ++i) {
            engine::Object& o = world.CreateObject("Target");
            glm::vec3 p(at(rng), 0, at(rng));
            o.GetTransform().SetPosition(p);
            points.push_back(p);
            o.AddComponent<Actor>();
            scanner->ColliderEntered(*o.AddComponent<engine::SphereCollider>());
        }
        // Sight is switched on after entry, so that every candidate is
        // tracked, the hidden ones too (they are tested at every refresh).
        scanner->lineOfSightLayers = sight ? 1 << kWallLayer : 0;
        scanner->UpdateObjects();
    }
};

void BM_ScannerRefresh(benchmark::State& state) {
    Arena arena(int(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        arena.scanner->UpdateObjects();
        benchmark::DoNotOptimize(arena.scanner->nearObjects.data());
    }
    state.counters["tracked"] = double(arena.scanner->ObjectColliders().size());
    state.counters["listed"] = double(arena.scanner->nearObjects.size());
}

// One ray query per candidate, as a refresh without the shared blocker pass
// would make; every query walks all colliders of the world.
void BM_OneRayPerCandidate(benchmark::State& state) {
    Arena arena(int(state.range(0)), true);
    engine::Scene& scene = arena.hw.ActiveScene();
    const glm::vec3 up(0, 1, 0);
    for (auto _ : state) {
        int blocked = 0;
        for (const glm::vec3& p : arena.points)
            blocked += Gearkit::Utilities::GearUtilities::IsLineObstructed(
                up, p + up, 1 << kWallLayer, scene, engine::QueryTriggerInteraction::Ignore);
        benchmark::DoNotOptimize(blocked);
    }
}

// Repeated, and the fastest repetition kept: the figures are compared across
// sizes, and a busy machine only ever adds time.
BENCHMARK(BM_ScannerRefresh)
    ->ArgsProduct({{100, 1000, 10000}, {1, 0}})
    ->ArgNames({"n", "sight"})
    ->Repetitions(5)
    ->ReportAggregatesOnly(false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneRayPerCandidate)->ArgName("n")->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    bench::SummaryReporter reporter;
    bench::RunBenchmarks(argc, argv, reporter);
    auto us = [&](const std::string& name) {
        double ns = reporter.Ns(name);
        return ns < 0 ? 0.0 : ns / 1000.0;
    };
    double s100 = us("BM_ScannerRefresh/n:100/sight:1");
    double s1k = us("BM_ScannerRefresh/n:1000/sight:1");
    double s10k = us("BM_ScannerRefresh/n:10000/sight:1");
    double p1k = us("BM_ScannerRefresh/n:1000/sight:0");
    double p10k = us("BM_ScannerRefresh/n:10000/sight:0");
    double r100 = us("BM_OneRayPerCandidate/n:100");
    double r1k = us("BM_OneRayPerCandidate/n:1000");
    // n log n from 1,000 to 10,000 candidates is a factor of 10 * 4/3.
    const double bound = 10.0 * std::log(10000.0) / std::log(1000.0);
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf(
        "refresh_us_100=%.1f refresh_us_1000=%.1f refresh_us_10000=%.1f "
        "ns_per_candidate_1000=%.1f ns_per_candidate_10000=%.1f "
        "refresh_nosight_us_1000=%.1f refresh_nosight_us_10000=%.1f "
        "growth_1000_to_10000=%.2f growth_nosight_1000_to_10000=%.2f "
        "nlogn_bound_1000_to_10000=%.2f one_ray_each_us_100=%.1f one_ray_each_us_1000=%.1f\n",
        s100, s1k, s10k, s1k * 1e3 / 1000.0, s10k * 1e3 / 10000.0, p1k, p10k, ratio(s10k, s1k),
        ratio(p10k, p1k), bound, r100, r1k);
    return 0;
}
