#include <gtest/gtest.h>

#include <fstream>

#include "FacadeTestSupport.h"
#include "runtime/format/Culture.h"
#include "sdk/ads/AppsFlyerProvider.h"
#include "sdk/ads/RewardedMechanism.h"

namespace facadetest {
namespace {

using Vantorp::HyperCasual::MOXTA;

// Looked up anew at each call, because Relaunch() destroys the facade and a pointer kept across it
// would dangle.
MOXTA* Facade() { return MOXTA::Instance(); }

TEST_F(FacadeTest, TheChainWaitsForAnAnalyticsAnswerThenStartsAttributionAndAds) {
    StartCore();
    StartFacade();
    auto* f = Facade();
    ASSERT_NE(f, nullptr);
    ASSERT_NE(w->world.GetWorld().Find("MOXTA"), nullptr);
    for (const char* child : {"MOXTA/RewardedMechanism", "MOXTA/WhitelistMechanism",
                              "MOXTA/DeviceRegionMechanism"})
        EXPECT_NE(w->world.GetWorld().Find(child), nullptr) << child;
    // However long the player leaves the question open, no attribution provider may appear and no
    // start may be announced.
    w->StepSeconds(3);
    EXPECT_EQ(f->AppsFlyer(), nullptr);
    EXPECT_TRUE(starts.empty());
    EXPECT_EQ(MOXTA::SummaryField(), "ads=waiting:consent");

    // A denial starts the chain just as a grant does; the two passes differ only in the consent
    // value handed to the attribution provider.
    for (auto answer : {ConsentStatus::Denied, ConsentStatus::Granted}) {
        SCOPED_TRACE(int(answer));
        Consent()->Answer(ConsentType::Analytics, answer);
        w->Step();
        ASSERT_NE(f->AppsFlyer(), nullptr);
        EXPECT_EQ(f->AppsFlyer()->AnalyticsConsent(), answer == ConsentStatus::Granted);
        w->StepSeconds(1);
        EXPECT_EQ(starts.size(), 1u);
        ASSERT_NE(f->AdsProvider(), nullptr);
        EXPECT_EQ(f->Rewarded()->AdsProvider(), f->AdsProvider());
        EXPECT_NE(w->world.GetWorld().Find("MOXTA/AppLovinProvider"), nullptr);
        EXPECT_EQ(MOXTA::SummaryField(), "ads=initialized");
        EXPECT_TRUE(MOXTA::InitializationComplete());
        // Privacy-policy consent was not given: the SDK hears so.
        EXPECT_FALSE(sim::Mediation::Instance().ConsentGiven());
        // The second pass needs a facade that has had no answer yet, so only the first pass
        // relaunches, and f is read again.
        if (answer == ConsentStatus::Denied) {
            Relaunch();
            StartCore();
            StartFacade();
            f = Facade();
        }
    }
    EXPECT_EQ(sim::Attribution::Instance().Calls().Last("InitSdk"),
              (std::vector<std::string>{"<set>", "com.example.game"}));
}

TEST_F(FacadeTest, WithoutConsentServiceNothingStarts) {
    // The second argument keeps the consent service out of the core. With nobody to ask, the
    // facade ends as failed and not as waiting for consent.
    StartCore(DefaultLocal(), false);
    StartFacade();
    w->StepSeconds(12);
    EXPECT_EQ(Facade()->AppsFlyer(), nullptr);
    EXPECT_TRUE(starts.empty());
    EXPECT_EQ(MOXTA::SummaryField(), "ads=failed");
}

TEST_F(FacadeTest, FirstLaunchWaitsTheDeeplinkDelayThenForConversionData) {
    // A first launch starts at the later of the deeplink wait and the conversion data: a wait of 6
    // s with data at 1 s gives 6, and with data at 8 s gives 8. A later launch skips the deeplink
    // wait and follows the data alone, giving 1 and 8. Without data both start at the 10 s
    // time-out. An unparsable wait counts as the default of 6 s.
    struct Case {
        const char* name;
        Local extra;
        sim::ConversionScript::Kind conversion;
        double conversionDelay;
        double firstStart, laterStart;  // seconds after the consent answer
    } cases[] = {
        {"default wait, data at 1 s", {}, sim::ConversionScript::Kind::Organic, 1, 6, 1},
        {"2.5 s, old key", {{"deepling_wait_time", "2.5"}}, sim::ConversionScript::Kind::Organic, 1, 2.5, 1},
        {"new key first", {{"deeplink_wait_time", "3"}, {"deepling_wait_time", "2.5"}},
         sim::ConversionScript::Kind::Organic, 1, 3, 1},
        {"unparsable", {{"deeplink_wait_time", "abc"}}, sim::ConversionScript::Kind::Organic, 1, 6, 1},
        {"data after the wait", {}, sim::ConversionScript::Kind::Organic, 8, 8, 8},
        {"no data: the time-out", {}, sim::ConversionScript::Kind::Never, 0, 10, 10},
    };
    // The conversion script is set before Relaunch(), which hands the vendor settings to the new
    // world.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vendors.attribution.conversion.kind = c.conversion;
        vendors.attribution.conversion.delay = c.conversionDelay;
        // Cleared once per case and not per launch: the first pass then finds no trace of an
        // earlier session, while the second finds what the first one stored.
        engine::Prefs::DeleteAll();
        for (bool first : {true, false}) {
            Relaunch();
            Local local = DefaultLocal();
            local["wait_for_deeplink"] = "TRUE";
            for (const auto& [k, v] : c.extra) local[k] = v;
            StartCore(local);
            StartFacade();
            EXPECT_EQ(Facade()->IsFirstSession(), first);
            double answered = w->Now();
            GrantAll();
            // Longer than the 10 s time-out, so the count below would also catch a second start.
            w->StepSeconds(12);
            ASSERT_EQ(starts.size(), 1u) << (first ? "first" : "later");
            EXPECT_NEAR(starts[0] - answered, first ? c.firstStart : c.laterStart, 0.16)
                << (first ? "first" : "later");
        }
    }
}

TEST_F(FacadeTest, WaitTimeReadsTheSameInEveryLanguage) {
    auto german = rt::Culture::Find("de-DE");
    ASSERT_NE(german, nullptr);
    // German writes the decimal point as a comma and groups digits with a point, so a parse that
    // followed the culture could read 2.5 as 25. The start would then fall outside the 8 s stepped
    // below.
    rt::ScopedCulture culture(german);
    // Shorter than the 2.5 s wait, so that the wait and not the data decides the start.
    vendors.attribution.conversion.delay = 0.5;
    Relaunch();
    Local local = DefaultLocal();
    local["wait_for_deeplink"] = "TRUE";
    local["deeplink_wait_time"] = "2.5";
    StartCore(local);
    StartFacade();
    double answered = w->Now();
    GrantAll();
    w->StepSeconds(8);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_NEAR(starts[0] - answered, 2.5, 0.16);
}

TEST_F(FacadeTest, TheAdStartHappensOnceWhateverRunsTheChain) {
    // Later than the 10 s time-out, which therefore starts the ads first. The data at 12 s then
    // runs the chain again, and the 14 s stepped below cover both.
    vendors.attribution.conversion.delay = 12;  // late data: a second conversion event
    Relaunch();
    Local local = DefaultLocal();
    local["wait_for_deeplink"] = "TRUE";
    local["deeplink_wait_time"] = "0";
    StartCore(local);
    StartFacade();
    GrantAll();
    // Repeated answers and a repeated core success event are further ways into the chain; none of
    // them may add a start, an SDK initialization or a provider.
    for (int i = 0; i < 3; ++i) Consent()->Answer(ConsentType::Analytics, ConsentStatus::Granted);
    Core::InitializationSucceeded().Raise();
    w->StepSeconds(14);
    EXPECT_EQ(starts.size(), 1u);
    EXPECT_EQ(sim::Mediation::Instance().Calls().Count("InitializeSdk"), 1u);
    EXPECT_EQ(w->world.GetWorld().FindObjectsOfType<Vantorp::HyperCasual::AppsFlyerProvider>().size(), 1u);
}

TEST_F(FacadeTest, RemoteConfigurationWaitEndsWithLoadFailureOrTimeOut) {
    struct Case {
        const char* name;
        int action;  // 0 load at 2 s, 1 fail at 2 s, 2 nothing
        double start;
    } cases[] = {{"loaded", 0, 2}, {"failed", 1, 2}, {"never", 2, MOXTA::RemoteConfigWait}};
    // Start times count from the consent answer and so include the 2 s stepped before the action:
    // loading or failing at that point starts the ads at 2. With no action the facade's own limit
    // applies, which has to stay below the 14 s stepped in all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Relaunch();
        Local local = DefaultLocal();
        local["initialize_after_remote_config"] = "TRUE";
        StartCore(local);
        StartFacade();
        double answered = w->Now();
        GrantAll();
        w->StepSeconds(2);
        EXPECT_EQ(MOXTA::SummaryField(), "ads=waiting:remote_config");
        if (c.action == 0) Remote()->Load({{"TelkRewardedInterval", "2"}});
        if (c.action == 1) Remote()->failed.Raise();
        w->StepSeconds(12);
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_NEAR(starts[0] - answered, c.start, 0.16);
    }
}

TEST_F(FacadeTest, RewardedShowThroughTheFacadeEndsInOneOutcome) {
    StartCore();
    StartFacade();
    GrantAll();
    ASSERT_TRUE(w->StepUntil([] { return MOXTA::IsRewardedReady("shop"); }));
    // The mediation user id is the attribution device id, so attribution has to be up before the
    // ads are.
    EXPECT_EQ(sim::Mediation::Instance().UserId(), sim::Attribution::Instance().GetDeviceId());
    EXPECT_TRUE(sim::Mediation::Instance().ConsentGiven());
    int displays = 0;
    MOXTA::VideoDisplayEvent().Subscribe([&] { ++displays; });
    MOXTA::ShowRewarded("shop");
    // Showing only begins here. The outcome comes with later frames, while the showed flag is
    // already set when the call returns.
    EXPECT_TRUE(videoOutcomes.empty());
    EXPECT_TRUE(MOXTA::IsRewardedShowed());
    w->StepSeconds(4);
    EXPECT_EQ(videoOutcomes, std::vector<std::string>{"success"});
    EXPECT_EQ(displays, 1);

    // Ads switched off for good: rewarded ads still show.
    MOXTA::DisableAds(true);
    // The switch is written to the preferences at once, which is what lets the relaunched facade
    // below still report it.
    EXPECT_EQ(engine::Prefs::GetInt("MOXTA_NO_ADS", 0), 1);
    EXPECT_TRUE(Facade()->NoAds());
    ASSERT_TRUE(w->StepUntil([] { return MOXTA::IsRewardedReady("shop"); }));
    MOXTA::ShowRewarded("shop");
    w->StepSeconds(4);
    EXPECT_EQ(videoOutcomes, (std::vector<std::string>{"success", "success"}));
    Relaunch();
    StartCore();
    StartFacade();
    EXPECT_TRUE(Facade()->NoAds());
}

TEST_F(FacadeTest, AfterDestructionEveryCallIsInert) {
    StartCore();
    StartFacade();
    GrantAll();
    ASSERT_TRUE(w->StepUntil([] { return MOXTA::IsRewardedReady("p"); }));
    // The lookup is dereferenced unchecked; the ready rewarded ad above shows that the object
    // exists.
    w->world.GetWorld().Destroy(*w->world.GetWorld().Find("MOXTA"));
    w->Step();
    EXPECT_EQ(MOXTA::Instance(), nullptr);
    // Destruction is final for this launch: starting again creates no new object. The static state
    // is reset only by Relaunch() or TearDown().
    MOXTA::StartMOXTA();
    EXPECT_EQ(w->world.GetWorld().Find("MOXTA"), nullptr);
    EXPECT_FALSE(MOXTA::IsRewardedReady("p"));
    EXPECT_FALSE(MOXTA::IsRewardedShowed());
    EXPECT_EQ(MOXTA::GetLocalParameter("appId"), "");
    // With no instance left these calls must return quietly and must not report a cancel or a
    // failure either.
    MOXTA::ShowRewarded("p");
    MOXTA::ShowInterstitial("p");
    MOXTA::ShowBanner();
    w->StepSeconds(3);
    EXPECT_TRUE(videoOutcomes.empty());
    EXPECT_EQ(MOXTA::SummaryField(), "ads=failed");
}

TEST_F(FacadeTest, ParametersComeFromRemoteWhenSetElseLocal) {
    Local local = DefaultLocal();
    local["TelkRewardedInterval"] = "3";
    local["HC_SUB_TRACKING"] = "TRUE";
    StartCore(local);
    StartFacade();
    EXPECT_EQ(MOXTA::GetParameter("TelkRewardedInterval"), "3");
    EXPECT_EQ(MOXTA::GetRemoteParameter("TelkRewardedInterval"), "");
    // The load replaces the remote values and then announces them. The interval goes from the
    // local 3 to the remote 5, while the empty tracking value counts as not set.
    Remote()->Load({{"TelkRewardedInterval", "5"}, {"HC_SUB_TRACKING", ""}});
    w->Step();
    EXPECT_EQ(MOXTA::GetParameter("TelkRewardedInterval"), "5");
    EXPECT_EQ(MOXTA::GetParameter("HC_SUB_TRACKING"), "TRUE");  // empty remote: local
    EXPECT_EQ(MOXTA::GetParameter("missing"), "");
    EXPECT_EQ(MOXTA::GetAppId(), "com.example.game");
    // The rewarded mechanism took the remote interval when it loaded.
    EXPECT_EQ(Facade()->Rewarded()->CpRewardedInterval(), 5);
}

TEST_F(FacadeTest, MissingOrBadPropertyListLeavesEveryLocalParameterEmpty) {
    // The first pass has no file at all, the second a well-formed list with the wrong kind of
    // root; both must look the same to the facade.
    for (bool file : {false, true}) {
        SCOPED_TRACE(file);
        Relaunch();
        StartCore(file ? std::optional<Local>() : std::nullopt);
        // Written after StartCore(), which removes whatever is at this path, and before
        // StartFacade(), so that the facade finds it.
        if (file) {
            // A property list whose root is an array.
            auto path = folder / "data" / "Resources" / "Android" / "AndroidConfiguration";
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path) << "<plist version=\"1.0\"><array><string>x</string></array></plist>";
        }
        StartFacade();
        EXPECT_FALSE(Facade()->HasConfiguration());
        EXPECT_EQ(MOXTA::GetLocalParameter("AppsFlyer_devKey"), "");
        GrantAll();
        w->StepSeconds(2);  // the chain goes on with empty keys, and says so
        EXPECT_NE(Facade()->AppsFlyer(), nullptr);
        EXPECT_EQ(starts.size(), 1u);
    }
}

TEST_F(FacadeTest, SocialSdkGetsItsOptionsFromConsent) {
    StartCore();
    StartFacade();
    int complete = 0;
    MOXTA::FbInitComplete().Subscribe([&] { ++complete; });
    w->Step(2);
    auto& social = sim::Social::Instance();
    EXPECT_EQ(social.Calls().Last("Init"), std::vector<std::string>{"fb-app"});
    EXPECT_EQ(social.Calls().Count("SetDataProcessingOptions"), 0u);
    EXPECT_EQ(social.AdvertiserTracking(), -1);  // Unknown: left alone
    // The count is taken after all three answers, so setting the options once per answer would
    // show up as more than one. A denied identifier gives 0, which differs from the -1 of a value
    // never set.
    Consent()->Answer(ConsentType::PrivacyPolicy, ConsentStatus::Granted);
    Consent()->Answer(ConsentType::AdvertisingIdentifier, ConsentStatus::Denied);
    w->Step();
    Consent()->Answer(ConsentType::Analytics, ConsentStatus::Granted);
    w->Step();
    EXPECT_EQ(social.Calls().Count("SetDataProcessingOptions"), 1u);
    EXPECT_TRUE(social.DataProcessingOptions().empty());
    EXPECT_EQ(social.AdvertiserTracking(), 0);
    EXPECT_EQ(social.Calls().Count("Init"), 1u);
}

TEST_F(FacadeTest, ResumingFromPauseIsAnnouncedOnce) {
    StartCore();
    StartFacade();
    int back = 0;
    MOXTA::BackFromBackgroundEvent().Subscribe([&] { ++back; });
    auto& player = w->world.GetPlayer();
    // Gaining focus, or an end of pause with no pause before it, is not a return from the
    // background. Only the full pause and resume below counts.
    player.SetFocused(true);
    w->world.GetWorld().BroadcastApplicationPause(false);
    EXPECT_EQ(back, 0);
    player.SetPaused(true);
    player.SetPaused(false);
    EXPECT_EQ(back, 1);
}

TEST_F(FacadeTest, CoreInitialisationFetchesRemoteConfigurationAndSetsCrashKeys) {
    StartCore();
    StartFacade();
    // A lower bound, since the test fixes only that a fetch happens and not how often.
    EXPECT_GE(Remote()->fetches, 1);
    auto crash = Core::GetService<FakeCrashReports>();
    ASSERT_NE(crash, nullptr);
    EXPECT_FALSE(crash->keys["MOXTA Version"].empty());
    EXPECT_EQ(crash->keys.count("advertisements"), 1u);
}

TEST_F(FacadeTest, ReviewModeAsksForTheAdvertisingIdentifierOnce) {
    StartCore();
    StartFacade();
    MOXTA::SetReviewMode(false);
    EXPECT_TRUE(Consent()->asked.empty());
    MOXTA::SetReviewMode(true);
    // The repeated call must add no second request; the list compared below holds exactly one
    // entry.
    MOXTA::SetReviewMode(true);
    EXPECT_EQ(Consent()->asked, std::vector<ConsentType>{ConsentType::AdvertisingIdentifier});
    // The fake consent service answers with a finished task, so this one is complete without
    // stepping a frame. Both types go out in one combined request.
    auto task = MOXTA::ShowConsent();
    EXPECT_TRUE(task.IsCompleted());
    EXPECT_EQ(Consent()->asked.back(), ConsentType::PrivacyPolicy | ConsentType::Analytics);
}

}  // namespace
}  // namespace facadetest
