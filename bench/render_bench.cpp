// Frames per second drawing 2,000 sprites into a 540 x 960 surface with SDL's
// software renderer: vector rectangles, circles, a concave polygon, a PNG,
// and a mix of all four. Ends with one key=value line.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "engine/core/Engine.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/render/SpriteRenderer.h"

#include "SummaryReporter.h"

using namespace engine;

namespace {

// Times how long one RenderSystem::Render call takes for a fixed crowd of sprites, with a separate
// run for each sprite kind and one for a mix. Each run builds its own renderer, world, camera and
// sprites, while the sprite shapes are shared by the runs. Only the Render calls sit inside the
// timed loop. Afterwards main looks up each run's time by name and prints it as frames per second.
constexpr int kSprites = 2000;

// The four sprites are function statics placed ahead of the switch, so the first call makes all of
// them, the image included, whichever kind is asked for. Later calls return the same pointers.
Sprite* SpriteOfKind(int kind) {
    static Sprite* rect = Sprite::MakeRectangle({0.4f, 0.4f}, Color(0.9f, 0.4f, 0.3f, 1));
    static Sprite* circle = [] {
        Sprite* s = Sprite::MakeCircle(0.25f, Color(0.3f, 0.7f, 0.9f, 1), 24);
        s->outlineColor = Color::White();
        s->outlineWidth = 0.04f;
        return s;
    }();
    static Sprite* star = Sprite::MakePolygon({{0, 0.3f},
                                               {0.07f, 0.09f},
                                               {0.29f, 0.09f},
                                               {0.11f, -0.04f},
                                               {0.18f, -0.24f},
                                               {0, -0.11f},
                                               {-0.18f, -0.24f},
                                               {-0.11f, -0.04f},
                                               {-0.29f, 0.09f},
                                               {-0.07f, 0.09f}},
                                              Color(0.5f, 0.9f, 0.5f, 1));
    static Sprite* image = Sprite::MakeImage("sprites/crate.png", 160);
    switch (kind) {
        case 0:
            return rect;
        case 1:
            return circle;
        case 2:
            return star;
        default:
            return image;
    }
}

// kind 0..3 draws one kind only; 4 mixes them.
void BM_DrawSprites(benchmark::State& state) {
    const int kind = int(state.range(0));
    Screen::SetSize(540, 960);
    auto renderer = Renderer::Software(540, 960);
    renderer->SetAssetRoot(WK_DATA_DIR);
    HeadlessWorld hw;
    RenderSystem system(hw.GetWorld(), nullptr);  // drawn by hand below
    auto& cam = CreateObject("Camera");
    cam.AddComponent<Camera>()->orthographicSize = 8;
    cam.GetTransform().SetPosition({0, 0, -10});
    // The fixed seed gives each kind the same positions and angles, so the runs differ in what is
    // drawn and not in where.
    RandomSource rng(7);
    for (int i = 0; i < kSprites; ++i) {
        auto& o = CreateObject("S");
        o.GetTransform().SetPosition({rng.Range(-4.5f, 4.5f), rng.Range(-8.f, 8.f), 0});
        o.GetTransform().SetEulerAngles({0, 0, rng.Range(0.f, 360.f)});
        auto* r = o.AddComponent<SpriteRenderer>();
        // In the mix, sprite 5 is a circle (5 % 4 = 1), and each kind gets 500 of the 2,000.
        r->sprite = SpriteOfKind(kind == 4 ? i % 4 : kind);
        r->sortingOrder = i % 7;
    }
    hw.Step();
    system.SetRenderer(renderer.get());
    for (auto _ : state) system.Render();
    // A run that left sprites out would look fast, so it is reported as an error instead.
    if (system.LastDrawCount() != size_t(kSprites))
        state.SkipWithError("not every sprite was drawn");
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // The screen size is static state that outlives this run.
    Screen::Reset();
}

BENCHMARK(BM_DrawSprites)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Plain console output (no colour codes), so the summary line stands alone.

}  // namespace

int main(int argc, char** argv) {
    bench::SummaryReporter reporter;
    bench::RunBenchmarks(argc, argv, reporter);
    auto fps = [&](int kind) {
        double ns = reporter.Ns("BM_DrawSprites/" + std::to_string(kind));
        // 4,000,000 ns a frame gives 250 fps; a time of zero or less gives 0.
        return ns <= 0 ? 0.0 : 1e9 / ns;
    };
    std::printf(
        "sprites=%d fps_rect=%.1f fps_circle=%.1f fps_polygon=%.1f fps_png=%.1f fps_mixed=%.1f\n",
        kSprites, fps(0), fps(1), fps(2), fps(3), fps(4));
    return 0;
}
