// The embedded square playing cross-promotion videos into a texture on a
// host object, moving from creation to creation, and its clicks.

#include <thread>

#include "CrossPromoTestSupport.h"
#include "engine/core/HeadlessWorld.h"
#include "sdk/core/Exceptions.h"
#include "sdk/core/Threading/ThreadUtility.h"
#include "sdk/crosspromo/EmbeddedSquare.h"

namespace cptest {
namespace {

using CP::AdUnit;
using CP::EmbeddedSquare;
using Quorvane::Threading::ThreadUtility;

// 1 s of video: five red frames, then five blue ones.
const std::string kClip = std::string(WK_DATA_DIR) + "/Video/red_blue.mp4";

// Plays a short local clip through a square on a host object in a headless world and checks what
// it reports. SetUp gives the service scripted impression and click targets that write their names
// to d->calls, a downloader that answers at once, and two ads, a and b, in the default placement.
// Watch copies a square's events into events, while misuse messages from WouldThrow land in
// thrown. Tests take a square with Get, watch it before showing it so the first event is caught,
// then step frames and compare the logs.
class EmbeddedSquareTest : public CrossPromoTest {
protected:
    void SetUp() override {
        CrossPromoTest::SetUp();
        // The thread running the test becomes the main one; the test that shows from another
        // thread depends on this.
        ThreadUtility::SetMainThreadId();
        d = std::make_unique<DirectService>();
        // The impression target succeeds at once. The click target returns the task of whatever
        // source click holds when it is called, so a test can keep a click pending or swap in a
        // new source between clicks.
        d->service->UseTargets(
            {std::make_shared<ScriptedImpression>(0, [] { return rt::Task<bool>::FromResult(true); },
                                                  &d->calls, "impression")},
            {std::make_shared<ScriptedClick>(0, [this] { return click.GetTask(); }, &d->calls, "click")});
        d->service->Initialize();
        // Every creative is the test clip, there at once.
        d->service->AssetsDownloadManager().SetDownloader(
            [](const std::string& url, CP::AssetsDownloadManager::Arrived ok,
               CP::AssetsDownloadManager::Failed) {
                // The answer comes before the downloader returns, so creatives arrive inside
                // SetWaterfallsData and Get has a square to hand out without stepping any frames.
                // The downloader must therefore be in place before the waterfall is set.
                ok(url, kClip);
                return true;
            });
        Squares().SetWaterfallsData({Entry("a", "default", "", "http://127.0.0.1:1/a.mp4"),
                                     Entry("b", "default", "", "http://127.0.0.1:1/b.mp4")});
        // Drops anything logged during setup, so the counts in the tests start from zero.
        d->calls.clear();
        auto errors = &thrown;
        wouldThrow = Quorvane::Exceptions::WouldThrow().SubscribeScoped(
            [errors](const rt::Exception& e) { errors->push_back(e.Message()); });
        world.GetWorld().MakeCurrent();
        host = &world.GetWorld().CreateObject("menu square");
    }
    void TearDown() override {
        // The subscription ends first, so nothing reported while the square and the service go
        // away is recorded. The square is let go before its service, and the base fixture comes
        // last.
        wouldThrow.Reset();
        square.reset();
        d.reset();
        CrossPromoTest::TearDown();
    }
    CP::IAdUnitController& Squares() { return *d->service->Controller(AdUnit::EmbeddedSquare); }
    std::shared_ptr<EmbeddedSquare> Get() {
        // Gives null both when there is no ad and when the ad is of another type.
        return std::dynamic_pointer_cast<EmbeddedSquare>(d->service->GetAd(AdUnit::EmbeddedSquare, "default"));
    }
    void Watch(EmbeddedSquare& s) {
        // The app id is read when the event fires, not when subscribing, so a square that moves on
        // logs "shown:a" and then "shown:b". The square is captured by reference and must outlive
        // its events.
        s.Shown().Subscribe([this, &s] { events.push_back("shown:" + s.currentlyDisplayedAdInfo.promotedAppId); });
        s.Hidden().Subscribe([this] { events.push_back("hidden"); });
        s.ShowFailed().Subscribe([this] { events.push_back("failed"); });
        s.Clicked().Subscribe([this] { events.push_back("clicked"); });
    }
    void ShowSquare() {
        square = Get();
        // ASSERT_TRUE needs a function returning void, so the square is handed over through the
        // member instead of a return value.
        ASSERT_TRUE(square);
        Watch(*square);
        square->Show(texture, host, [this](EmbeddedSquare&) { events.push_back("callback"); });
    }
    size_t Count(const std::string& call) { return size_t(std::count(d->calls.begin(), d->calls.end(), call)); }
    // Frames until `done`; the decoder has its own thread, so the bound is wall time.
    template <class F>
    bool StepUntil(F done) {
        // The condition is checked before the first frame, so one that already holds costs no
        // step. Each round then advances the world by a frame and runs the callbacks queued for
        // the main thread; false means the 20 seconds ran out.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            world.Step();
            ThreadUtility::InvokeAwaitingCallbacks();
            std::this_thread::yield();
        }
        return true;
    }
    // Counts by prefix, so "shown:a" and "shown:b" both count whichever ad was on.
    size_t Shows() { return size_t(std::count_if(events.begin(), events.end(), [](auto& e) { return e.rfind("shown", 0) == 0; })); }

    engine::HeadlessWorld world;
    engine::Object* host = nullptr;
    std::shared_ptr<engine::RenderTexture> texture = std::make_shared<engine::RenderTexture>(16, 16);
    std::unique_ptr<DirectService> d;
    // While this source has no result, the click chain stays in progress.
    rt::TaskCompletionSource<bool> click;
    std::shared_ptr<EmbeddedSquare> square;
    std::vector<std::string> events, thrown;
    rt::ScopedSubscription wouldThrow;
};

TEST_F(EmbeddedSquareTest, EachVideoPlaysOnceThenTheNextReadyOneFollows) {
    ShowSquare();
    ASSERT_NE(square->Player(), nullptr);
    EXPECT_EQ(square->Player()->Url(), kClip);
    // The end of the clip is what hands over to the next ad, so the player must not loop here.
    EXPECT_FALSE(square->Player()->IsLooping());
    ASSERT_TRUE(StepUntil([&] { return Shows() == 3; }));
    // The placement's rotation moves on with every impression.
    EXPECT_EQ(events, (std::vector<std::string>{"shown:a", "shown:b", "shown:a"}));
    EXPECT_EQ(Count("impression"), 3u);
    EXPECT_TRUE(log->Contains("[CP] Show embedded square with promoted app id b."));
    EXPECT_NE(texture->Version(), 0u);

    // A waterfall without squares: at the end of this video the square hides.
    Squares().SetWaterfallsData({});
    ASSERT_TRUE(StepUntil([&] { return square->IsDestroyed(); }));
    // One more frame runs after the square is destroyed before the host is searched for a leftover
    // player.
    world.Step();
    EXPECT_EQ(events, (std::vector<std::string>{"shown:a", "shown:b", "shown:a", "callback", "hidden"}));
    EXPECT_EQ(host->GetComponent<engine::VideoPlayer>(), nullptr);
    EXPECT_EQ(square->TargetTexture(), nullptr);
}

// The order of the two passes matters: the looping one reports an impression for a, which moves
// the rotation on, so the hiding one starts with b.
TEST_F(EmbeddedSquareTest, ManualModeLoopsOrHidesAtTheEnd) {
    for (bool loop : {true, false}) {
        SCOPED_TRACE(loop ? "looping" : "hiding");
        events.clear();
        d->calls.clear();
        square = Get();
        Watch(*square);
        square->AutoDisplayNextCreation = false;
        square->LoopCreationInManualMode = loop;
        square->Show(texture, host, [this](EmbeddedSquare&) { events.push_back("callback"); });
        int passes = 0;
        // Subscribed after Show, which has created the player by then.
        square->Player()->LoopPointReached.Subscribe([&](engine::VideoPlayer&) { ++passes; });
        EXPECT_EQ(square->Player()->IsLooping(), loop);
        if (loop) {
            // Three passes of the same video still make one "shown" event and one impression; a
            // repeat is not a new display.
            ASSERT_TRUE(StepUntil([&] { return passes == 3; }));
            EXPECT_TRUE(square->Player()->IsPlaying());
            EXPECT_EQ(events, std::vector<std::string>{"shown:a"});
            EXPECT_EQ(Count("impression"), 1u);
            square->Hide();
        } else {
            // The single pass ends the square without a call to Hide, and the handler given to
            // Show runs before the Hidden event.
            ASSERT_TRUE(StepUntil([&] { return square->IsDestroyed(); }));
            EXPECT_EQ(events, (std::vector<std::string>{"shown:b", "callback", "hidden"}));
            EXPECT_EQ(passes, 1);
        }
        world.Step();
        EXPECT_EQ(host->GetComponent<engine::VideoPlayer>(), nullptr);
    }
}

TEST_F(EmbeddedSquareTest, WithoutAutomaticImpressionsEachImpressReportsOne) {
    square = Get();
    square->AutoExecuteImpression = false;
    square->Show(texture, host, [](EmbeddedSquare&) {});
    EXPECT_EQ(Count("impression"), 0u);
    square->Impress();
    square->Impress();
    EXPECT_EQ(Count("impression"), 2u);
    square->Hide();
    square->Impress();  // a hidden square reports nothing more
    EXPECT_EQ(Count("impression"), 2u);
}

TEST_F(EmbeddedSquareTest, ClickRunsTheChainOnceAndFollowsTheConfiguredBehaviour) {
    using B = CP::EmbeddedSquareBehaviourOnClick;
    // The behaviour is read at click time, which lets this test change it between clicks on the
    // same square.
    d->node->embeddedSquareConfiguration.behaviourOnClick = B::DoNothing;
    ShowSquare();
    // The click source has no result yet, so this click stays in progress, though its Clicked
    // event is raised already.
    square->Click();
    square->Click();  // the chain is still running: ignored
    EXPECT_EQ(Count("click"), 1u);
    EXPECT_EQ(events, (std::vector<std::string>{"shown:a", "clicked"}));
    EXPECT_TRUE(square->ClickInProgress());
    world.Step(4);
    EXPECT_TRUE(square->Player()->IsPlaying());  // doing nothing keeps the video on
    // Setting the result finishes the chain inside this call; no frame is needed before the flag
    // drops.
    click.TrySetResult(true);
    EXPECT_FALSE(square->ClickInProgress());

    d->node->embeddedSquareConfiguration.behaviourOnClick = B::ShowNextVideo;
    // A source takes only one result, so a new one is needed. Completed in advance, it lets the
    // following clicks run their whole chain inside Click.
    click = {};
    click.TrySetResult(true);
    square->Click();
    // The impression for a has already moved the rotation, so the next video is b.
    EXPECT_EQ(events, (std::vector<std::string>{"shown:a", "clicked", "clicked", "shown:b"}));

    // A value outside the handled behaviours is reported with the setting's name, but the click
    // itself still runs and the square stays usable.
    d->node->embeddedSquareConfiguration.behaviourOnClick = B(7);
    square->Click();
    ASSERT_EQ(thrown.size(), 1u);
    EXPECT_NE(thrown[0].find("behaviourOnClick"), std::string::npos);

    d->node->embeddedSquareConfiguration.behaviourOnClick = B::Hide;
    square->Click();
    EXPECT_EQ(events.back(), "hidden");
    EXPECT_TRUE(square->IsDestroyed());
    // Five calls to Click make four target calls, since the second came while the first was
    // pending.
    EXPECT_EQ(Count("click"), 4u);
}

TEST_F(EmbeddedSquareTest, MisuseIsReportedAndShowsNothing) {
    // Each row leaves out arguments of Show and names the one the report must mention. With all
    // three missing there is still one report, naming the handler, so the checks stop at the first
    // failure.
    struct Case {
        const char* name;
        bool handler, host, texture;
        const char* parameter;
    } cases[] = {
        {"no callback", false, true, true, "hideElementDisplayingAdHandler"},
        {"no host", true, false, true, "host"},
        {"no texture", true, true, false, "targetTexture"},
        {"nothing", false, false, false, "hideElementDisplayingAdHandler"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        thrown.clear();
        auto s = Get();
        EmbeddedSquare::HideHandler callback;
        if (c.handler) callback = [](EmbeddedSquare&) {};
        s->Show(c.texture ? texture : nullptr, c.host ? host : nullptr, callback);
        ASSERT_EQ(thrown.size(), 1u);
        // The quotes make the search match the parameter's name itself, not a word such as "host"
        // elsewhere in the message.
        EXPECT_NE(thrown[0].find(std::string("'") + c.parameter + "'"), std::string::npos) << thrown[0];
        EXPECT_EQ(host->GetComponent<engine::VideoPlayer>(), nullptr);
    }
    EXPECT_EQ(Count("impression"), 0u);

    thrown.clear();
    auto s = Get();
    // The cast reaches the Show without arguments from the general ad interface, which a square
    // can only answer with a report.
    static_cast<CP::IAd&>(*s).Show();
    ASSERT_EQ(thrown.size(), 1u);
    EXPECT_NE(thrown[0].find("target texture and a host object"), std::string::npos);

    // A hidden square cannot come back.
    Watch(*s);
    s->Hide();
    thrown.clear();
    s->Show(texture, host, [](EmbeddedSquare&) {});
    s->Next();
    // Hide raises Hidden even on a square that was never shown. After it, Show and Next each add
    // one failure event and one report.
    EXPECT_EQ(events, (std::vector<std::string>{"hidden", "failed", "failed"}));
    ASSERT_EQ(thrown.size(), 2u);
    EXPECT_EQ(thrown[0], "This ad is disposed and should no longer be used. Request new ad through the service.");
}

TEST_F(EmbeddedSquareTest, AShowFromAnotherThreadStartsOnTheMainThread) {
    square = Get();
    Watch(*square);
    // Joining first means the call from the other thread has returned before anything is checked:
    // it has only queued the show, and draining the callbacks on this thread starts it.
    std::thread([&] { square->Show(texture, host, [](EmbeddedSquare&) {}); }).join();
    EXPECT_EQ(host->GetComponent<engine::VideoPlayer>(), nullptr);
    EXPECT_TRUE(events.empty());
    ThreadUtility::InvokeAwaitingCallbacks();
    EXPECT_EQ(events, std::vector<std::string>{"shown:a"});
    ASSERT_NE(square->Player(), nullptr);
    // Starting is immediate, but the player becomes ready only after further frames.
    ASSERT_TRUE(StepUntil([&] { return square->Player()->IsPrepared(); }));
}

}  // namespace
}  // namespace cptest
