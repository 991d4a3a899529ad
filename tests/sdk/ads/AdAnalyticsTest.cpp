/*
 * Checks what ad activity turns into once it leaves the game: analytics events, attribution calls,
 * social SDK purchases and a lifetime revenue total kept in preferences. Trackers are added as
 * components to a headless world, driven directly or through the provider, and the simulated
 * services' recorded events are compared exactly. Connectivity checks and mediation revenue need
 * frames to be stepped before their results can be read. Because recorded events and preferences
 * outlive a single tracker, tests clear the events between cases and use a second tracker to play
 * the part of a later launch.
 */
#include <gtest/gtest.h>


#include "FacadeTestSupport.h"
#include "LoopbackServer.h"
#include "android/Device.h"
#include "engine/render/Screen.h"
#include "sdk/ads/AdImpressionTracker.h"
#include "sdk/ads/AnalyticsTracker.h"
#include "sdk/ads/AppLovinProvider.h"
#include "vendor/Social.h"

namespace facadetest {
namespace {

using Vantorp::HyperCasual::AdImpressionTracker;
using Vantorp::HyperCasual::AdType;
using Vantorp::HyperCasual::AnalyticsTracker;
using Vantorp::HyperCasual::ReportImpression;
using Strings = std::vector<std::string>;

class AdAnalyticsTest : public FacadeTest {
protected:
    void SetUp() override {
        FacadeTest::SetUp();
        StartCore();
    }
    // The connectivity address, device settings and screen size are static, so they would leak
    // into the next test. Without the first reset, later failure checks would still ask a loopback
    // server that has gone.
    void TearDown() override {
        AnalyticsTracker::SetConnectivityCheckUrl("https://connectivitycheck.gstatic.com/generate_204");
        android::Device::ResetSettings();
        engine::Screen::Reset();
        FacadeTest::TearDown();
    }
    // Makes a new object on every call, even for a name already used. That lets one test hold
    // several trackers that share only what is saved outside them, as successive launches do.
    template <class T>
    T& Add(const char* name) {
        return *w->world.GetWorld().CreateObject(name).AddComponent<T>();
    }
    sim::AdInfo Info(double revenue) {
        return {"rewarded-unit", "REWARDED", "net-a", "level_end", "creative-1", revenue, "imp-1"};
    }
};

// A rewarded display sends two events, "ad" and "ad_video", while an interstitial sends just "ad".
// The exact list comparison also proves that none of the three banner calls added anything.
TEST_F(AdAnalyticsTest, DisplaysAndFillsAreSentWithTheirTypeAndPlacementButNeverForBanners) {
    auto& t = Add<AnalyticsTracker>("AnalyticsTracker");
    t.TrackDisplay(AdType::rewarded, "revive");
    t.TrackDisplay(AdType::interstitial, "level_end");
    t.TrackDisplay(AdType::banner, "bottom");
    t.TrackFill(AdType::rewarded);
    t.TrackFill(AdType::banner);
    t.TrackAdFail(AdType::banner, "bottom");
    // Failures are reported only after a connectivity check, so a banner failure sent by mistake
    // would show up late. The second of stepping gives it time to appear before the list is
    // compared.
    w->StepSeconds(1);
    EXPECT_EQ(Analytics()->events,
              (Strings{"ad{ad_type=rewarded,ad_location=revive}", "ad_video{ad_location=revive}",
                       "ad{ad_type=interstitial,ad_location=level_end}", "ad_fill{ad_type=rewarded}"}));
}

TEST_F(AdAnalyticsTest, AFailureIsSentOnlyWhenTheConnectivityCheckAnswers) {
    wktest::LoopbackServer server;
    server.Get("/ok", [](const httplib::Request&, httplib::Response& r) { r.status = 204; });
    server.Get("/down", [](const httplib::Request&, httplib::Response& r) { r.status = 503; });
    // The address is taken while this server is running and the server is then stopped, which
    // leaves a port that refuses connections. This covers the case of no answer at all, next to
    // the 503 answer from a reachable server.
    wktest::LoopbackServer closed;
    const std::string refused = closed.Url("/ok");
    closed.Stop();
    struct Case {
        std::string url;
        bool sent;
    } cases[] = {{server.Url("/ok"), true}, {server.Url("/down"), false}, {refused, false}};
    auto& t = Add<AnalyticsTracker>("AnalyticsTracker");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        Analytics()->events.clear();
        engine::LogCapture log;
        AnalyticsTracker::SetConnectivityCheckUrl(c.url);
        t.TrackAdFail(AdType::rewarded, "revive");
        EXPECT_TRUE(Analytics()->events.empty());  // never inside the call
        // Either ending stops the wait: the event when the check passes, or the warning when it
        // does not. Waiting for the event alone would time out in the two cases that must not send
        // it.
        ASSERT_TRUE(StepUntilAnswered([&] {
            return !Analytics()->events.empty() || log.Contains("No internet connection");
        }));
        // Two more frames let a second, unwanted result arrive, so that a failure both sent and
        // warned about would be caught.
        w->Step(2);
        if (c.sent)
            EXPECT_EQ(Analytics()->events, Strings{"ad_fail{ad_type=rewarded,ad_location=revive}"});
        else
            EXPECT_TRUE(Analytics()->events.empty());
        EXPECT_EQ(log.Contains(engine::LogType::Warning, "No internet connection"), !c.sent);
    }
}

TEST_F(AdAnalyticsTest, NoTabletIsSentOncePerInstallOnPhonesOnly) {
    struct Case {
        int width, height;
        float dpi;
        bool fails;
        bool sent;
    } cases[] = {
        {1600, 2560, 300, false, false},   // 10 in
        {1080, 2340, 400, true, false},    // metrics unreadable: not known to be a phone
        {1080, 2340, 400, false, true},    // 6.4 in
    };
    // The order of the cases matters, because the mark that the event was sent outlasts each
    // tracker. The phone case comes last; placed earlier, it would silence the others and hide a
    // wrong send. Sizes are diagonals: 1600 by 2560 pixels at 300 dpi is about 3019 / 300 = 10.1
    // inches, and 1080 by 2340 at 400 dpi is about 2577 / 400 = 6.4.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width * 10 + c.fails);
        engine::Screen::SetSize(c.width, c.height);
        android::Device::Update([&](android::DeviceSettings& d) {
            d.display.xdpi = d.display.ydpi = c.dpi;
            d.display.fails = c.fails;
        });
        auto& t = Add<AnalyticsTracker>("AnalyticsTracker");
        Analytics()->events.clear();
        t.TrackNoTablet();
        // The repeated call must add nothing, so the phone case still counts one event.
        t.TrackNoTablet();
        EXPECT_EQ(Analytics()->Named("no_tablet").size(), c.sent ? 1u : 0u);
    }
    // A later launch of a phone install does not send it again.
    engine::Screen::SetSize(1080, 2340);
    android::Device::Update([](android::DeviceSettings& d) { d.display.xdpi = d.display.ydpi = 400; });
    Analytics()->events.clear();
    Add<AnalyticsTracker>("AnalyticsTracker").TrackNoTablet();
    EXPECT_EQ(Analytics()->Named("no_tablet").size(), 0u);
}

TEST_F(AdAnalyticsTest, RevenueThresholdsArePassedOnceEachAcrossLaunches) {
    auto& first = Add<AdImpressionTracker>("AdImpressionTracker");
    first.Initialize();
    // Clears the recorded events first and returns a copy of what this one impression sent, so
    // each expectation sees only the thresholds crossed by that step.
    auto add = [&](AdImpressionTracker& t, double revenue) {
        Analytics()->events.clear();
        t.TrackImpression(AdImpressionTracker::ImpressionData{}, "AppLovinMAX", revenue);
        return Analytics()->events;
    };
    EXPECT_EQ(add(first, 0.05), Strings{});
    EXPECT_EQ(add(first, 0.06), Strings{"ad_revenue_over_0_1"});
    // The total goes from 0.11 to 0.41, so a single impression crosses 0.2, 0.3 and 0.4 and sends
    // all three in rising order, not just the highest.
    EXPECT_EQ(add(first, 0.3),
              (Strings{"ad_revenue_over_0_2", "ad_revenue_over_0_3", "ad_revenue_over_0_4"}));
    first.TrackImpression(std::nullopt, "AppLovinMAX", 5.0);  // no data: ignored
    // Missing revenue is ignored in the same way as missing data. The total stays at 0.05 + 0.06 +
    // 0.3 = 0.41.
    first.TrackImpression(AdImpressionTracker::ImpressionData{}, "AppLovinMAX", std::nullopt);
    EXPECT_NEAR(first.LifetimeRevenue(), 0.41, 1e-12);

    // The next launch reads the total back and walks the passed thresholds
    // again without sending them.
    auto& second = Add<AdImpressionTracker>("AdImpressionTracker");
    second.Initialize();
    EXPECT_NEAR(second.LifetimeRevenue(), 0.41, 1e-12);
    // 0.42 crosses nothing new, so an event here would mean that the thresholds passed before the
    // restart were sent again. Adding 1.6 then gives 2.02, which crosses 0.5, 1 and 2.
    EXPECT_EQ(add(second, 0.01), Strings{});
    EXPECT_EQ(add(second, 1.6), (Strings{"ad_revenue_over_0_5", "ad_revenue_over_1",
                                         "ad_revenue_over_2"}));

    // Exactly on a threshold is not over it; an unreadable total counts as 0.
    engine::Prefs::DeleteAll();
    engine::Prefs::SetString(AdImpressionTracker::LifetimeRevenueKey, "lots");
    auto& third = Add<AdImpressionTracker>("AdImpressionTracker");
    third.Initialize();
    EXPECT_EQ(third.LifetimeRevenue(), 0);
    EXPECT_EQ(add(third, 0.1), Strings{});
    EXPECT_EQ(engine::Prefs::GetString(AdImpressionTracker::LifetimeRevenueKey), "0.1");
}

TEST_F(AdAnalyticsTest, AnImpressionReachesAnalyticsAttributionAndTheSocialSdkWhenAsked) {
    auto& tracker = Add<AdImpressionTracker>("AdImpressionTracker");
    tracker.Initialize();
    sim::Social::Instance().Init("fb", {});
    w->Step();
    struct Case {
        std::string disable, fbRemote;
        bool grows, social;
    } cases[] = {
        {"", "", true, false},
        {"TRUE", "true", false, true},  // the switch stops only the lifetime total
        {"FALSE", "TRUE", true, true},
    };
    // The two settings act separately: the disable value comes from the parameter reader and stops
    // only the growth of the total, while the remote value decides only the social purchase. Both
    // "true" and "TRUE" switch the purchase on, and "no" leaves it off. Analytics and attribution
    // get the impression in every case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.disable + "/" + c.fbRemote);
        Analytics()->events.clear();
        sim::Attribution::Instance().Calls().Clear();
        sim::Social::Instance().Calls().Clear();
        Remote()->Load({{"FB_TRACKING_IMPRESSION", c.fbRemote.empty() ? "no" : c.fbRemote}});
        const double before = tracker.LifetimeRevenue();
        // The reader answers just the one switch it is asked for and gives an empty string for
        // other keys, which leaves the total growing.
        ReportImpression("rewarded-unit", Info(0.02), &tracker, [&](const std::string& key) {
            return key == "MOXTA_DISABLE_SENDING_IMPRESSION_DATA_IS" ? c.disable : std::string();
        });
        EXPECT_EQ(tracker.LifetimeRevenue() > before, c.grows);
        EXPECT_EQ(Analytics()->Named("ad_impression"),
                  Strings{"ad_impression{ad_platform=appLovinMAX,ad_source=net-a,ad_format=level_end,"
                          "ad_unit_name=rewarded-unit,currency=USD,value=0.02d}"});
        // Attribution gets the same revenue under a different spelling of the platform,
        // "applovinmax" against "appLovinMAX" in analytics, so the two names are not
        // interchangeable.
        EXPECT_EQ(sim::Attribution::Instance().Calls().Last("LogAdRevenue"),
                  (Strings{"net-a", "applovinmax", "0.02", "USD", "ad_format=level_end",
                           "ad_unit_name=rewarded-unit"}));
        EXPECT_EQ(sim::Social::Instance().Calls().Count("LogPurchase"), c.social ? 1u : 0u);
    }
}

// Nothing calls the tracker here: the provider creates it as a child object during start-up and
// passes on revenue raised by the mediation SDK. One paid banner must therefore give one
// impression event and a total of exactly 0.25, with no double counting.
TEST_F(AdAnalyticsTest, TheProvidersPaidImpressionsAreCountedByItsOwnTracker) {
    auto& p = w->AddProvider();
    p.Initialize(true);
    w->Step(2);
    ASSERT_NE(p.ImpressionTracker(), nullptr);
    EXPECT_NE(w->world.GetWorld().Find("AppLovinProvider/AdImpressionTracker"), nullptr);
    sim::Mediation::Instance().SendRevenue(sim::AdFormat::Banner, "banner-unit", 0.25);
    w->Step(2);
    EXPECT_DOUBLE_EQ(p.ImpressionTracker()->LifetimeRevenue(), 0.25);
    EXPECT_EQ(Analytics()->Named("ad_revenue_over_0_1").size(), 1u);
    EXPECT_EQ(Analytics()->Named("ad_impression").size(), 1u);
}

}  // namespace
}  // namespace facadetest
