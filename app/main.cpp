// wreckway: loads a scene and runs it. Headless runs step a manual clock
// as fast as the machine allows and end with one summary line of key=value
// pairs. Exit status: 0 done, 1 bad command line, 2 bad scene or asset file.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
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
#include "CrossPromoOverlay.h"
#include "CrossPromoRun.h"
#include "game/Flow/GameManager.h"
#include "game/RegisterTypes.h"
#include "sdk/crosspromo/RegisterCrossPromoTypes.h"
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
    // Each system attaches to the world passed in, so a WorldSystems is declared after its world
    // and destroyed before it. The members are built in the order they are declared.
    explicit WorldSystems(engine::World& w) : physics2d(w), physics3d(w), tweens(w) {}
    engine::PhysicsWorld2D physics2d;
    engine::PhysicsWorld3D physics3d;
    engine::TweenSystem tweens;
};

constexpr int64_t kDefaultFrames = 400;  // 10 s at 40 frames per second
// Six hours of game time at 40 frames per second; longer runs are typing errors.
constexpr int64_t kMaxFrames = 864'000;
// 360 minutes × 60 seconds × 40 frames is 864,000, the same span as kMaxFrames at that rate. At
// another target rate the same minutes give another number of frames.
constexpr double kMaxMinutes = 360;

// A raw string, printed exactly as it stands. The defaults and limits in it are plain text, so
// they have to be changed by hand along with the constants and Parse.
const char* kHelp = R"(usage: wreckway [options]

  --headless         run without a window, on a manual clock, as fast as possible
  --scene FILE       the scene file to load (default: scenes/boot.yaml in the data folder,
                     the game: loading screen, then stage 1 on the first launch and
                     the main menu on later ones; the demos are scenes/demo.yaml
                     and scenes/ui-demo.yaml)
  --frames N         stop after N frames (headless default: 400; at most 864000)
  --minutes M        stop after M minutes of game time (decimals allowed; at most 360)
  --seed S           seed of the random source (0 to 4294967295; default: random)
  --autoplay         play a stage with a scripted stick (the car, then the driver on
                     foot) and answer the level-up screen through its buttons: the
                     first card, and every fourth offer the take-all button (a
                     rewarded ad); in the main menu (later launches) swipe to the
                     highest unlocked stage and press play; without it nobody
                     answers and the game waits at the first level-up screen (or
                     in the menu)
  --take-cards       answer the level-up screen as --autoplay does, without steering
  --data DIR         the data folder (default: data)
  --prefs FILE       the preferences file (default: prefs.db in the user data folder)
  --ad-server URL    the publisher's ad server for cross-promotion ads (wreckway-adserver,
                     e.g. http://127.0.0.1:8765), and for subscription reports unless
                     WRECKWAY_SUBSCRIPTION_URL is set; headless runs then ask for rewarded
                     ads until a cross-promotion rewarded ad has had its turn
  --help             show this text

A headless run ends with one line such as:
  frames=400 objects=9 time=10.000 seed=1 scene=Demo core=initialized remote_config=loaded
  analytics_events=0 consent=pp:granted,analytics:granted,adid:granted ads=initialized
  rewarded_shown=0 rewarded_success=0 interstitials=0 cp_queue=failed cp_shown=0 cp_impressions=0
  frame_ms_max=1.20 frame_ms_p99=0.40
where scene= is the active scene at the end, ads= is initialized, waiting:<what the ad
start waits for> or failed, and frame_ms_ the simulation time of one frame (the longest,
and the 99th percentile); and, for a stage, the stage figures after it:
  ... spawned=120 killed=80 alive=40 pool_created=137 player_dead=0 boss_killed=0 level=4 boons=3
      pickups=75 companions=0 wrecks=0 repairs=0 boons_offered=3
where boons_offered= counts the level-up offers that opened the selection screen.
)";

// The optional fields keep "not given" apart from zero: --frames 0 and --seed 0 are valid
// requests. For the path strings, empty means that a default is filled in later.
struct Options {
    bool headless = false;
    bool help = false;
    bool autoplay = false;
    bool takeCards = false;
    std::string scene;  // default: scenes/boot.yaml in the data folder
    std::optional<int64_t> frames;
    std::optional<double> minutes;
    std::optional<uint32_t> seed;
    std::string data = "data";
    std::string prefs;
    std::string adServer;
};

// Not a std::exception: main catches it only around Parse, so code that runs later must report its
// errors with another type.
struct UsageError {
    std::string message;
};

// Accepts the text only if from_chars consumes all of it, so "12x" and an empty value are refused.
// No leading space or plus sign is allowed, and a value outside T's range fails with the same
// message, such as 4294967296 or -1 for a uint32_t.
template <class T>
T ParseNumber(std::string_view option, std::string_view text) {
    T v{};
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size())
        throw UsageError{std::string(option) + ": not a number: '" + std::string(text) + "'"};
    return v;
}

// Reads the arguments from left to right, and a repeated option overwrites its earlier value.
// --help does not stop the loop, so a mistake elsewhere on the line is still reported as a usage
// error.
Options Parse(int argc, char** argv) {
    Options o;
    std::vector<std::string_view> args(argv + 1, argv + argc);
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view a = args[i];
        // Moves i on to the value, so the loop does not read it as an option; call it once per
        // option. The next argument is taken whatever it looks like: "--scene --headless" asks for
        // a scene file named "--headless".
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
        } else if (a == "--take-cards") {
            o.takeCards = true;
        } else if (a == "--scene") {
            o.scene = value();
            // An empty name must be refused here, because after the loop an empty scene stands for
            // "use the default".
            if (o.scene.empty()) throw UsageError{"--scene: needs a file name"};
        } else if (a == "--data") {
            o.data = value();
        } else if (a == "--ad-server") {
            o.adServer = std::string(value());
            // rfind with position 0 can match only at the start, which makes it a prefix test.
            if (o.adServer.rfind("http://", 0) != 0 && o.adServer.rfind("https://", 0) != 0)
                throw UsageError{"--ad-server: needs an http:// or https:// address"};
        } else if (a == "--prefs") {
            o.prefs = value();
        } else if (a == "--frames") {
            // Parsed as a signed number, so that "-5" gets the range message instead of "not a
            // number".
            int64_t n = ParseNumber<int64_t>(a, value());
            if (n < 0 || n > kMaxFrames)
                throw UsageError{"--frames: must be between 0 and " + std::to_string(kMaxFrames)};
            o.frames = n;
        } else if (a == "--minutes") {
            double m = ParseNumber<double>(a, value());
            // from_chars also reads "nan" and "inf". NaN compares false with both bounds, so the
            // range test alone would let it through.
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
    // Filled in after the loop so that --data counts wherever it stands on the line. A scene given
    // with --scene is used as written and is not joined to the data folder.
    if (o.scene.empty()) o.scene = (fs::path(o.data) / "scenes" / "boot.yaml").string();
    return o;
}

// to_chars ignores the locale, so the decimal sign is always a point, and it writes no terminating
// zero, hence the length from r.ptr. 10.0 becomes "10.000".
std::string Fixed3(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
    return std::string(buf, r.ptr);
}

// No spaces in summary values; names from files are cut and escaped.
std::string Token(const std::string& text) {
    // The summary is split at spaces and equals signs, so both become underscores: "Level 2=b"
    // gives "Level_2_b". An empty name becomes "-" so that the key still has a value.
    std::string s = engine::Printable(text, 64);
    for (char& c : s)
        if (c == ' ' || c == '=') c = '_';
    return s.empty() ? "-" : s;
}

// Full-screen ads of the run as the facade announces them.
struct AdCounts {
    // The handlers capture this, so the object has to stay at one address while it is subscribed;
    // do not copy or move it.
    AdCounts() {
        using Vantorp::HyperCasual::MOXTA;
        subscriptions += MOXTA::VideoDisplayEvent().SubscribeScoped([this] { ++shown; });
        subscriptions += MOXTA::VideoSuccessEvent().SubscribeScoped([this] { ++success; });
        subscriptions += MOXTA::InterstitialDisplayEvent().SubscribeScoped([this] { ++interstitials; });
    }
    // Starts with a space so that the text can follow the previous field directly; the other
    // Fields functions used here are joined in the same way.
    std::string Fields() const {
        return " rewarded_shown=" + std::to_string(shown) +
               " rewarded_success=" + std::to_string(success) +
               " interstitials=" + std::to_string(interstitials);
    }
    int shown = 0, success = 0, interstitials = 0;
    // Declared after the counters and therefore destroyed before them, so the handlers'
    // subscriptions go while the counters still exist.
    rt::SubscriptionBag subscriptions;
};

// The simulation time of each frame, as the headless loop measures it.
struct FrameTimes {
    template <class F>
    void Measure(F&& step) {
        auto start = std::chrono::steady_clock::now();
        step();
        // The end time is taken before push_back runs, so growth of the vector is not counted in
        // the frame. A step that throws leaves no entry.
        ms.push_back(
            std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    // Not const: finding the percentile reorders ms, and the frame order is lost afterwards. With
    // no frames measured, both figures print as 0.00.
    std::string Fields() {
        float max = 0, p99 = 0;
        if (!ms.empty()) {
            max = *std::max_element(ms.begin(), ms.end());
            // The rank is rounded up and then made zero-based. For 400 frames, ceil(396) - 1 gives
            // index 395, the 396th shortest time; for a single frame it gives index 0.
            size_t k = std::min(ms.size() - 1, size_t(std::ceil(0.99 * double(ms.size()))) - 1);
            // Puts just the k-th shortest time in its sorted place, which is cheaper than sorting
            // a long run completely.
            std::nth_element(ms.begin(), ms.begin() + std::ptrdiff_t(k), ms.end());
            p99 = ms[k];
        }
        return " frame_ms_max=" + Fixed2(max) + " frame_ms_p99=" + Fixed2(p99);
    }
    static std::string Fixed2(float v) {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
        return std::string(buf, r.ptr);
    }
    std::vector<float> ms;
};

// The game's own manager starts the facade and the remote configuration;
// the demos have none, and the run starts both for them.
void StartSdkWithoutGame(engine::World& world) {
    // The search sees only objects already in the world, so this has to be called after the scene
    // has loaded.
    if (world.FindObjectOfType<GameManager>(true)) return;
    Vantorp::HyperCasual::MOXTA::StartMOXTA();
    // Without a registered remote configuration service the fetch is skipped, and the run goes on.
    if (auto remote = Core::GetService<Quorvane::Firebase::IFirebaseRemoteConfigService>())
        remote->FetchRemoteConfig();
}

// The stand-in ad, attribution and social SDKs behave as the data folder's
// settings file says; a bad file is reported and the defaults are used.
void ConfigureVendors(const Options& o) {
    fs::path file = fs::path(o.data) / "Vendor" / "vendors.yaml";
    std::string error;
    // A missing file is normal and stays silent; a message appears only when the file exists but
    // could not be loaded. Either way nothing is applied.
    if (auto settings = sim::LoadVendorSettings(file, &error))
        sim::Vendors::Apply(*settings);
    else if (fs::exists(file))
        std::cerr << "wreckway: vendor settings: " << error << '\n';
    // Done whether or not settings were loaded. The path comes from AppPlatform, so Setup must
    // have run before this function.
    sim::Attribution::Instance().SetInstallFolder(engine::AppPlatform::PersistentDataPath());
}

// The window runs on the real clock until it is closed (or --frames run out).
int RunInWindow(const Options& o, uint32_t seed) {
    // The world is declared first because everything below is built on it and has to be destroyed
    // before it.
    engine::World world;
    engine::Random::InitState(seed);
    engine::RealClock clock;
    engine::Player player(world, clock);
    WorldSystems systems(world);
    Vantorp::HyperCasual::VendorHost vendors(world);
    AdOverlay overlay(world);
    CrossPromoOverlay crossPromoOverlay(world);
    // A stage is steered with the on-screen stick (the mouse in the window).
    StageDriver driver(world, o.autoplay, o.autoplay || o.takeCards, true);
    player.SetTargetFrameRate(engine::AppPlatform::TargetFrameRate());
    engine::AppPlatform::SetFrameRateObserver(
        [&player](int fps, int) { player.SetTargetFrameRate(fps); });
    try {
        engine::SceneManager::LoadSceneFile(o.scene);
    } catch (const engine::AssetError& e) {
        std::cerr << "wreckway: " << e.what() << '\n';
        return 2;
    }
    // The device's privacy popup is a panel in this window.
    Quorvane::Privacy::PrivacyPopupPanel::Install();
    // These two follow the scene load: the second one looks for the scene's GameManager to decide
    // whether it has to start anything.
    Quorvane::Startup::AfterFirstSceneLoad();
    StartSdkWithoutGame(world);
    engine::WindowOptions opts;
    if (o.frames) opts.maxFrames = *o.frames;
    // No CrossPromoRun here: its rewarded requests are for headless runs; in
    // a window a rewarded ad opens only when the player asks for one.
    opts.beforeFrame = [&overlay, &crossPromoOverlay] {
        overlay.BeforeFrame();
        crossPromoOverlay.BeforeFrame();
    };
    std::string error;
    // As a phone would, the window hands web addresses to the system's browser.
    engine::AppPlatform::SetSystemBrowser(engine::OpenInDesktopBrowser);
    // A failure is reported below, but the shutdown steps still run, and rc becomes the exit
    // status of the program.
    int rc = engine::RunWindowed(player, opts, &error);
    engine::AppPlatform::SetSystemBrowser(nullptr);
    if (rc != 0) std::cerr << "wreckway: " << error << '\n';
    player.Quit();
    // The observer refers to the local player, so it is removed before that player is destroyed.
    engine::AppPlatform::SetFrameRateObserver(nullptr);
    Quorvane::Privacy::PrivacyPopupPanel::Uninstall();
    // The services live in this world's objects: end them before it goes.
    Core::Deinitialize();
    return rc;
}

// The order matters: the platform is set up before its paths are read, types are registered before
// a scene needs them, and preferences are open before a world exists. Preferences close only after
// the world is gone.
int Run(const Options& o) {
    rt::MainThread::Set();
    engine::ApplicationSettings settings;
    settings.dataFolder = o.data;
    settings.batchMode = true;
    engine::AppPlatform::Setup(settings);

    // Types in a fixed order: engine layers, toolkit, game, the demos, the SDK.
    RegisterGameAndEngineTypes();
    demo::RegisterDemoTypes();
    Quorvane::Startup::AfterAssembliesLoaded({&Quorvane::CrossPromo::RegisterCrossPromoTypes});
    if (!o.adServer.empty()) CrossPromoRun::UseAdServer(o.adServer);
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
        // The enclosing block ends this world, and all that is built on it, before the preferences
        // are closed below.
        engine::HeadlessWorld world;
        engine::Random::InitState(seed);
        WorldSystems systems(world.GetWorld());
        Vantorp::HyperCasual::VendorHost vendors(world.GetWorld());
        engine::Presentation presentation(world.GetWorld());
        StageDriver driver(world.GetWorld(), o.autoplay, o.autoplay || o.takeCards, false);
        AdCounts ads;
        FrameTimes frameTimes;
        // Made even without an ad server, because its fields are part of each summary line.
        CrossPromoRun crossPromo(!o.adServer.empty(), true);
        engine::Player& player = world.GetPlayer();
        player.SetTargetFrameRate(engine::AppPlatform::TargetFrameRate());
        engine::AppPlatform::SetFrameRateObserver([&player](int fps, int vsync) {
            player.SetTargetFrameRate(fps);
            player.SetVSync(vsync > 0);
        });

        // Caught here rather than in main, so that the observer is still removed and the
        // preferences closed. A failed load sets status 2 and prints no summary line.
        try {
            engine::SceneManager::LoadSceneFile(o.scene);
            Quorvane::Startup::AfterFirstSceneLoad();
            StartSdkWithoutGame(world.GetWorld());
        } catch (const engine::AssetError& e) {
            std::cerr << "wreckway: " << e.what() << '\n';
            status = 2;
        }
        if (status == 0) {
            // Parse refuses --frames together with --minutes, so at most one of them replaces the
            // default. With 0 frames the loop is skipped and the summary is still printed.
            int64_t frames = kDefaultFrames;
            if (o.frames) frames = *o.frames;
            if (o.minutes) {
                // The rate is read once, after the scene has loaded; a later change does not alter
                // the frame count. A rate of zero or less counts as 40. For example, 1.5 minutes
                // at 40 gives 3,600 frames, and a fraction of a frame is rounded up.
                double fps = player.TargetFrameRate() > 0 ? player.TargetFrameRate() : 40;
                frames = int64_t(std::ceil(*o.minutes * 60.0 * fps));
            }
            frameTimes.ms.reserve(size_t(frames));
            // A quit request ends the run before the next step. The cross-promotion work stays
            // outside Measure, so frame_ms_ covers the player's step alone.
            for (int64_t i = 0; i < frames && !player.QuitRequested(); ++i) {
                frameTimes.Measure([&player] { player.Step(); });
                crossPromo.Frame();
            }
            // With an ad server the run goes on (on the real clock the ads
            // and the server keep) until cross-promotion has had its turn.
            if (!o.adServer.empty()) {
                // At most 40 seconds of real time, so a silent server cannot hold the run for
                // ever. These steps are not measured: they count in frames= but not in the
                // frame_ms_ figures, and frames= may exceed --frames.
                auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
                while (!crossPromo.Settled() && !player.QuitRequested() &&
                       std::chrono::steady_clock::now() < until) {
                    player.Step();
                    crossPromo.Frame();
                    // Keeps the loop from spinning at full speed while it waits for answers that
                    // arrive in real time.
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
            // Copied before Quit, so scene= names the scene that was active when the run ended.
            const std::string sceneName = world.GetWorld().ActiveScene().Name();
            player.Quit();
            // Answers the simulated device still owes (it runs on real time).
            Quorvane::Native::NativeDevice::Settle();
            // Printed after Quit and Settle, so that what they cause is counted, and before the
            // services are ended, since the fields are still read from them. std::endl flushes the
            // line before the teardown starts.
            std::cout << "frames=" << engine::Time::FrameCount()
                      << " objects=" << world.GetWorld().ObjectCount()
                      << " time=" << Fixed3(engine::Time::TimeSinceStartAsDouble())
                      << " seed=" << seed << " scene=" << Token(sceneName) << ' '
                      << Quorvane::Startup::CoreSummaryField() << ' '
                      << Quorvane::Native::NativeDevice::RemoteConfigSummaryField() << ' '
                      << Quorvane::Native::NativeDevice::AnalyticsSummaryField() << ' '
                      << Quorvane::Native::NativeDevice::ConsentSummaryField() << ' '
                      << Vantorp::HyperCasual::MOXTA::SummaryField() << ads.Fields()
                      << crossPromo.Fields() << frameTimes.Fields()
                      << (driver.IsStage() ? driver.SummaryFields() : std::string()) << std::endl;
            Core::Deinitialize();
        }
        // Stands outside the status test so that it also runs after a failed load, while the
        // player it refers to still exists.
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
        // From here on the run is an ordinary headless one, including the default limit of 400
        // frames.
        o.headless = true;
    }
    try {
        return Run(o);
    } catch (const engine::AssetError& e) {
        // Stands before the general handler so that asset errors raised outside the scene load
        // also end with status 2 instead of 1.
        std::cerr << "wreckway: " << e.what() << '\n';
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "wreckway: " << e.what() << '\n';
        return 1;
    }
}
