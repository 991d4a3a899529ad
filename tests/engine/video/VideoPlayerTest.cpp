/*
 * Tests the video decoder on its own and then the player that shows its frames in a render
 * texture. The clip's colour change from red to blue tells which half of a pass is on screen, so
 * one pixel is enough to check progress. The player tests set a URL, step the world until a
 * condition holds, and then check frames shown, loop points and errors counted by the fixture's
 * subscriptions. Decoding runs in real time on another thread while playback follows game time,
 * hence the waiting on conditions instead of fixed step counts.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/core/Debug.h"
#include "engine/core/HeadlessWorld.h"
#include "engine/video/VideoDecoder.h"
#include "engine/video/VideoPlayer.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// 64x64 at 10 frames per second: five red frames, then five blue ones.
const std::string kClip = std::string(WK_DATA_DIR) + "/Video/red_blue.mp4";

// Expects red in the top byte, then green, blue and alpha. The limits are loose, so a decoded
// colour need not be pure: 0xF00A05FF (240, 10, 5) still counts as red.
bool IsRed(uint32_t rgba) { return (rgba >> 24) > 200 && ((rgba >> 16) & 0xFF) < 60 && ((rgba >> 8) & 0xFF) < 60; }
bool IsBlue(uint32_t rgba) { return (rgba >> 24) < 60 && ((rgba >> 16) & 0xFF) < 60 && ((rgba >> 8) & 0xFF) > 200; }

fs::path TempFile(const std::string& name, const std::string& bytes) {
    // The process id in the directory name keeps test processes running side by side from
    // overwriting each other's files.
    fs::path dir = fs::temp_directory_path() / ("wk_video_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path p = dir / name;
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before a caller opens the path. An existing file of the same name is replaced.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
}

// Steps frames until `done` holds; the decoder runs on its own thread, so
// the bound is wall time, far above what the clip needs.
template <class F>
bool StepUntil(HeadlessWorld& w, F done, double seconds = 20) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the deadline, so one that already holds costs no step, and
    // one met by the last step still counts.
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        w.Step();
        std::this_thread::yield();
    }
    return true;
}

struct PlayerFixture : ::testing::Test {
    HeadlessWorld world;
    VideoPlayer* player = nullptr;
    // Smaller than the 64 x 64 clip, so frames have to be scaled to fit.
    std::shared_ptr<RenderTexture> texture = std::make_shared<RenderTexture>(16, 16);
    int loops = 0;
    std::vector<std::string> errors;

    void SetUp() override {
        player = world.GetWorld().CreateObject("screen").AddComponent<VideoPlayer>();
        player->SetSource(VideoSource::Url);
        player->SetRenderMode(VideoRenderMode::RenderTexture);
        player->SetTargetTexture(texture);
        player->LoopPointReached.Subscribe([this](VideoPlayer&) { ++loops; });
        player->ErrorReceived.Subscribe([this](VideoPlayer&, const std::string& e) { errors.push_back(e); });
    }
};

}  // namespace

TEST(VideoDecoderTest, DecodesEveryFrameInOrderScaledAndRewinds) {
    std::string error;
    auto d = VideoDecoder::Open(kClip, &error);
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(d->Width(), 64);
    EXPECT_EQ(d->Height(), 64);
    EXPECT_DOUBLE_EQ(d->FrameRate(), 10);
    std::vector<uint8_t> px;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 10; ++i) {
            // An impossible time, so a decoder that left it unset would fail the check on frame 0
            // as well.
            double t = -1;
            ASSERT_EQ(d->Next(32, 8, px, t, &error), VideoDecoder::Result::Frame) << i << error;
            EXPECT_NEAR(t, i * 0.1, 1e-6);
            // Four bytes per pixel at the requested 32 x 8, not at the clip's own size: 1024
            // bytes.
            ASSERT_EQ(px.size(), 32u * 8 * 4);
            // Row 4, column 16 is pixel 144, so its bytes start at 576. They are packed in the
            // order IsRed and IsBlue read, with alpha filled in as opaque.
            uint32_t centre = uint32_t(px[(4 * 32 + 16) * 4]) << 24 | uint32_t(px[(4 * 32 + 16) * 4 + 1]) << 16 |
                              uint32_t(px[(4 * 32 + 16) * 4 + 2]) << 8 | 0xFF;
            EXPECT_TRUE(i < 5 ? IsRed(centre) : IsBlue(centre)) << "frame " << i << std::hex << " " << centre;
        }
        double t;
        EXPECT_EQ(d->Next(32, 8, px, t), VideoDecoder::Result::End);
        // After the end, rewinding must bring back the first frame with times counted from 0
        // again; the second pass repeats all checks to show it.
        ASSERT_TRUE(d->Rewind(&error)) << error;
    }
}

TEST(VideoDecoderTest, RefusesWhatIsNotAPlayableLocalVideo) {
    std::string clipBytes;
    {
        std::ifstream in(kClip, std::ios::binary);
        clipBytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The list and concat entries name the good clip, so a decoder that followed them would find
    // something playable. Returning null therefore shows that the indirection itself is refused.
    const std::string cases[][2] = {
        {"missing", "/nonexistent/clip.mp4"},
        {"empty", TempFile("empty.mp4", "").string()},
        {"garbage", TempFile("garbage.mp4", std::string(4096, '\x5a')).string()},
        {"truncated", TempFile("truncated.mp4", clipBytes.substr(0, 200)).string()},
        // Containers that make the demuxer open other files or addresses.
        {"concat list", TempFile("list.mp4", "ffconcat version 1.0\nfile '" + kClip + "'\n").string()},
        {"playlist", TempFile("list.m3u8", "#EXTM3U\n#EXTINF:1,\n" + kClip + "\n").string()},
        {"network", "http://127.0.0.1:9/clip.mp4"},
        {"protocol", "concat:" + kClip + "|" + kClip},
    };
    for (const auto& [name, path] : cases) {
        std::string error;
        EXPECT_EQ(VideoDecoder::Open(path, &error), nullptr) << name;
        // A refusal must also say why; a null result with no message fails.
        EXPECT_FALSE(error.empty()) << name;
    }
}

TEST_F(PlayerFixture, PlaysOnceIntoTheTextureAndStopsAtTheEnd) {
    player->SetUrl(kClip);
    // Playing is reported as soon as the URL is set, before any frame has been decoded.
    EXPECT_TRUE(player->IsPlaying());
    const uint64_t before = texture->Version();
    ASSERT_TRUE(StepUntil(world, [&] { return player->IsPrepared(); }));
    EXPECT_GT(texture->Version(), before);
    // The target texture keeps its own size; the video is scaled to it.
    EXPECT_EQ(texture->Width(), 16);
    EXPECT_TRUE(IsRed(texture->PixelAt(8, 8)));

    // At 10 frames per second, 0.55 s falls within the sixth frame, the first blue one. The loop
    // count ends the wait as well, in case playback finishes before that time is observed.
    ASSERT_TRUE(StepUntil(world, [&] { return player->Time() >= 0.55 || loops > 0; }));
    EXPECT_TRUE(IsBlue(texture->PixelAt(8, 8)));
    ASSERT_TRUE(StepUntil(world, [&] { return loops > 0; }));
    EXPECT_EQ(loops, 1);
    EXPECT_EQ(player->FramesShown(), 10u);
    EXPECT_FALSE(player->IsPlaying());
    // A stopped player keeps its last picture and raises nothing more.
    world.Step(80);
    EXPECT_EQ(loops, 1);
    EXPECT_TRUE(IsBlue(texture->PixelAt(8, 8)));
    EXPECT_TRUE(errors.empty());
}

TEST_F(PlayerFixture, LoopsWithOneLoopPointPerPassAndFollowsGameTime) {
    player->SetIsLooping(true);
    player->SetUrl(kClip);
    ASSERT_TRUE(StepUntil(world, [&] { return loops == 3; }));
    EXPECT_TRUE(player->IsPlaying());
    // Three passes show 30 frames and the count carries on across them, so 32 is the second frame
    // of the fourth pass. Frames 31 to 35 are red, which leaves room for a few more.
    ASSERT_TRUE(StepUntil(world, [&] { return player->FramesShown() >= 32; }));
    EXPECT_TRUE(IsRed(texture->PixelAt(8, 8)));  // a new pass starts red again

    // With the game paused the video does not move on.
    Time::SetTimeScale(0);
    const uint64_t shown = player->FramesShown();
    world.Step(200);
    EXPECT_EQ(player->FramesShown(), shown);
    EXPECT_EQ(loops, 3);
    // The time scale is global and has to be put back for later tests.
    Time::SetTimeScale(1);
    player->Stop();
    EXPECT_FALSE(player->IsPlaying());
}

TEST_F(PlayerFixture, ALoopPointHandlerCanStartTheNextVideo) {
    // As a caller that moves on to its next video from the loop point.
    int started = 0;
    player->LoopPointReached.Subscribe([&](VideoPlayer& p) {
        // Starts the clip again on the first two loop points and not on the third. With the first
        // SetUrl below that makes three plays, after which the player must stop. The fixture's own
        // subscription counts them.
        if (started++ < 2) p.SetUrl(kClip);
    });
    player->SetUrl(kClip);
    ASSERT_TRUE(StepUntil(world, [&] { return loops == 3; }));
    EXPECT_FALSE(player->IsPlaying());
    world.Step(80);
    EXPECT_EQ(loops, 3);
}

TEST_F(PlayerFixture, AFileThatCannotBePlayedReportsOneErrorAndStops) {
    LogCapture log;
    player->SetUrl(TempFile("bad.mp4", "not a video").string());
    ASSERT_TRUE(StepUntil(world, [&] { return !errors.empty(); }));
    // Further frames give a repeated report the chance to appear before the count is checked.
    world.Step(10);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_EQ(loops, 0);
    EXPECT_TRUE(log.Contains(LogType::Error, "bad.mp4"));
    EXPECT_EQ(texture->Version(), 1u);  // only its creation
}

TEST_F(PlayerFixture, DestroyingThePlayerMidVideoEndsItsDecoder) {
    auto big = std::make_shared<RenderTexture>();  // takes the video's size
    player->SetTargetTexture(big);
    player->SetIsLooping(true);
    player->SetUrl("file://" + kClip);
    // The first picture is enough: the looping clip still has frames to decode when the player is
    // destroyed.
    ASSERT_TRUE(StepUntil(world, [&] { return player->IsPrepared(); }));
    EXPECT_EQ(big->Width(), 64);
    EXPECT_EQ(big->Height(), 64);
    world.GetWorld().Destroy(player->GetObject());
    world.Step(2);
    // No pass was completed, and destroying the player must not raise a loop point either.
    EXPECT_EQ(loops, 0);
}
