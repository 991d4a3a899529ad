/*
 * Runs RewardedMechanism, which chooses between a mediation provider and a cross-promotion ad for
 * a rewarded show, against fakes on both sides. The fixture collects what the mechanism raises in
 * outcomes and displays, while the fakes count shows, ad requests and destroyed ads. A test sets
 * parameters with Configure, asks for a show and then steps the world, because failures and
 * cross-promotion outcomes arrive in a later frame and not inside ShowRewarded. Fresh replaces the
 * mechanism and resets the recorded state, but the provider object and its show count carry over.
 */
#include "sdk/ads/RewardedMechanism.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "AdsTestSupport.h"
#include "sdk/core/Services/Core.h"

namespace {

using Vantorp::HyperCasual::ICrossPromoRewardedAd;
using Vantorp::HyperCasual::IAdsProvider;
using Vantorp::HyperCasual::RewardedMechanism;

// A mediation provider whose rewarded ad is ready when `available` says so.
class FakeProvider : public IAdsProvider {
public:
    bool available = true;
    int shows = 0;
    // The hooks these tests do not exercise share e_ or s_, so raising either would reach the
    // subscribers of all the hooks mapped to it. The video hooks that matter have events of their
    // own.
    rt::Event<> e_;
    rt::Event<std::string> s_;
    rt::Event<> success, cancel, cached, click;
    rt::Event<std::string> display, fail;
#define EV(Name, Member) \
    rt::Event<>& Name() override { return Member; }
#define EVS(Name, Member) \
    rt::Event<std::string>& Name() override { return Member; }
    EV(AdFailEvent, e_) EV(EndOfAdEvent, e_) EV(InterstitialCachedSuccessfulEvent, e_)
    EV(InterstitialCachedFailEvent, e_) EVS(InterstitialDisplayEvent, s_)
    EV(InterstitialClickedEvent, e_) EV(GetInterstitialRequestEvent, e_)
    EV(VideoCachedSuccessfulEvent, cached) EV(VideoCachedFailEvent, e_)
    EVS(VideoDisplayEvent, display) EV(VideoSuccessEvent, success) EVS(VideoFailEvent, fail)
    EV(VideoCaneceledEvent, cancel) EV(VideoClickEvent, click) EV(GetVideoRequestEvent, e_)
    EV(BannerShowEvent, e_) EV(BannerHideEvent, e_) EV(BannerIsNotShownEvent, e_)
    EVS(ClickOnBannerEvent, s_)
#undef EV
#undef EVS
    void Initialize(bool) override {}
    void SetConsent(bool) override {}
    void StartCachingInterstitial() override {}
    bool IsInterstitialReady(const std::string&) override { return false; }
    void ShowAdWithLocation(const std::string&) override {}
    bool IsVideoAvailable(const std::string&) override { return available; }
    bool IsVideoShowed() override { return false; }
    // Display and success are raised inside the call, on the caller's thread and in that order, so
    // a mediation show in these tests ends in success before ShowVideo returns.
    void ShowVideo(const std::string& placement) override {
        ++shows;
        display.Raise(placement);
        success.Raise();
    }
    void ShowBanner() override {}
    void HideBanner() override {}
};

// A cross-promotion rewarded ad that reports its end from another thread,
// as a web view does.
class FakeCpAd : public ICrossPromoRewardedAd {
public:
    // alsoHidden matters only together with failShow; a show that works raises hidden anyway.
    bool grant = true, failShow = false, alsoHidden = false;
    // Points at a counter owned by the fixture; null means the destruction is not counted.
    int* destroyed = nullptr;
    rt::Event<> shown, hidden, showFailed, clicked;
    rt::Event<>& Shown() override { return shown; }
    rt::Event<>& Hidden() override { return hidden; }
    rt::Event<>& ShowFailed() override { return showFailed; }
    rt::Event<>& Clicked() override { return clicked; }
    bool GrantReward() const override { return grant; }
    // The events come from another thread, but the join means they have all been raised when Show
    // returns. It also keeps `this` valid for the lambda. A handler that waited for the calling
    // thread would deadlock here, since that thread is blocked in the join.
    void Show() override {
        std::thread([this] {
            if (failShow) {
                showFailed.Raise();
                if (alsoHidden) hidden.Raise();
            } else {
                shown.Raise();
                hidden.Raise();
            }
        }).join();
    }
    void Destroy() override {
        if (destroyed) ++*destroyed;
    }
};

class RewardedMechanismTest : public ::testing::Test {
protected:
    void SetUp() override { Fresh(); }
    // A new mechanism on the same provider, as on a fresh install.
    void Fresh() {
        // There is no mechanism yet when SetUp calls this. Later the old one goes before the
        // counters are zeroed, so an ad destroyed along with it is not counted against the new
        // one.
        if (m) w.world.GetWorld().DestroyImmediate(m->GetObject());
        provider.available = true;
        params.clear();
        cpAvailable = cpGrant = true;
        cpFail = false;
        cpRequests = cpDestroyed = 0;
        outcomes.clear();
        displays.clear();
        auto& o = w.world.GetWorld().CreateObject("RewardedMechanism");
        m = o.AddComponent<RewardedMechanism>();
        // The reader looks at the live map, so Configure only has to replace params and have them
        // read again. A key that is not set reads as an empty string.
        m->SetParameterReader([this](const std::string& k) {
            auto it = params.find(k);
            return it == params.end() ? std::string() : it->second;
        });
        // The request is counted before availability is checked, so cpRequests includes requests
        // that got nothing. The flags are copied into the ad when it is made; changing cpGrant or
        // cpFail later does not affect an ad already held.
        m->SetCrossPromoSource([this]() -> std::shared_ptr<ICrossPromoRewardedAd> {
            ++cpRequests;
            if (!cpAvailable) return nullptr;
            auto ad = std::make_shared<FakeCpAd>();
            ad->grant = cpGrant;
            ad->failShow = cpFail;
            ad->alsoHidden = cpFail;
            ad->destroyed = &cpDestroyed;
            lastAd = ad;
            return ad;
        });
        m->Initialize();
        m->SetAdsProvider(&provider);
        // The events belong to the mechanism, so each new one needs these subscriptions; otherwise
        // outcomes and displays would stay empty after Fresh.
        m->VideoSuccessEvent.Subscribe([this] { outcomes.push_back("success"); });
        m->VideoCanceledEvent.Subscribe([this] { outcomes.push_back("cancel"); });
        m->VideoFailEvent.Subscribe([this](std::string p) { outcomes.push_back("fail:" + p); });
        m->VideoDisplayEvent.Subscribe([this](std::string p) { displays.push_back(p); });
    }
    // Replaces the whole parameter set: a key named in an earlier call but not in this one now
    // reads as empty.
    void Configure(std::map<std::string, std::string> values) {
        params = std::move(values);
        m->GetConfiguration();
    }
    // One show through to its outcome; "M" or "CP" by who showed it.
    std::string Show(const std::string& placement = "p") {
        // The answer comes from the provider's own count, not from the mechanism, so "CP" means
        // that the provider was not asked. Exactly one new outcome is required, which catches both
        // a lost and a doubled one.
        int before = provider.shows;
        size_t outcomesBefore = outcomes.size();
        m->ShowRewarded(placement);
        w.Step(2);
        EXPECT_EQ(outcomes.size(), outcomesBefore + 1);
        return provider.shows > before ? "M" : "CP";
    }

    adstest::AdsWorld w;
    FakeProvider provider;
    RewardedMechanism* m = nullptr;
    std::map<std::string, std::string> params;
    bool cpAvailable = true, cpGrant = true, cpFail = false;
    int cpRequests = 0, cpDestroyed = 0;
    std::shared_ptr<FakeCpAd> lastAd;
    std::vector<std::string> outcomes, displays;
};

// With a positive interval N every Nth show is cross-promotion: for 3, shows 1 and 2 go to
// mediation, show 3 does not, and the count starts again. With 0 cross-promotion only fills in
// when mediation has nothing, and with -1 or no value mediation shows.
TEST_F(RewardedMechanismTest, IntervalDecidesWhoShows) {
    struct Case {
        const char* interval;
        bool mediation;
        const char* sequence;
    } cases[] = {
        {"3", true, "M M CP M M CP"},  {"2", true, "M CP M CP M CP"}, {"1", true, "CP CP CP CP"},
        {"0", true, "M M M M"},        {"", true, "M M M"},           {"0", false, "CP CP CP"},
        {"-1", true, "M M M"},
    };
    for (const auto& c : cases) {
        Fresh();
        provider.available = c.mediation;
        Configure({{"TelkRewardedInterval", c.interval}, {"CpRewardedPossibleFirst", "TRUE"}});
        const std::string expected = c.sequence;
        // One more than the number of spaces: "M M CP M M CP" has 5 spaces, so 6 shows are run.
        const auto shows = std::count(expected.begin(), expected.end(), ' ') + 1;
        std::string got;
        for (int i = 0; i < shows; ++i) got += (i ? " " : "") + Show();
        EXPECT_EQ(got, expected) << "interval '" << c.interval << "'";
    }
}

TEST_F(RewardedMechanismTest, NothingToShowFailsAtTheEndOfTheFrame) {
    for (const char* interval : {"-1", "0", "3"}) {
        Fresh();
        provider.available = false;
        // A cross-promotion ad can be had only in the -1 case, which proves that -1 refuses it
        // even then. For 0 and 3 the source itself has nothing.
        cpAvailable = std::string(interval) != "-1" ? false : true;
        Configure({{"TelkRewardedInterval", interval}});
        m->ShowRewarded("shop");
        EXPECT_TRUE(outcomes.empty()) << interval;  // never inside the call
        w.Step();
        EXPECT_EQ(outcomes, std::vector<std::string>{"fail:shop"}) << interval;
    }
    EXPECT_FALSE(m->HoldsCpRewarded());
}

TEST_F(RewardedMechanismTest, CrossPromotionOutcomesComeFromTheAdAndTheNextIsHeldAtOnce) {
    provider.available = false;
    Configure({{"TelkRewardedInterval", "0"}});
    struct Case {
        bool grant, fail;
        const char* outcome;
    } cases[] = {{true, false, "success"}, {false, false, "cancel"}, {true, true, "fail:p"}};
    for (const auto& c : cases) {
        cpGrant = c.grant;
        cpFail = c.fail;
        outcomes.clear();
        // Drops an ad still held from the case before, as it carries that case's grant and fail
        // flags. The next show then has to request one with the new flags.
        m->DestroyCpRewarded();
        m->ShowRewarded("p");
        EXPECT_TRUE(outcomes.empty());
        w.Step(3);
        // A failed ad that also reports a close still ends its show once.
        EXPECT_EQ(outcomes, std::vector<std::string>{c.outcome}) << c.outcome;
        EXPECT_TRUE(m->HoldsCpRewarded());
    }
    // Three shows but two displays: the failing ad never raises shown.
    EXPECT_EQ(displays, (std::vector<std::string>{"p", "p"}));
    EXPECT_GE(cpDestroyed, 3);
}

// The second argument says whether the question may request an ad. An ad already held counts with
// either value, which is why the last check before Fresh passes with false.
TEST_F(RewardedMechanismTest, ReadinessCountsCrossPromotionOnlyAfterAMediationShow) {
    provider.available = false;
    Configure({{"TelkRewardedInterval", "0"}});
    EXPECT_FALSE(m->IsRewardedReady("p", true));  // fresh install: not yet
    EXPECT_EQ(cpRequests, 0);
    provider.available = true;
    EXPECT_EQ(Show(), "M");
    provider.available = false;
    EXPECT_FALSE(m->IsRewardedReady("p", false));  // never loads
    EXPECT_EQ(cpRequests, 0);
    EXPECT_TRUE(m->IsRewardedReady("p", true));
    EXPECT_EQ(cpRequests, 1);
    EXPECT_TRUE(m->IsRewardedReady("p", false));  // now one is held

    Fresh();
    provider.available = false;
    // "TRUE" here lifts the need for an earlier mediation show, so a new install is ready at once.
    Configure({{"TelkRewardedInterval", "0"}, {"CpRewardedPossibleFirst", "TRUE"}});
    EXPECT_TRUE(m->IsRewardedReady("p", true));
}

TEST_F(RewardedMechanismTest, IntervalParsing) {
    Configure({{"TelkRewardedInterval", " 3 "}, {"CpRewardedPossibleFirst", "TRUE"}});
    EXPECT_EQ(m->CpRewardedInterval(), 3);
    EXPECT_TRUE(m->HoldsCpRewarded());  // N > 0 holds one at once
    Configure({{"TelkRewardedInterval", ""}});
    EXPECT_EQ(m->CpRewardedInterval(), 3);  // empty keeps it
    // The whole text must be a number that fits: "3x" and "2.5" are not read up to their first bad
    // character, and 99999999999 is too large for a 32-bit int. Setting 3 first shows that the 0
    // comes from the bad value and is not left over.
    for (const char* bad : {"abc", "2.5", "99999999999", "3x"}) {
        Configure({{"TelkRewardedInterval", "3"}});
        Configure({{"TelkRewardedInterval", bad}});
        EXPECT_EQ(m->CpRewardedInterval(), 0) << bad;
    }
    Configure({{"CpRewardedPossibleFirst", "true"}});
    // The old mechanism has already been given "TRUE" above, so only a new one can show what
    // "true" does by itself.
    Fresh();
    Configure({{"CpRewardedPossibleFirst", "true"}});
    EXPECT_FALSE(m->FirstNonCPFired());  // exactly "TRUE"
}

TEST_F(RewardedMechanismTest, WithoutCrossPromotionServiceOnlyMediationShows) {
    // Interval 1 would otherwise give every show to cross-promotion; with no source the mechanism
    // falls back to mediation, and fails once that is unavailable too.
    m->SetCrossPromoSource(nullptr);
    Configure({{"TelkRewardedInterval", "1"}, {"CpRewardedPossibleFirst", "TRUE"}});
    EXPECT_EQ(Show(), "M");
    provider.available = false;
    EXPECT_FALSE(m->IsRewardedReady("p", true));
    m->ShowRewarded("p");
    w.Step();
    EXPECT_EQ(outcomes.back(), "fail:p");
}

TEST_F(RewardedMechanismTest, OnlyTheFirstProviderIsTakenAndTheHeldAdDiesWithTheCore) {
    FakeProvider other;
    m->SetAdsProvider(&other);
    EXPECT_EQ(m->AdsProvider(), &provider);
    Configure({{"TelkRewardedInterval", "2"}, {"CpRewardedPossibleFirst", "TRUE"}});
    ASSERT_TRUE(m->HoldsCpRewarded());
    // Raising the event by hand plays the core's shutdown. The one ad destroyed is the one held
    // since Configure, as an interval above 0 requests an ad straight away.
    Core::WillDeinitialize().Raise();
    EXPECT_FALSE(m->HoldsCpRewarded());
    EXPECT_EQ(cpDestroyed, 1);
}

}  // namespace
