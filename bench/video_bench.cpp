// A 1280x720 clip at 30 frames per second: decoded straight into pictures of
// the texture's size (720p, and a 256x256 menu square), and played by the
// engine's video player in a headless world, timing each main-thread frame.
// Ends with one key=value line.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/core/HeadlessWorld.h"
#include "engine/video/VideoDecoder.h"
#include "engine/video/VideoPlayer.h"

#include "SummaryReporter.h"

using namespace engine;

namespace {

void BM_DecodeIntoTexture(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    std::string error;
    auto decoder = VideoDecoder::Open(WK_VIDEO_CLIP, &error);
    if (!decoder) {
        state.SkipWithError(error.c_str());
        return;
    }
    RenderTexture texture(w, h);
    std::vector<uint8_t> pixels;
    int64_t frames = 0;
    for (auto _ : state) {
        double t;
        auto r = decoder->Next(w, h, pixels, t, &error);
        if (r == VideoDecoder::Result::End) {
            state.PauseTiming();
            decoder->Rewind();
            state.ResumeTiming();
            continue;
        }
        if (r == VideoDecoder::Result::Error) {
            state.SkipWithError(error.c_str());
            return;
        }
        texture.SwapIn(pixels);
        ++frames;
    }
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeIntoTexture)->Args({1280, 720})->Args({256, 256})->UseRealTime()->Unit(benchmark::kMillisecond);

double g_longestFrameMs = 0;

// Steps a world at 40 frames per second of real time while the player shows
// the looping clip; the figure is the longest frame the main thread spent.
void BM_PlayerMainThreadFrame(benchmark::State& state) {
    HeadlessWorld world;
    auto texture = std::make_shared<RenderTexture>(1280, 720);
    auto* player = world.GetWorld().CreateObject("screen").AddComponent<VideoPlayer>();
    player->SetSource(VideoSource::Url);
    player->SetTargetTexture(texture);
    player->SetIsLooping(true);
    player->SetUrl(WK_VIDEO_CLIP);
    double longest = 0;
    auto next = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        world.Step();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(
                                        std::chrono::steady_clock::now() - start).count());
        next += std::chrono::microseconds(25000);
        state.PauseTiming();
        std::this_thread::sleep_until(next);
        state.ResumeTiming();
    }
    state.counters["longest_ms"] = longest;
    state.counters["shown"] = double(player->FramesShown());
    g_longestFrameMs = std::max(g_longestFrameMs, longest);
}
BENCHMARK(BM_PlayerMainThreadFrame)->Iterations(240)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto fps = [&](const char* name) {
        double ns = reporter.Ns(name);
        return ns > 0 ? 1e9 / ns : 0.0;
    };
    std::printf("decode_720p_fps=%.0f decode_256_fps=%.0f player_longest_frame_ms=%.2f\n",
                fps("BM_DecodeIntoTexture/1280/720"), fps("BM_DecodeIntoTexture/256/256"),
                g_longestFrameMs);
    benchmark::Shutdown();
    return 0;
}
