/*
 * Checks how interstitials and banners are shared out between a mediation provider and
 * cross-promotion ads. The first tests put one mechanism into a test world, connect it to fakes
 * that record calls and raise events, and step the world so that work handed over from another
 * thread gets done. The last tests run the same rules through the MOXTA facade on a simulated
 * mediation SDK. Results are read from the fakes' counters and visible flags. MOXTA keeps static
 * state, so the mechanism fixture resets it around each test.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <thread>

#include "AdsTestSupport.h"
#include "FacadeTestSupport.h"
#include "engine/core/Debug.h"
#include "sdk/ads/BannerMechanism.h"
#include "sdk/ads/InterstitialMechanism.h"
#include "sdk/ads/MOXTA.h"

namespace {

using Vantorp::HyperCasual::IAdsProvider;
using Vantorp::HyperCasual::ICrossPromoAd;
using Vantorp::HyperCasual::InterstitialMechanism;
using Vantorp::HyperCasual::MOXTA;
using Strings = std::vector<std::string>;

// A mediation provider whose interstitial and banner the test drives; its
// calls are recorded in order.
class FakeProvider : public IAdsProvider {
public:
    bool interstitialReady = true;
    Strings calls;
    bool bannerVisible = false;
    // Events that no test raises share e_ and s_, so raising either would reach the subscribers of
    // several events at once. An event a test wants to raise needs a member of its own, as fail,
    // end and bannerShown have.
    rt::Event<> e_, fail, end, click, bannerShown;
    rt::Event<std::string> s_, display;
// Each accessor returns a reference to the member, so a mechanism that subscribes through the
// interface hears what the test raises on the field.
#define EV(Name, Member) \
    rt::Event<>& Name() override { return Member; }
#define EVS(Name, Member) \
    rt::Event<std::string>& Name() override { return Member; }
    EV(AdFailEvent, fail) EV(EndOfAdEvent, end) EV(InterstitialCachedSuccessfulEvent, e_)
    EV(InterstitialCachedFailEvent, e_) EVS(InterstitialDisplayEvent, display)
    EV(InterstitialClickedEvent, click) EV(GetInterstitialRequestEvent, e_)
    EV(VideoCachedSuccessfulEvent, e_) EV(VideoCachedFailEvent, e_) EVS(VideoDisplayEvent, s_)
    EV(VideoSuccessEvent, e_) EVS(VideoFailEvent, s_) EV(VideoCaneceledEvent, e_)
    EV(VideoClickEvent, e_) EV(GetVideoRequestEvent, e_) EV(BannerShowEvent, bannerShown)
    EV(BannerHideEvent, e_) EV(BannerIsNotShownEvent, e_) EVS(ClickOnBannerEvent, s_)
#undef EV
#undef EVS
    void Initialize(bool) override {}
    void SetConsent(bool) override {}
    void StartCachingInterstitial() override { calls.push_back("cache"); }
    bool IsInterstitialReady(const std::string&) override { return interstitialReady; }
    void ShowAdWithLocation(const std::string& placement) override { calls.push_back("show:" + placement); }
    bool IsVideoAvailable(const std::string&) override { return false; }
    bool IsVideoShowed() override { return false; }
    void ShowVideo(const std::string&) override {}
    // The flag is set before the event is raised, and the event runs its subscribers inside this
    // call. A mechanism that answers by hiding the banner therefore has the last word, and
    // bannerVisible ends up false.
    void ShowBanner() override {
        calls.push_back("banner");
        bannerVisible = true;
        bannerShown.Raise();
    }
    void HideBanner() override {
        calls.push_back("hide");
        bannerVisible = false;
    }
};

// A cross-promotion ad that reports from another thread, as a web view does.
class FakeCpAd : public ICrossPromoAd {
public:
    // Hidden raises shown and then hidden, Failed only showFailed, FailedAndHidden showFailed and
    // then hidden. Never raises shown alone, which suits a banner that stays up until its owner
    // takes it down.
    enum class End { Hidden, Failed, FailedAndHidden, Never };
    End end = End::Hidden;
    int shows = 0, hides = 0, destroys = 0;
    bool visible = false;
    rt::Event<> shown, hidden, showFailed, clicked;
    rt::Event<>& Shown() override { return shown; }
    rt::Event<>& Hidden() override { return hidden; }
    rt::Event<>& ShowFailed() override { return showFailed; }
    rt::Event<>& Clicked() override { return clicked; }
    void Show() override {
        ++shows;
        // Set on the calling thread before the events go out. An ad ending as Hidden still counts
        // as visible until its owner calls Hide or Destroy.
        visible = end == End::Never || end == End::Hidden;
        // Joining at once puts the events on a foreign thread yet has them all raised before Show
        // returns, which keeps the tests repeatable. A handler that blocked until the main thread
        // did something would hang here.
        std::thread([this] {
            if (end == End::Failed || end == End::FailedAndHidden) showFailed.Raise();
            if (end == End::Hidden || end == End::Never) shown.Raise();
            if (end == End::Hidden || end == End::FailedAndHidden) hidden.Raise();
        }).join();
    }
    void Hide() override {
        ++hides;
        visible = false;
    }
    void Destroy() override {
        ++destroys;
        visible = false;
    }
};

class MechanismTest : public ::testing::Test {
protected:
    void SetUp() override { MOXTA::ResetStaticState(); }
    void TearDown() override { MOXTA::ResetStaticState(); }
    // A cross-promotion source handing out new ads while `cpAvailable`.
    Vantorp::HyperCasual::CrossPromoAdSource Source(FakeCpAd::End end) {
        // The source reads cpAvailable at each request, so a test can turn supply on or off after
        // the mechanism is built. The ads list keeps its own reference to each ad, so its counters
        // stay readable once the mechanism has let go of it.
        return [this, end]() -> std::shared_ptr<ICrossPromoAd> {
            if (!cpAvailable) return nullptr;
            auto ad = std::make_shared<FakeCpAd>();
            ad->end = end;
            ads.push_back(ad);
            return ad;
        };
    }
    int CpShows() const {
        int n = 0;
        for (const auto& a : ads) n += a->shows;
        return n;
    }
    adstest::AdsWorld w{{}, 0.05};
    FakeProvider provider;
    std::map<std::string, std::string> params;
    bool cpAvailable = true;
    std::vector<std::shared_ptr<FakeCpAd>> ads;
};

class InterstitialTest : public MechanismTest {
protected:
    // Builds a mechanism ready to show. The parameter reader is set before GetConfiguration, which
    // reads the settings through it, so a test fills params first and calls GetConfiguration again
    // after a later change. Outcomes, displays and banner calls from every mechanism of a test
    // gather in the same lists.
    InterstitialMechanism& Make(FakeCpAd::End end = FakeCpAd::End::Hidden) {
        auto* m = w.world.GetWorld().CreateObject("InterstitialMechanism").AddComponent<InterstitialMechanism>();
        // A key missing from params reads as an empty string, the same as a key set to nothing.
        m->SetParameterReader([this](const std::string& k) { return params.count(k) ? params[k] : ""; });
        m->SetCrossPromoSource(Source(end));
        // The three callbacks tell whether the banner is up, show it and hide it. The last two
        // only record; bannerUp stays as the test set it.
        m->SetBannerControl({[this] { return bannerUp; }, [this] { banner.push_back("show"); },
                             [this] { banner.push_back("hide"); }});
        m->Initialize();
        m->GetConfiguration();
        m->SetAdsProvider(&provider);
        m->InterstitialCloseEvent.Subscribe([this] { outcomes.push_back("close"); });
        m->InterstitialFailEvent.Subscribe([this] { outcomes.push_back("fail"); });
        m->InterstitialDisplayEvent.Subscribe([this](std::string p) { displays.push_back(p); });
        return *m;
    }
    // One show through to its outcome; "med" or "cp" for the ad that showed,
    // "none" when neither did.
    std::string Show(InterstitialMechanism& m, const std::string& placement = "level_end") {
        // The counts are taken before the show, so the differences afterwards belong to this show
        // alone.
        const size_t medBefore = provider.calls.size();
        const int cpBefore = CpShows();
        const size_t outcomesBefore = outcomes.size();
        m.ShowInterstitial(placement);
        EXPECT_EQ(outcomes.size(), outcomesBefore) << "outcome inside the show call";
        // Any new entry in the provider's calls is taken as a mediation show, so a show that goes
        // to cross-promotion has to leave the provider alone during the call.
        const bool med = provider.calls.size() > medBefore;
        // The fake mediation ad does not end by itself, so its end is raised here. A
        // cross-promotion ad has already raised its events from its own thread, and the steps
        // below let the mechanism handle them.
        if (med) provider.end.Raise();
        w.Step(2);
        EXPECT_EQ(outcomes.size(), outcomesBefore + 1) << "exactly one outcome per show";
        if (med) return "med";
        // This tells which ad was asked to show, not how it went: a cross-promotion ad that fails
        // also gives "cp".
        return CpShows() > cpBefore ? "cp" : "none";
    }
    bool bannerUp = false;
    Strings banner, outcomes, displays;
};

TEST_F(InterstitialTest, TheIntervalPicksCrossPromotionEveryNthShowAndAsAFallback) {
    // With interval 3, shows 3 and 6 go to cross-promotion; with 1, every show does. Zero gives
    // cross-promotion no turns of its own but keeps it as the fallback when mediation has nothing,
    // while a negative interval rules out the fallback too, so the show fails.
    struct Case {
        std::string interval;
        bool mediationReady;
        Strings expected;
    } cases[] = {
        {"3", true, {"med", "med", "cp", "med", "med", "cp"}},
        {"1", true, {"cp", "cp", "cp"}},
        {"0", true, {"med", "med", "med"}},
        {"0", false, {"cp", "cp"}},        // the fallback
        {"abc", true, {"med", "med"}},     // unparsable: 0
        {"-2", false, {"none", "none"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval + (c.mediationReady ? " ready" : " not ready"));
        params = {{"TelkInterstitialInterval", c.interval}};
        provider.interstitialReady = c.mediationReady;
        // A new mechanism for each case starts its count of shows from the beginning; a count
        // carried over would shift the turns.
        auto& m = Make();
        Strings got;
        for (size_t i = 0; i < c.expected.size(); ++i) got.push_back(Show(m));
        EXPECT_EQ(got, c.expected);
        // The first result is enough to pick the expected outcome, because a case has either an ad
        // for all its shows or for none.
        for (const auto& o : outcomes) EXPECT_EQ(o, got[0] == "none" ? "fail" : "close");
        outcomes.clear();
        // The cases share one provider, so the old mechanism goes before the next one is attached
        // to it.
        w.world.GetWorld().DestroyImmediate(m.GetObject());
    }
}

TEST_F(InterstitialTest, CrossPromotionCountsAsReadyOnlyOnceAllowedAndTheCheckLoadsOne) {
    provider.interstitialReady = false;
    params = {{"TelkInterstitialInterval", "0"}};
    auto& fresh = Make();
    // Without CpInterstitialPossibleFirst, a cross-promotion ad that could serve as the fallback
    // is not reported as ready, and the check does not even ask the source for one.
    EXPECT_FALSE(fresh.IsInterstitialReady("p"));
    EXPECT_TRUE(ads.empty());
    w.world.GetWorld().DestroyImmediate(fresh.GetObject());

    params["CpInterstitialPossibleFirst"] = "TRUE";
    auto& m = Make();
    EXPECT_TRUE(m.IsInterstitialReady("p"));  // loaded by the check
    EXPECT_EQ(ads.size(), 1u);
    // Uses the ad that the check above loaded. Once it has ended it is destroyed, and no
    // replacement is fetched straight away.
    EXPECT_EQ(Show(m), "cp");
    EXPECT_EQ(ads[0]->destroys, 1);
    EXPECT_FALSE(m.HoldsCpInterstitial());  // the next one waits for the next check or show
    cpAvailable = false;
    EXPECT_FALSE(m.IsInterstitialReady("p"));
    EXPECT_EQ(Show(m), "none");
    // A held ad does not count as ready once cross-promotion is switched
    // off: its show would only fail.
    cpAvailable = true;
    // This check loads an ad that the mechanism then holds while the setting changes below.
    EXPECT_TRUE(m.IsInterstitialReady("p"));
    params["TelkInterstitialInterval"] = "-1";
    // A changed parameter has no effect until the configuration is read again.
    m.GetConfiguration();
    EXPECT_FALSE(m.IsInterstitialReady("p"));
    EXPECT_EQ(Show(m), "none");
}

TEST_F(InterstitialTest, ABannerUpWhenACrossPromotionInterstitialShowsComesBackAfterIt) {
    params = {{"TelkInterstitialInterval", "0"}, {"CpInterstitialPossibleFirst", "TRUE"}};
    provider.interstitialReady = false;
    bannerUp = true;
    auto& m = Make();
    EXPECT_EQ(Show(m, "shop"), "cp");
    EXPECT_EQ(banner, (Strings{"hide", "show"}));
    EXPECT_EQ(displays, Strings{"shop"});
    // The close has already brought the banner back, so there is nothing left to restore and a
    // second call reports false.
    EXPECT_FALSE(m.ShowBannerAgain());
    // A mediation close brings it back too, once.
    banner.clear();
    // With no banner reported as up, neither banner callback runs around the mediation show.
    bannerUp = false;
    provider.interstitialReady = true;
    EXPECT_EQ(Show(m), "med");
    EXPECT_TRUE(banner.empty());
}

// The ad raises showFailed and then hidden within one Show, so both reports are waiting when the
// world steps. The first settles the outcome as a failure and the second must not add a close. As
// shown is never raised, no display is reported.
TEST_F(InterstitialTest, AnAdThatFailsAndHidesEndsItsShowOnce) {
    params = {{"TelkInterstitialInterval", "0"}, {"CpInterstitialPossibleFirst", "TRUE"}};
    provider.interstitialReady = false;
    auto& m = Make(FakeCpAd::End::FailedAndHidden);
    EXPECT_EQ(Show(m), "cp");
    EXPECT_EQ(outcomes, Strings{"fail"});
    EXPECT_TRUE(displays.empty());
}

TEST_F(InterstitialTest, EveryShowOfAMixedRunEndsInExactlyOneOutcomeAfterTheCall) {
    // The fixed seed gives the same sequence on each run, so a failure can be repeated. Adding or
    // removing a pick changes all the choices after it.
    std::mt19937 random(11);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const FakeCpAd::End ends[] = {FakeCpAd::End::Hidden, FakeCpAd::End::Failed,
                                  FakeCpAd::End::FailedAndHidden};
    int shows = 0, inside = 0, wrong = 0;
    for (int run = 0; run < 40; ++run) {
        // Gives intervals from -1 to 3, which covers cross-promotion switched off, fallback only,
        // every show, and every second or third show.
        params = {{"TelkInterstitialInterval", std::to_string(pick(5) - 1)}};
        if (pick(2)) params["CpInterstitialPossibleFirst"] = "TRUE";
        auto& m = Make(ends[pick(3)]);
        for (int i = 0; i < 25; ++i, ++shows) {
            provider.interstitialReady = pick(3) != 0;
            cpAvailable = pick(3) != 0;
            const size_t before = outcomes.size(), calls = provider.calls.size();
            m.ShowInterstitial("p");
            if (outcomes.size() != before) ++inside;
            // Only a show that reached mediation needs an ending from the test: three in four
            // close and the rest fail. A cross-promotion ad ends as chosen for the whole run.
            if (provider.calls.size() > calls) (pick(4) ? provider.end : provider.fail).Raise();
            w.Step(2);
            if (outcomes.size() != before + 1) ++wrong;
            // Leaves one entry for this show whatever arrived, cutting extras and padding a
            // missing one with an empty string.
            outcomes.resize(before + 1);
        }
        w.world.GetWorld().DestroyImmediate(m.GetObject());
    }
    EXPECT_EQ(shows, 1000);
    EXPECT_EQ(inside, 0);
    EXPECT_EQ(wrong, 0);
}

// ---- banner

class BannerTest : public MechanismTest {
protected:
    // Builds a banner mechanism whose cross-promotion ads stay up until it removes them. Passing
    // false leaves the provider out, so a test can deliver it later.
    BannerMechanism& Make(bool withProvider = true) {
        auto* b = w.world.GetWorld().CreateObject("BannerMechanism").AddComponent<BannerMechanism>();
        b->SetRemoteReader([this](const std::string& k) { return params.count(k) ? params[k] : ""; });
        b->SetCrossPromoSource(Source(FakeCpAd::End::Never));
        b->SetStartedCheck([this] { return started; });
        if (withProvider) b->SetAdsProvider(&provider);
        return *b;
    }
    // What is on screen: "cp", "med", "none" or "both".
    std::string Visible() const {
        bool cp = false;
        // Looks through all the ads handed out so far, not just the newest, so an old banner left
        // on screen is noticed too.
        for (const auto& a : ads) cp = cp || a->visible;
        if (cp && provider.bannerVisible) return "both";
        return cp ? "cp" : provider.bannerVisible ? "med" : "none";
    }
    bool started = true;
};

// A banner cycle starts with cross-promotion, unlike interstitials, where the Nth show is the one.
// Counting turns from 0 with interval 3, turns 0, 3 and 6 are cross-promotion.
TEST_F(BannerTest, CrossPromotionBannersTakeEveryNthTurnOfTheRefresh) {
    params = {{"TelkBannerInterval", "3"}, {"BannerRefreshTime", "20"}};
    auto& b = Make();
    b.ShowBanner();
    Strings seen{Visible()};
    for (int i = 0; i < 6; ++i) {
        // Slightly more than the 20 s period, so each pass sees exactly one refresh. The surplus
        // adds up to just 0.6 s over six passes, too little to cause another.
        w.StepSeconds(20.1);
        seen.push_back(Visible());
    }
    EXPECT_EQ(seen, (Strings{"cp", "med", "med", "cp", "med", "med", "cp"}));
    // The first show and the six refreshes each count as a turn.
    EXPECT_EQ(b.Count(), 7);
    // A cross-promotion banner is dropped once its time on screen passed the
    // refresh period, and a new one takes the next turn.
    EXPECT_EQ(ads.size(), 3u);
    EXPECT_EQ(ads[0]->destroys, 1);
    EXPECT_TRUE(BannerMechanism::BannerOnScreen());
}

// With interval 2, turns 0, 2 and 4 belong to cross-promotion. The source is empty for turns 0 to
// 2, so mediation fills in; turn 3 is mediation's own, and turn 4 is the first cross-promotion
// turn after supply returns. The four mediation turns each call the provider, even with its banner
// already up.
TEST_F(BannerTest, WithNoCrossPromotionBannerTheMediationBannerTakesItsTurn) {
    params = {{"TelkBannerInterval", "2"}, {"BannerRefreshTime", "20"}};
    cpAvailable = false;
    auto& b = Make();
    b.ShowBanner();
    Strings seen{Visible()};
    for (int i = 0; i < 2; ++i) {
        w.StepSeconds(20.1);
        seen.push_back(Visible());
    }
    cpAvailable = true;
    for (int i = 0; i < 2; ++i) {
        w.StepSeconds(20.1);
        seen.push_back(Visible());
    }
    // Never an empty strip; a cross-promotion banner comes back on the first
    // of its turns once one is available.
    EXPECT_EQ(seen, (Strings{"med", "med", "med", "med", "cp"}));
    EXPECT_EQ(std::count(provider.calls.begin(), provider.calls.end(), "banner"), 4);
}

TEST_F(BannerTest, RefreshFollowsItsSettings) {
    // The window is 59.9 s. With a 20 s period the banner is asked for at 0, 20 and 40 s, which
    // makes 3. With 2.52 s, 23 whole periods fit, and with the first show that makes 24. A refresh
    // time of "0" falls back to 20 s quietly, while unreadable text does so with a warning.
    struct Case {
        std::string interval, refresh;
        float period;
        int showsIn60s;  // mediation banner shows
        bool warned;
    } cases[] = {
        {"", "", 20, 1, false},        // no interval: mediation only, never refreshed
        {"-1", "", 20, 3, false},      // mediation only, reloaded every period
        {"-1", "0", 20, 3, false},
        {"-1", "abc", 20, 3, true},
        {"-1", "2.52", 2.52f, 24, false},
        {"x", "", 20, 1, true},        // an unreadable interval is 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.interval + "/" + c.refresh);
        params = {{"TelkBannerInterval", c.interval}, {"BannerRefreshTime", c.refresh}};
        provider.calls.clear();
        // Capturing starts before the mechanism exists, so warnings given while it reads its
        // settings are counted as well.
        engine::LogCapture log;
        auto& b = Make();
        b.ShowBanner();
        w.StepSeconds(59.9);
        EXPECT_FLOAT_EQ(b.RefreshTime(), c.period);
        EXPECT_EQ(std::count(provider.calls.begin(), provider.calls.end(), "banner"), c.showsIn60s);
        EXPECT_EQ(log.Count(engine::LogType::Warning) > 0, c.warned);
        EXPECT_EQ(Visible(), "med");
        w.world.GetWorld().DestroyImmediate(b.GetObject());
        provider.bannerVisible = false;
    }
}

TEST_F(BannerTest, FullScreenAdsHideTheBannerWhichReturnsUnlessTheUserHidIt) {
    auto& b = Make();
    b.ShowBanner();
    ASSERT_EQ(Visible(), "med");
    // Each of the five ways a full-screen ad can end must bring the banner back. Every pass ends
    // with the banner up, which is the state the next pass starts from.
    for (auto* end : {&MOXTA::InterstitialCloseEvent(), &MOXTA::InterstitialFailEvent(),
                      &MOXTA::VideoSuccessEvent(), &MOXTA::VideoCancelEvent(), &MOXTA::VideoFailEvent()}) {
        b.FullscreenAdShowed();
        EXPECT_EQ(Visible(), "none");
        b.ShowBanner();  // asked for under the ad: not shown
        EXPECT_EQ(Visible(), "none");
        end->Raise();
        EXPECT_EQ(Visible(), "med");
    }
    // The argument marks this as the user's own wish, which outlasts the end of a full-screen ad.
    b.HideBanner(true);
    b.FullscreenAdShowed();
    MOXTA::InterstitialCloseEvent().Raise();
    EXPECT_EQ(Visible(), "none");
    EXPECT_FALSE(b.BannerShouldBeShowed());
}

TEST_F(BannerTest, AShowBeforeTheProviderWaitsForItAndThenBehavesLikeAnyBanner) {
    auto& ignored = Make(false);
    started = false;
    ignored.ShowBanner();  // before the ad start: ignored entirely
    EXPECT_FALSE(ignored.BannerQueued());
    w.world.GetWorld().DestroyImmediate(ignored.GetObject());

    started = true;
    auto& b = Make(false);
    b.ShowBanner();
    // Asking twice while waiting still leads to a single provider call, as the count below checks.
    b.ShowBanner();
    EXPECT_TRUE(b.BannerQueued());
    w.StepSeconds(3.3);
    const double arrived = w.Now();
    b.SetAdsProvider(&provider);
    // The wait allows 2 s although the limit is 1 s, so a banner that comes a little late fails
    // with its measured delay.
    ASSERT_TRUE(w.StepUntil([&] { return Visible() == "med"; }, 2));
    EXPECT_LE(w.Now() - arrived, 1.0);
    EXPECT_EQ(std::count(provider.calls.begin(), provider.calls.end(), "banner"), 1);
    // The late banner is known to be up, so a full-screen ad still hides it.
    b.FullscreenAdShowed();
    EXPECT_EQ(Visible(), "none");
}

TEST_F(BannerTest, AMediationBannerNeverShowsOverACrossPromotionOne) {
    params = {{"TelkBannerInterval", "1"}};
    auto& b = Make();
    int shown = 0;
    b.BannerShowedEvent().Subscribe([&] { ++shown; });
    b.ShowBanner();
    EXPECT_EQ(Visible(), "cp");
    EXPECT_EQ(shown, 0);  // reported from the web view's thread, handled on the main thread
    w.Step();
    EXPECT_EQ(shown, 1);
    // The provider raises its shown event inside this call, and the mechanism answers by hiding
    // the mediation banner before the call returns. Otherwise Visible would give "both".
    provider.ShowBanner();  // the mediation SDK showing its banner anyway
    EXPECT_EQ(Visible(), "cp");
    w.StepSeconds(20.1);  // the next turn is cross-promotion again, with a new ad
    EXPECT_EQ(Visible(), "cp");
    w.Step();
    // Two cross-promotion banners make two reports; the mediation banner that was pushed back in
    // between is not reported as shown.
    EXPECT_EQ(shown, 2);
}

}  // namespace

// ---- through the facade, on the stand-in mediation SDK

namespace facadetest {
namespace {

TEST_F(FacadeTest, AnInterstitialThroughTheFacadeTakesTheBannerDownAndBringsItBack) {
    StartCore();
    StartFacade();
    GrantAll();
    auto& med = sim::Mediation::Instance();
    ASSERT_TRUE(w->StepUntil([] { return MOXTA::IsInterstitialReady("level_end"); }, 10));
    MOXTA::ShowBanner();
    w->Step();
    ASSERT_TRUE(med.Overlay().bannerVisible);
    ASSERT_NE(MOXTA::Instance()->Banner(), nullptr);
    EXPECT_EQ(w->world.GetWorld().Find("MOXTA/InterstitialMechanism") != nullptr, true);

    Strings outcomes;
    MOXTA::InterstitialCloseEvent().Subscribe([&] { outcomes.push_back("close"); });
    MOXTA::InterstitialFailEvent().Subscribe([&] { outcomes.push_back("fail"); });
    int displays = 0;
    MOXTA::InterstitialDisplayEvent().Subscribe([&] { ++displays; });
    MOXTA::ShowInterstitial("level_end");
    // Checked before the world steps, so the banner must have been hidden within the
    // ShowInterstitial call itself.
    EXPECT_FALSE(med.Overlay().bannerVisible);  // down before the ad comes up
    bool bannerUnderAd = false;
    // The condition also samples the overlay each time it is evaluated, so a banner that appears
    // under the ad only briefly is remembered in bannerUnderAd.
    ASSERT_TRUE(w->StepUntil([&] {
        auto o = med.Overlay();
        bannerUnderAd = bannerUnderAd || (o.fullscreen && o.bannerVisible);
        return !outcomes.empty();
    }, 15));
    // The extra steps give a second outcome or display the chance to arrive before the counts are
    // checked.
    w->Step(3);
    EXPECT_FALSE(bannerUnderAd);
    EXPECT_EQ(outcomes, Strings{"close"});
    EXPECT_EQ(displays, 1);
    EXPECT_TRUE(med.Overlay().bannerVisible);
    EXPECT_EQ(Analytics()->Named("ad{"), Strings{"ad{ad_type=interstitial,ad_location=level_end}"});

    // Hidden by the user, it stays down after the next one; with no ads
    // bought away, nothing shows at all.
    MOXTA::HideBanner();
    ASSERT_TRUE(w->StepUntil([] { return MOXTA::IsInterstitialReady("level_end"); }, 10));
    MOXTA::ShowInterstitial("level_end");
    ASSERT_TRUE(w->StepUntil([&] { return outcomes.size() == 2; }, 15));
    EXPECT_FALSE(med.Overlay().bannerVisible);
    MOXTA::DisableAds(false);
    MOXTA::ShowBanner();
    MOXTA::ShowInterstitial("level_end");
    w->StepSeconds(5);
    EXPECT_FALSE(med.Overlay().bannerVisible);
    // After DisableAds a show raises neither close nor fail, so the count stays at the two earlier
    // outcomes.
    EXPECT_EQ(outcomes.size(), 2u);
}

}  // namespace
}  // namespace facadetest

namespace facadetest {
namespace {

TEST_F(FacadeTest, BannersAlternateByTheRuleAndNeverShowTogetherOrUnderAFullScreenAd) {
    std::vector<std::shared_ptr<FakeCpAd>> banners;
    // Only the second source is given, and its ads serve as the banners; interstitials are left to
    // mediation.
    MOXTA::SetCrossPromoSources(nullptr, [&]() -> std::shared_ptr<ICrossPromoAd> {
        auto ad = std::make_shared<FakeCpAd>();
        ad->end = FakeCpAd::End::Never;
        banners.push_back(ad);
        return ad;
    });
    StartCore();
    // The settings are loaded before the facade starts, so the first banner already follows
    // interval 2 and the 5 s period.
    Remote()->Load({{"TelkBannerInterval", "2"}, {"BannerRefreshTime", "5"}});
    StartFacade();
    GrantAll();
    auto& med = sim::Mediation::Instance();
    ASSERT_TRUE(w->StepUntil([] { return MOXTA::IsInterstitialReady("level_end"); }, 10));
    auto visible = [&] {
        bool cp = false;
        for (const auto& b : banners) cp = cp || b->visible;
        const bool m = med.Overlay().bannerVisible;
        return cp && m ? "both" : cp ? "cp" : m ? "med" : "none";
    };
    MOXTA::ShowBanner();
    w->Step();
    Strings turns{visible()};
    for (int i = 0; i < 3; ++i) {
        w->StepSeconds(5.1);
        turns.push_back(visible());
    }
    EXPECT_EQ(turns, (Strings{"cp", "med", "cp", "med"}));

    // A full-screen ad on a mediation turn and on a cross-promotion turn.
    int closes = 0;
    MOXTA::InterstitialCloseEvent().Subscribe([&] { ++closes; });
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(w->StepUntil([] { return MOXTA::IsInterstitialReady("level_end"); }, 10));
        const std::string before = visible();
        MOXTA::ShowInterstitial("level_end");
        bool underAd = false;
        ASSERT_TRUE(w->StepUntil([&] {
            // The lambda visible returns a plain character pointer, so it is wrapped in a string
            // to compare the text and not the addresses.
            underAd = underAd || (med.Overlay().fullscreen && std::string(visible()) != "none");
            return closes == round + 1;
        }, 15));
        EXPECT_FALSE(underAd) << before;
        w->Step();
        // One step after the close a banner must be back, of whichever kind has the turn.
        EXPECT_NE(std::string(visible()), "none");
        if (round == 0) w->StepSeconds(5.1);  // on to the other kind of banner
    }
}

}  // namespace
}  // namespace facadetest
