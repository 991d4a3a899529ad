// One frame of the stage: the car, N live enemies chasing it and 200
// projectiles in flight, everything but drawing (physics steps, behaviours,
// agents, contacts), at 250, 500, 1000 and 2000 enemies with the same number
// of frames each. In the same run a bare Box2D world holds one body per
// collider of that stage (same types, shapes and trigger flags); once the
// stage's frames are done it replays them, each body put where its collider
// stood in that frame and the world stepped as often as the stage's physics
// was: the floor no engine on Box2D goes under. The summary line gives the
// frame times, each over its floor, and the growth from 500 to 1000.

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "GameSetup.h"
#include "engine/assets/Instantiate.h"
#include "engine/assets/Scenes.h"
#include "engine/core/Engine.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/physics2d/Physics2D.h"
#include "engine/physics2d/PhysicsWorld2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/platform/AppPlatform.h"
#include "game/Actor2D.h"
#include "game/Enemy.h"
#include "game/EnemyWaves.h"
#include "game/Flow/StageLoading.h"
#include "game/ObjectPool.h"
#include "game/RegisterTypes.h"
#include "toolkit/Actors/Damageable.h"

namespace {

constexpr int kFrames = 200;
constexpr int kRuns = 5;  // the median is kept

struct Figures {
    std::vector<double> ours, floor;  // ms per frame, one per run
};
std::map<int, Figures> g_figures;

double Median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Setup() {
    bench::SetUpGame("wk_stage_bench");
}

// The same bodies in a plain Box2D world.
class BareWorld {
public:
    explicit BareWorld(engine::World& world) : b2_(b2Vec2(0, 0)) {
        for (engine::Collider2D* c : world.FindObjectsOfType<engine::Collider2D>()) {
            if (!c->IsSimulated()) continue;
            b2BodyDef def;
            engine::Rigidbody2D* rb = c->AttachedRigidbody();
            def.type = !rb                                                    ? b2_staticBody
                       : rb->BodyType() == engine::RigidbodyType2D::Kinematic ? b2_kinematicBody
                       : rb->BodyType() == engine::RigidbodyType2D::Static    ? b2_staticBody
                                                                              : b2_dynamicBody;
            def.gravityScale = 0;
            glm::vec3 p = c->GetTransform().Position();
            def.position.Set(p.x, p.y);
            b2Body* body = b2_.CreateBody(&def);
            b2FixtureDef fd;
            fd.isSensor = c->IsTrigger();
            fd.density = 1;
            glm::vec3 scale = c->GetTransform().LossyScale();
            b2CircleShape circle;
            b2PolygonShape box;
            if (auto* cc = dynamic_cast<engine::CircleCollider2D*>(c)) {
                circle.m_radius = cc->Radius() * std::max(std::abs(scale.x), std::abs(scale.y));
                fd.shape = &circle;
            } else if (auto* bc = dynamic_cast<engine::BoxCollider2D*>(c)) {
                box.SetAsBox(bc->Size().x * std::abs(scale.x) / 2,
                             bc->Size().y * std::abs(scale.y) / 2);
                fd.shape = &box;
            } else {
                circle.m_radius = 0.5f;
                fd.shape = &circle;
            }
            body->CreateFixture(&fd);
            mirrors_.push_back({engine::Ref<engine::Collider2D>(c), body});
        }
    }
    // Where the stage's colliders stand now, and how many steps the frame had.
    void Record(int steps) {
        Frame f;
        f.steps = steps;
        for (auto& m : mirrors_) {
            engine::Collider2D* c = m.collider.Get();
            glm::vec3 p = c ? c->GetTransform().Position() : glm::vec3(0.0f);
            engine::Rigidbody2D* rb = c ? c->AttachedRigidbody() : nullptr;
            f.poses.push_back({glm::vec2(p.x, p.y), rb ? rb->Velocity() : glm::vec2(0.0f)});
        }
        frames_.push_back(std::move(f));
    }
    // Milliseconds per frame for the recorded frames; only the steps are timed.
    double Replay(float dt) {
        double ms = 0;
        for (const Frame& f : frames_) {
            for (size_t i = 0; i < mirrors_.size(); ++i) {
                b2Body* body = mirrors_[i].body;
                body->SetTransform(b2Vec2(f.poses[i].position.x, f.poses[i].position.y),
                                   body->GetAngle());
                if (body->GetType() == b2_dynamicBody)
                    body->SetLinearVelocity(b2Vec2(f.poses[i].velocity.x, f.poses[i].velocity.y));
            }
            auto t0 = std::chrono::steady_clock::now();
            for (int s = 0; s < f.steps; ++s) b2_.Step(dt, 8, 3);
            ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                      .count();
        }
        return frames_.empty() ? 0.0 : ms / double(frames_.size());
    }

private:
    struct Mirror {
        engine::Ref<engine::Collider2D> collider;
        b2Body* body;
    };
    struct Pose {
        glm::vec2 position, velocity;
    };
    struct Frame {
        int steps = 0;
        std::vector<Pose> poses;
    };
    b2World b2_;
    std::vector<Mirror> mirrors_;
    std::vector<Frame> frames_;
};

void BM_StageFrame(benchmark::State& state) {
    Setup();
    const int enemies = int(state.range(0));
    engine::HeadlessWorld hw;
    engine::PhysicsWorld2D physics(hw.GetWorld());
    engine::Physics2D::SetGravity({0, 0});
    engine::Random::InitState(3);
    // The pool is sized before it builds: one built at its authored size
    // would cap every population at that.
    LoadStageAlone("scenes/stage-01.yaml",
                   [enemies](ObjectPool& p) { p.poolDataList[0].Size = enemies; });
    // No waves: this frame holds exactly the enemies placed below.
    for (auto* m : hw.GetWorld().FindObjectsOfType<EnemySpawnManager>()) m->SetEnabled(false);
    auto* pool = bench::BuiltPool(hw);
    ActorCar2D* car = hw.GetWorld().FindObjectOfType<ActorCar2D>();
    car->Damageable()->SetInvincible(true);
    engine::Scene* scene = &hw.GetWorld().ActiveScene();
    for (int i = 0; i < enemies; ++i) {
        float a = float(i) * 2.399963f;
        float r = 3.0f + 12.0f * std::sqrt(float(i) / float(enemies));
        auto* e = pool->Pull<EnemyBehaviour>("Zombie", {std::cos(a) * r, std::sin(a) * r, 0},
                                             glm::quat(1, 0, 0, 0), scene);
        if (!e) throw std::runtime_error("the pool ran out of enemies");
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
    BareWorld bare(hw.GetWorld());
    const float dt = float(engine::Time::FixedDeltaTime());
    double ours = 0;
    int64_t frames = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        car->SetMovementInput({std::cos(float(frames) * 0.01f), std::sin(float(frames) * 0.01f)});
        uint64_t before = physics.StepCount();
        auto t0 = Clock::now();
        hw.Step();
        ours += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        state.PauseTiming();
        bare.Record(int(physics.StepCount() - before));
        state.ResumeTiming();
        ++frames;
    }
    double floor = bare.Replay(dt);  // after the loop: outside the library's timing
    g_figures[enemies].ours.push_back(ours / double(frames));
    g_figures[enemies].floor.push_back(floor);
    state.counters["enemies"] = enemies;
    state.counters["floor_ms"] = floor;
}
BENCHMARK(BM_StageFrame)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Iterations(kFrames)
    ->Repetitions(kRuns)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::string line;
    char part[96];
    std::map<int, double> ms;
    for (auto& [n, f] : g_figures) {
        ms[n] = Median(f.ours);
        double fl = Median(f.floor);
        std::snprintf(part, sizeof part, "ms_per_frame_%d=%.3f over_floor_%d=%.2f ", n, ms[n], n,
                      fl > 0 ? ms[n] / fl : 0.0);
        line += part;
    }
    std::snprintf(part, sizeof part, "growth_1000_over_500=%.2f frames=%d projectiles=200",
                  ms[500] > 0 ? ms[1000] / ms[500] : 0.0, kFrames);
    line += part;
    std::cout << line << std::endl;
    return 0;
}
