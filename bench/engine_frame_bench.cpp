// Cost of one headless frame: N objects with one per-frame behaviour each,
// and 10,000 routines resumed every frame. Ends with one key=value line.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "engine/core/Engine.h"

#include "SummaryReporter.h"

using namespace engine;

namespace {

class Mover : public Behaviour {
public:
    float x = 0, speed = 1;
    void Update() override { x += speed * Time::DeltaTime(); }
};

class Waiter : public Behaviour {
public:
    int resumed = 0;
    Routine Loop() {
        for (;;) {
            ++resumed;
            co_await NextFrame{};
        }
    }
};

void BM_FramePerObject(benchmark::State& state) {
    const int n = int(state.range(0));
    HeadlessWorld hw;
    for (int i = 0; i < n; ++i) CreateObject("M").AddComponent<Mover>();
    hw.Step(2);  // past the first frame's Starts
    for (auto _ : state) hw.Step();
    state.counters["objects"] = n;
}

void BM_FrameRoutines(benchmark::State& state) {
    const int n = int(state.range(0));
    HeadlessWorld hw;
    // A hundred routines per owner, owners without per-frame handlers.
    for (int i = 0; i < n / 100; ++i) {
        auto* w = CreateObject("W").AddComponent<Waiter>();
        for (int k = 0; k < 100; ++k) w->StartRoutine(w->Loop());
    }
    hw.Step(2);
    for (auto _ : state) hw.Step();
    state.counters["routines"] = n;
}

BENCHMARK(BM_FramePerObject)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameRoutines)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration so the summary can be printed.

}  // namespace

int main(int argc, char** argv) {
    bench::SummaryReporter reporter;
    bench::RunBenchmarks(argc, argv, reporter);
    auto get = [&](const std::string& name, double per) {
        double ns = reporter.Ns(name);
        return ns < 0 ? 0.0 : ns / per;
    };
    std::printf(
        "ns_per_object_1000=%.1f ns_per_object_10000=%.1f ns_per_object_100000=%.1f "
        "ns_per_routine_10000=%.1f\n",
        get("BM_FramePerObject/1000", 1000), get("BM_FramePerObject/10000", 10000),
        get("BM_FramePerObject/100000", 100000), get("BM_FrameRoutines/10000", 10000));
    return 0;
}
