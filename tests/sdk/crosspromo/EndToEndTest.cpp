// The whole road of a cross-promotion ad on one machine: the queue from the
// loopback server, the creatives through the assets service, the show in the
// simulated web view, the impression and the click; and the same under load
// with the server's random delays.

#include <fstream>
#include <iterator>
#include <thread>

#include "CrossPromoTestSupport.h"
#include "android/JavaThread.h"
#include "android/WebViews.h"

namespace cptest {
namespace {

using wreckway::adserver::Action;
namespace Telk = CP::Telk;

class EndToEndTest : public CrossPromoTest {
protected:
    void Start(CoreSetup setup = {}) {
        FakeConsent::preset = {{ConsentType::Analytics, ConsentStatus::Granted},
                               {ConsentType::AdvertisingIdentifier, ConsentStatus::Granted}};
        StartCore(setup);
        ASSERT_TRUE(Telk::TelkWaterfallSource::WaitForQueue(std::chrono::seconds(10)));
        ASSERT_EQ(Telk::TelkWaterfallSource::LastQueueOutcome(), Telk::QueueOutcome::Ok);
    }
    // Shows one rewarded ad to its end; its events, in order.
    std::vector<std::string> ShowOne(std::shared_ptr<CP::Rewarded>& ad) {
        auto events = std::make_shared<std::vector<std::string>>();
        auto mutex = std::make_shared<std::mutex>();
        auto push = [events, mutex](std::string e) {
            std::lock_guard lock(*mutex);
            events->push_back(std::move(e));
        };
        ad->Shown().Subscribe([push] { push("shown"); });
        ad->ShowFailed().Subscribe([push] { push("failed"); });
        ad->Clicked().Subscribe([push] { push("clicked"); });
        ad->Hidden().Subscribe([push] { push("hidden"); });
        ad->Show();
        PumpUntil([&] {
            std::lock_guard lock(*mutex);
            return std::find(events->begin(), events->end(), "hidden") != events->end() ||
                   std::find(events->begin(), events->end(), "failed") != events->end();
        });
        android::JavaThread::WaitIdle();
        std::lock_guard lock(*mutex);
        return *events;
    }
};

TEST_F(EndToEndTest, AQueuedRewardedAdIsShownReportedAndClicked) {
    android::WebViews::SetScript({.shown = true, .click = true, .close = true, .reward = true});
    Start();
    ASSERT_TRUE(PumpUntil([this] { return Service()->IsAdAvailable(CP::AdUnit::Rewarded); }));
    auto ad = Service()->GetAd<CP::Rewarded>();
    ASSERT_TRUE(ad);
    EXPECT_EQ(ad->CurrentlyDisplayedAdInfo().promotedAppId, "com.wreckway.rally");
    // The creatives came through the cache folder, each file once.
    EXPECT_EQ(ad->LocalContentAssetUrl().find(engine::AppPlatform::PersistentDataPath()), 0u);
    EXPECT_EQ(server->Count("/cdn/rally_full.png"), 1u);
    EXPECT_EQ(server->Count("/cdn/rewarded.html"), 1u);

    auto events = ShowOne(ad);
    EXPECT_EQ(events, (std::vector<std::string>{"shown", "clicked", "hidden"}));
    EXPECT_TRUE(ad->GrantReward());
    ASSERT_TRUE(PumpUntil([this] { return Service()->ReportedImpressions() == 1; }));
    EXPECT_EQ(server->Count("/imp/rewarded-rally"), 1u);
    EXPECT_EQ(server->Count("/click/com.wreckway.rally"), 1u);
    EXPECT_EQ(engine::AppPlatform::OpenedURLs(),
              std::vector<std::string>{"market://details?id=com.wreckway.rally&referrer=wreckway-adserver"});
    EXPECT_EQ(server->Count("/api/event"), 0u);

    // The rotation moved on: the next ad has no impression address of its
    // own and is reported to the server as a display event.
    ASSERT_TRUE(PumpUntil([this] {
        auto next = Service()->GetAd<CP::Rewarded>();
        return next && next->CurrentlyDisplayedAdInfo().promotedAppId == "com.wreckway.farm";
    }));
    auto farm = Service()->GetAd<CP::Rewarded>();
    android::WebViews::SetScript({.shown = true, .close = true, .reward = false});
    EXPECT_EQ(ShowOne(farm), (std::vector<std::string>{"shown", "hidden"}));
    EXPECT_FALSE(farm->GrantReward());
    ASSERT_TRUE(PumpUntil([this] { return server->Count("/api/event") == 1; }));
    EXPECT_NE(server->Requests("/api/event")[0].body.find(R"("promotedAppId":"com.wreckway.farm")"),
              std::string::npos);
    EXPECT_EQ(Service()->ShownAds(), 2);
}

// The first interstitial has no page and the first rewarded ad's creative is
// missing on the server: with one ad fetched ahead, each unit still gets to
// the ad after it.
TEST_F(EndToEndTest, AnEntryThatCanNeverBeShownLeavesItsUnitToTheNextOne) {
    auto entry = [](const std::string& app, const std::string& page, const std::string& creative) {
        return R"({"appId":"com.wreckway.)" + app + R"(","clickUrl":"{{BASE}}/click/com.wreckway.)" + app +
               R"(","impressionUrl":"","mediaType":"image","assets":{"htmlUrl":")" + page +
               R"(","videoUrl":"{{BASE}}/cdn/)" + creative + R"("}})";
    };
    server->SetQueueBody(R"({"appId":"com.vantorp.wreckway","queueAdUnits":{"interstitials":[)" +
                         entry("tower", "", "tower_full.png") + "," +
                         entry("rally", "{{BASE}}/cdn/interstitial.html", "rally_full.png") +
                         R"(],"rewarded":[)" + entry("gone", "{{BASE}}/cdn/rewarded.html", "gone.png") + "," +
                         entry("farm", "{{BASE}}/cdn/rewarded.html", "farm_full.png") + "]}}");
    Start();
    ASSERT_TRUE(PumpUntil([this] {
        return Service()->IsAdAvailable(CP::AdUnit::Interstitial) &&
               Service()->IsAdAvailable(CP::AdUnit::Rewarded);
    }));
    auto interstitial = Service()->GetAd<CP::Interstitial>();
    auto rewarded = Service()->GetAd<CP::Rewarded>();
    ASSERT_TRUE(interstitial && rewarded);
    EXPECT_EQ(interstitial->CurrentlyDisplayedAdInfo().promotedAppId, "com.wreckway.rally");
    EXPECT_EQ(rewarded->CurrentlyDisplayedAdInfo().promotedAppId, "com.wreckway.farm");
    // Nothing is fetched for an ad that cannot be shown; a missing file is asked for once.
    EXPECT_EQ(server->Count("/cdn/tower_full.png"), 0u);
    EXPECT_EQ(server->Count("/cdn/gone.png"), 1u);
}

TEST_F(EndToEndTest, ACreativeWhoseTypeCarriesParametersStillArrives) {
    std::ifstream in(wreckway::adserver::DefaultFixtures() / "cdn" / "rally_full.png", std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto answer = Action::Status(200, png);
    answer.contentType = "image/png; charset=binary";
    server->Script("/cdn/rally_full.png", {answer});
    Start();
    ASSERT_TRUE(PumpUntil([this] { return Service()->IsAdAvailable(CP::AdUnit::Rewarded); }));
    auto ad = Service()->GetAd<CP::Rewarded>();
    ASSERT_TRUE(ad);
    EXPECT_TRUE(std::filesystem::is_regular_file(ad->LocalContentAssetUrl())) << ad->LocalContentAssetUrl();
}

TEST_F(EndToEndTest, ShowsUnderRandomDelaysEachEndOnce) {
    server->SetRandomDelay(0, 15, 7);
    android::WebViews::SetScript({.shown = true, .shownDelayMs = 1, .click = true, .clickDelayMs = 1,
                                  .close = true, .hiddenDelayMs = 1, .reward = true});
    Start();
    ASSERT_TRUE(PumpUntil([this] { return Service()->IsAdAvailable(CP::AdUnit::Rewarded); }));
    // Readers on another thread meanwhile: availability and the placement table.
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) {
            Service()->IsAdAvailable(CP::AdUnit::Interstitial);
            Service()->RewardedAds().PlacementCount();
        }
    });
    int shows = 0, ended = 0;
    for (int i = 0; i < 30; ++i) {
        auto ad = Service()->GetAd<CP::Rewarded>();
        if (!ad) {
            PumpUntil([this] { return Service()->IsAdAvailable(CP::AdUnit::Rewarded); }, std::chrono::seconds(5));
            continue;
        }
        ++shows;
        auto events = ShowOne(ad);
        int outcomes = int(std::count(events.begin(), events.end(), "hidden") +
                           std::count(events.begin(), events.end(), "failed"));
        EXPECT_EQ(outcomes, 1) << i;
        ended += outcomes;
        // The interstitial table is replaced while the reader looks at it.
        if (i % 10 == 0) Service()->Interstitials().SetWaterfallsData({Entry("x"), Entry("y", "other")});
    }
    stop.store(true);
    reader.join();
    EXPECT_EQ(ended, shows);
    EXPECT_GE(shows, 25);
    // Every impression was reported: through its own address or as an event.
    ASSERT_TRUE(PumpUntil([&] { return Service()->ReportedImpressions() == shows; }, std::chrono::seconds(20)));
    size_t reported = server->Count("/imp/rewarded-rally") + server->Count("/imp/rewarded-tower") +
                      server->Count("/api/event");
    EXPECT_EQ(reported, size_t(shows));
}

}  // namespace
}  // namespace cptest
