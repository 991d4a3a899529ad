// One 2D physics step with 2,000 dynamic circles crowding together on the
// top-down plane (no gravity, each pushed towards the middle so they stay
// awake and in contact), inside four walls: transform sync both ways, the
// Box2D step and the contact bookkeeping. Once with no contact listeners and
// once with a listener on every body. Ends with one key=value line.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Collision2D.h"
#include "engine/physics2d/ContactReceiver2D.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/physics2d/PhysicsWorld2D.h"
#include "engine/physics2d/Rigidbody2D.h"

#include "SummaryReporter.h"

using namespace engine;

namespace {

constexpr int kBodies = 2000;
size_t g_pairs = 0;

class Listener : public Behaviour, public ContactReceiver2D, public StayReceiver2D {
public:
    int contacts = 0;
    void OnCollisionEnter2D(Collision2D&) override { ++contacts; }
    void OnCollisionStay2D(Collision2D&) override { ++contacts; }
};

struct Scene2000 {
    HeadlessWorld hw;
    PhysicsWorld2D physics{hw.GetWorld()};
    std::vector<Rigidbody2D*> bodies;

    explicit Scene2000(bool listeners) {
        Physics2D::ResetSettings();
        Physics2D::SetGravity({0, 0});
        const int side = 45;          // 45 x 45 > 2000 slots
        const float spacing = 0.95f;  // radius 0.5: neighbours overlap a little
        const float half = side * spacing * 0.5f + 1.0f;
        for (int i = 0; i < 4; ++i) {
            Object& w = CreateObject("Wall");
            auto* box = w.AddComponent<BoxCollider2D>();
            bool vertical = i < 2;
            box->SetSize(vertical ? glm::vec2(1, 2 * half + 2) : glm::vec2(2 * half + 2, 1));
            float s = (i % 2 ? 1.0f : -1.0f) * (half + 0.5f);
            w.GetTransform().SetPosition(vertical ? glm::vec3(s, 0, 0) : glm::vec3(0, s, 0));
        }
        for (int i = 0; i < kBodies; ++i) {
            Object& o = CreateObject("Ball");
            float x = (i % side - side / 2) * spacing, y = (i / side - side / 2) * spacing;
            o.GetTransform().SetPosition({x, y, 0});
            auto* rb = o.AddComponent<Rigidbody2D>();
            rb->SetDrag(1);
            o.AddComponent<CircleCollider2D>();
            if (listeners) o.AddComponent<Listener>();
            bodies.push_back(rb);
        }
        for (int i = 0; i < 30; ++i) Step();  // settle into contact
    }
    void Step() {
        for (Rigidbody2D* rb : bodies) rb->AddForce(-rb->Position() * 0.5f);
        physics.Simulate(0.02f);
    }
};

void BM_Physics2DStep(benchmark::State& state) {
    Scene2000 scene(state.range(0) != 0);
    for (auto _ : state) scene.Step();
    g_pairs = scene.physics.TouchingPairCount();
    state.counters["bodies"] = kBodies;
    state.counters["touching_pairs"] = double(g_pairs);
}

BENCHMARK(BM_Physics2DStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    bench::SummaryReporter reporter;
    bench::RunBenchmarks(argc, argv, reporter);
    auto us = [&](const std::string& name) {
        double ns = reporter.Ns(name);
        return ns < 0 ? -1.0 : ns / 1000.0;
    };
    std::printf("bodies=%d touching_pairs=%zu step_us=%.1f step_with_listeners_us=%.1f\n", kBodies,
                g_pairs, us("BM_Physics2DStep/0"), us("BM_Physics2DStep/1"));
    return 0;
}
