// wreckway: loads a scene and runs it. Headless runs step a manual clock
// as fast as the machine allows and end with one summary line of key=value
// pairs. Exit status: 0 done, 1 bad command line, 2 bad scene or asset file.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "AdOverlay.h"
#include "DemoTypes.h"
#include "StageDriver.h"
#include "engine/assets/Instantiate.h"
#include "engine/assets/Scenes.h"
#include "engine/core/Engine.h"
#include "engine/physics2d/PhysicsWorld2D.h"
#include "engine/physics3d/PhysicsWorld3D.h"
#include "engine/platform/AppPlatform.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Window.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Presentation.h"
#include "game/RegisterTypes.h"
#include "runtime/core/Threads.h"
#include "sdk/ads/MOXTA.h"
#include "sdk/ads/VendorHost.h"
#include "sdk/core/Consent/PrivacyPopupPanel.h"
#include "sdk/core/Firebase/IFirebaseService.h"
#include "sdk/core/Native/NativeDevice.h"
#include "sdk/core/Services/Core.h"
#include "sdk/core/Services/Startup.h"
#include "vendor/Vendors.h"

namespace fs = std::filesystem;

namespace {

// The engine systems every world of the program runs with.
struct WorldSystems {
    explicit WorldSystems(engine::World& w) : physics2d(w), physics3d(w), tweens(w) {}
    engine::PhysicsWorld2D physics2d;
    engine::PhysicsWorld3D physics3d;
    engine::TweenSystem tweens;
};

constexpr int64_t kDefaultFrames = 400;  // 10 s at 40 frames per second
// Six hours of game time at 40 frames per second; longer runs are typing errors.
constexpr int64_t kMaxFrames = 864'000;
constexpr double kMaxMinutes = 360;

const char* kHelp = R"(usage: wreckway [options]

  --headless         run without a window, on a manual clock, as fast as possible
  --scene FILE       the scene file to load (default: scenes/demo.yaml in the data folder;
                     scenes/ui-demo.yaml in a window)
  --frames N         stop after N frames (headless default: 400; at most 864000)
  --minutes M        stop after M minutes of game time (decimals allowed; at most 360)
  --seed S           seed of the random source (0 to 4294967295; default: random)
  --autoplay         play a stage with a scripted stick (the car, then the driver on
                     foot) and take the first card of every level-up offer;
                     without it a headless stage is left alone
  --data DIR         the data folder (default: data)
  --prefs FILE       the preferences file (default: prefs.db in the user data folder)
  --help             show this text

A headless run ends with one line such as:
  frames=400 objects=9 time=10.000 seed=1 scene=Demo core=initialized remote_config=loaded
  analytics_events=0 consent=pp:granted,analytics:granted,adid:granted ads=initialized
  rewarded_shown=0 rewarded_success=0
where ads= is initialized, waiting:<what the ad start waits for> or failed;
and, for a stage, the stage figures after it:
  ... spawned=120 killed=80 alive=40 pool_created=137 player_dead=0 boss_killed=0 level=4 boons=3
      pickups=75 companions=0 wrecks=0 repairs=0
)";

struct Options {
    bool headless = false;
    bool help = false;
    bool autoplay = false;
    std::string scene;  // default: scenes/demo.yaml in the data folder
    std::optional<int64_t> frames;
    std::optional<double> minutes;
    std::optional<uint32_t> seed;
    std::string data = "data";
    std::string prefs;
};

struct UsageError {
    std::string message;
};

template <class T>
T ParseNumber(std::string_view option, std::string_view text) {
    T v{};
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size())
        throw UsageError{std::string(option) + ": not a number: '" + std::string(text) + "'"};
    return v;
}

Options Parse(int argc, char** argv) {
    Options o;
    std::vector<std::string_view> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view a = args[i];
        auto value = [&]() -> std::string_view {
            if (i + 1 >= args.size()) throw UsageError{std::string(a) + " needs a value"};
            return args[++i];
        };
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--autoplay") {
            o.autoplay = true;
        } else if (a == "--scene") {
            o.scene = value();
            if (o.scene.empty()) throw UsageError{"--scene: needs a file name"};
        } else if (a == "--data") {
            o.data = value();
        } else if (a == "--prefs") {
            o.prefs = value();
        } else if (a == "--frames") {
            int64_t n = ParseNumber<int64_t>(a, value());
            if (n < 0 || n > kMaxFrames)
                throw UsageError{"--frames: must be between 0 and " + std::to_string(kMaxFrames)};
            o.frames = n;
        } else if (a == "--minutes") {
            double m = ParseNumber<double>(a, value());
            if (!std::isfinite(m) || m < 0 || m > kMaxMinutes)
                throw UsageError{"--minutes: must be between 0 and " +
                                 std::to_string(int(kMaxMinutes))};
            o.minutes = m;
        } else if (a == "--seed") {
            o.seed = ParseNumber<uint32_t>(a, value());
        } else {
            throw UsageError{"unknown option '" + std::string(a) + "'"};
        }
    }
    if (o.frames && o.minutes) throw UsageError{"give --frames or --minutes, not both"};
    if (o.scene.empty()) o.scene = (fs::path(o.data) / "scenes" / "demo.yaml").string();
    return o;
}

std::string Fixed3(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
    return std::string(buf, r.ptr);
}

// No spaces in summary values; names from files are cut and escaped.
std::string Token(const std::string& text) {
    std::string s = engine::Printable(text, 64);
    for (char& c : s)
        if (c == ' ' || c == '=') c = '_';
    return s.empty() ? "-" : s;
}

// Rewarded ads of the run as the facade announces them.
struct RewardedCounts {
    RewardedCounts() {
        using Vantorp::HyperCasual::MOXTA;
        subscriptions += MOXTA::VideoDisplayEvent().SubscribeScoped([this] { ++shown; });
        subscriptions += MOXTA::VideoSuccessEvent().SubscribeScoped([this] { ++success; });
    }
    std::string Fields() const {
        return " rewarded_shown=" + std::to_string(shown) +
               " rewarded_success=" + std::to_string(success);
    }
    int shown = 0, success = 0;
    rt::SubscriptionBag subscriptions;
};

// The stand-in ad, attribution and social SDKs behave as the data folder's
// settings file says; a bad file is reported and the defaults are used.
void ConfigureVendors(const Options& o) {
    fs::path file = fs::path(o.data) / "Vendor" / "vendors.yaml";
    std::string error;
    if (auto settings = sim::LoadVendorSettings(file, &error))
        sim::Vendors::Apply(*settings);
    else if (fs::exists(file))
        std::cerr << "wreckway: vendor settings: " << error << '\n';
    sim::Attribution::Instance().SetInstallFolder(engine::AppPlatform::PersistentDataPath());
}

// The window runs on the real clock until it is closed (or --frames run out).
int RunInWindow(const Options& o, uint32_t seed) {
    engine::World world;
    engine::Random::InitState(seed);
    engine::RealClock clock;
    engine::Player player(world, clock);
    WorldSystems systems(world);
    Vantorp::HyperCasual::VendorHost vendors(world);
    AdOverlay overlay(world);
    StageDriver driver(world, o.autoplay, true);
    player.SetTargetFrameRate(engine::AppPlatform::TargetFrameRate());
    try {
        engine::SceneManager::LoadSceneFile(o.scene);
        // A stage is steered with the on-screen stick (the mouse in the window).
        if (driver.IsStage()) engine::Instantiate("templates/game/ui/TouchControls.yaml");
    } catch (const engine::AssetError& e) {
        std::cerr << "wreckway: " << e.what() << '\n';
        return 2;
    }
    // The device's privacy popup is a panel in this window.
    Quorvane::Privacy::PrivacyPopupPanel::Install();
    Quorvane::Startup::AfterFirstSceneLoad();
    Vantorp::HyperCasual::MOXTA::StartMOXTA();
    engine::WindowOptions opts;
    if (o.frames) opts.maxFrames = *o.frames;
    opts.beforeFrame = [&overlay] { overlay.BeforeFrame(); };
    std::string error;
    int rc = engine::RunWindowed(player, opts, &error);
    if (rc != 0) std::cerr << "wreckway: " << error << '\n';
    player.Quit();
    Quorvane::Privacy::PrivacyPopupPanel::Uninstall();
    // The services live in this world's objects: end them before it goes.
    Core::Deinitialize();
    return rc;
}

int Run(const Options& o) {
    rt::MainThread::Set();
    engine::ApplicationSettings settings;
    settings.dataFolder = o.data;
    settings.batchMode = true;
    engine::AppPlatform::Setup(settings);

    // Types in a fixed order: engine layers, toolkit, game, the demos, the SDK.
    RegisterGameAndEngineTypes();
    demo::RegisterDemoTypes();
    Quorvane::Startup::AfterAssembliesLoaded();
    Quorvane::Startup::BeforeFirstSceneLoad();

    // Each world draws from its own source, seeded as it is made.
    const uint32_t seed = o.seed ? *o.seed : std::random_device{}();

    fs::path prefsFile = o.prefs.empty()
                             ? fs::path(engine::AppPlatform::PersistentDataPath()) / "prefs.db"
                             : fs::path(o.prefs);
    engine::Prefs::Open(prefsFile);
    ConfigureVendors(o);

    int status = 0;
    if (!o.headless) {
        status = RunInWindow(o, seed);
        engine::Prefs::Close();
        return status;
    }
    {
        engine::HeadlessWorld world;
        engine::Random::InitState(seed);
        WorldSystems systems(world.GetWorld());
        Vantorp::HyperCasual::VendorHost vendors(world.GetWorld());
        engine::Presentation presentation(world.GetWorld());
        StageDriver driver(world.GetWorld(), o.autoplay, o.autoplay);
        RewardedCounts ads;
        engine::Player& player = world.GetPlayer();
        player.SetTargetFrameRate(engine::AppPlatform::TargetFrameRate());
        engine::AppPlatform::SetFrameRateObserver([&player](int fps, int vsync) {
            player.SetTargetFrameRate(fps);
            player.SetVSync(vsync > 0);
        });

        std::string sceneName;
        try {
            engine::Scene& scene = engine::SceneManager::LoadSceneFile(o.scene);
            sceneName = scene.Name();
            Quorvane::Startup::AfterFirstSceneLoad();
            // The game does not ask for ads yet; the facade starts with the run.
            Vantorp::HyperCasual::MOXTA::StartMOXTA();
            // The run's remote-configuration figure needs one fetch.
            if (auto remote = Core::GetService<Quorvane::Firebase::IFirebaseRemoteConfigService>())
                remote->FetchRemoteConfig();
        } catch (const engine::AssetError& e) {
            std::cerr << "wreckway: " << e.what() << '\n';
            status = 2;
        }
        if (status == 0) {
            int64_t frames = kDefaultFrames;
            if (o.frames) frames = *o.frames;
            if (o.minutes) {
                double fps = player.TargetFrameRate() > 0 ? player.TargetFrameRate() : 40;
                frames = int64_t(std::ceil(*o.minutes * 60.0 * fps));
            }
            for (int64_t i = 0; i < frames && !player.QuitRequested(); ++i) {
                player.Step();
            }
            player.Quit();
            // Answers the simulated device still owes (it runs on real time).
            Quorvane::Native::NativeDevice::Settle();
            std::cout << "frames=" << engine::Time::FrameCount()
                      << " objects=" << world.GetWorld().ObjectCount()
                      << " time=" << Fixed3(engine::Time::TimeSinceStartAsDouble())
                      << " seed=" << seed << " scene=" << Token(sceneName) << ' '
                      << Quorvane::Startup::CoreSummaryField() << ' '
                      << Quorvane::Native::NativeDevice::RemoteConfigSummaryField() << ' '
                      << Quorvane::Native::NativeDevice::AnalyticsSummaryField() << ' '
                      << Quorvane::Native::NativeDevice::ConsentSummaryField() << ' '
                      << Vantorp::HyperCasual::MOXTA::SummaryField() << ads.Fields()
                      << (driver.IsStage() ? driver.SummaryFields() : std::string()) << std::endl;
            Core::Deinitialize();
        }
        engine::AppPlatform::SetFrameRateObserver(nullptr);
    }
    engine::Prefs::Close();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    try {
        o = Parse(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "wreckway: " << e.message << "\n(see wreckway --help)\n";
        return 1;
    }
    if (o.help) {
        std::cout << kHelp;
        return 0;
    }
    if (!o.headless && !engine::DisplayAvailable()) {
        std::cerr << "wreckway: no display; running headless\n";
        o.headless = true;
    }
    if (!o.headless && o.scene == (fs::path(o.data) / "scenes" / "demo.yaml").string())
        o.scene = (fs::path(o.data) / "scenes" / "ui-demo.yaml").string();
    try {
        return Run(o);
    } catch (const engine::AssetError& e) {
        std::cerr << "wreckway: " << e.what() << '\n';
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "wreckway: " << e.what() << '\n';
        return 1;
    }
}
