// The interstitial and banner mechanisms take their cross-promotion ads from
// the registry's real cross-promotion service, fed by the loopback ad server.

#include <atomic>
#include "CrossPromoTestSupport.h"
#include "sdk/ads/BannerMechanism.h"
#include "sdk/ads/CrossPromoRewardedSource.h"
#include "sdk/ads/InterstitialMechanism.h"
#include "sdk/crosspromo/Telk/TelkWaterfallSource.h"

namespace cptest {
namespace {

using Vantorp::HyperCasual::CrossPromoAdSource;
using Vantorp::HyperCasual::InterstitialMechanism;

// Tests call Start() themselves instead of having it in set-up, because the first test must also
// look at the sources while no service runs. A started service is one whose core is up, whose ad
// queue has been answered by the loopback server, and whose queue outcome is Ok.
class ServiceSourcesTest : public CrossPromoTest {
protected:
    // Returns void because the fatal assertions inside need a function without a result.
    void Start() {
        // Preset before StartCore(), so both answers are already there when the services come up.
        FakeConsent::preset = {{ConsentType::Analytics, ConsentStatus::Granted},
                               {ConsentType::AdvertisingIdentifier, ConsentStatus::Granted}};
        StartCore();
        // The outcome is read only after the wait has ended, as it describes the last finished
        // queue.
        ASSERT_TRUE(CP::Telk::TelkWaterfallSource::WaitForQueue(std::chrono::seconds(10)));
        ASSERT_EQ(CP::Telk::TelkWaterfallSource::LastQueueOutcome(), CP::Telk::QueueOutcome::Ok);
    }
};

TEST_F(ServiceSourcesTest, EachSourceHandsOutTheServiceAdOfItsUnitAndItsEventsComeThrough) {
    struct Case {
        const char* name;
        CrossPromoAdSource source;
        CP::AdUnit unit;
        const char* impression;  // the first ad of the unit's queue
    } cases[] = {
        {"interstitial", Vantorp::HyperCasual::CrossPromoServiceInterstitialSource(), CP::AdUnit::Interstitial,
         "/imp/inter-tower"},
        {"banner", Vantorp::HyperCasual::CrossPromoServiceBannerSource(), CP::AdUnit::Banner, "/imp/banner-rally"},
    };
    // Without a started service there is nothing to hand out, and no crash.
    for (auto& c : cases) EXPECT_EQ(c.source(), nullptr) << c.name;
    Start();
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The wait is per unit: a filled queue does not by itself mean that an ad of this unit can
        // be shown yet.
        ASSERT_TRUE(PumpUntil([&] { return Service()->IsAdAvailable(c.unit); }));
        auto ad = c.source();
        ASSERT_TRUE(ad);
        // Raised on the Java thread.
        std::atomic<int> shown{0}, hidden{0}, failed{0};
        // The handlers capture the counters by reference. The subscriptions are declared after the
        // counters, so at the end of each pass they are dropped first.
        auto s1 = ad->Shown().SubscribeScoped([&] { ++shown; });
        auto s2 = ad->Hidden().SubscribeScoped([&] { ++hidden; });
        auto s3 = ad->ShowFailed().SubscribeScoped([&] { ++failed; });
        ad->Show();
        // Either outcome ends the wait, so a failed show is reported at once by the two counts
        // below and not as a time-out.
        EXPECT_TRUE(PumpUntil([&] { return shown + failed > 0; }));
        EXPECT_EQ(shown.load(), 1);
        EXPECT_EQ(failed.load(), 0);
        ad->Hide();
        EXPECT_TRUE(PumpUntil([&] { return hidden > 0; }));
        EXPECT_EQ(hidden.load(), 1);
        // One in both passes, since each unit keeps its own count.
        EXPECT_EQ(Service()->ShownAds(c.unit), 1);
        EXPECT_TRUE(PumpUntil([&] { return server->Count(c.impression) == 1; }));
        ad->Destroy();
    }
    // Neither show moved the rewarded unit on: its first ad is still next.
    EXPECT_EQ(Service()->ShownAds(CP::AdUnit::Rewarded), 0);
    EXPECT_EQ(server->Count("/imp/rewarded-rally"), 0u);
    ASSERT_TRUE(PumpUntil([&] { return Service()->IsAdAvailable(CP::AdUnit::Rewarded); }));
    auto rewarded = Service()->GetAd<CP::Rewarded>();
    ASSERT_TRUE(rewarded);
    EXPECT_EQ(rewarded->CurrentlyDisplayedAdInfo().impressionTrackingUrl,
              server->BaseUrl() + "/imp/rewarded-rally");
}

TEST_F(ServiceSourcesTest, TheInterstitialMechanismHoldsAServiceAdByDefault) {
    Start();
    ASSERT_TRUE(PumpUntil([&] { return Service()->IsAdAvailable(CP::AdUnit::Interstitial); }));
    auto* m = world->GetWorld().CreateObject("InterstitialMechanism").AddComponent<InterstitialMechanism>();
    m->SetParameterReader([](const std::string& key) -> std::string {
        if (key == "TelkInterstitialInterval") return "1";
        if (key == "CpInterstitialPossibleFirst") return "TRUE";
        return "";
    });
    // The reader and an available ad must both be in place before this call, after which the
    // mechanism is expected to hold the ad.
    m->GetConfiguration();
    EXPECT_TRUE(m->HoldsCpInterstitial());
}

}  // namespace
}  // namespace cptest
