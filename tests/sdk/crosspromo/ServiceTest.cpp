// The service's target chains, its configuration errors and its lookups.

#include "CrossPromoTestSupport.h"
#include "sdk/crosspromo/Targets.h"
#include "sdk/crosspromo/Telk/TelkImpressionTarget.h"

namespace cptest {
namespace {

using CP::AdUnit;

// Adds nothing to CrossPromoTest but a suite name. The chain tests give a DirectService scripted
// targets that note their names in d.calls, so one vector shows which targets ran and in what
// order.
class ServiceTest : public CrossPromoTest {};

// The task is already complete, so a chain that gets it goes on within the same call and the tests
// can check results without pumping.
rt::Task<bool> Answer(bool v) { return rt::Task<bool>::FromResult(v); }
// The failure arrives inside the returned task, not as a throw from the call, so it exercises the
// path where the chain reads a target's result.
rt::Task<bool> Throws() {
    return rt::Task<bool>::FromException(std::make_exception_ptr(rt::Exception("target broke")));
}

TEST_F(ServiceTest, ChainsRunByPriorityUntilTheFirstTrue) {
    DirectService d;
    auto& calls = d.calls;
    // Holds the middle target open. The lambda captures a copy, yet SetResult on this object
    // completes the task the copy handed out, because copies share one task state.
    rt::TaskCompletionSource<bool> later;
    // The targets are listed out of order on purpose: impression priorities -10, 5 and 0 must run
    // as 5, 0, -10, and click priorities 1 and 2 as 2, 1.
    d.service->UseTargets(
        {std::make_shared<ScriptedImpression>(-10, [] { return Answer(true); }, &calls, "low"),
         std::make_shared<ScriptedImpression>(5, [] { return Throws(); }, &calls, "high"),
         std::make_shared<ScriptedImpression>(0, [later] { return later.GetTask(); }, &calls, "mid")},
        {std::make_shared<ScriptedClick>(1, [] { return Answer(false); }, &calls, "c1"),
         std::make_shared<ScriptedClick>(2, [] { return Answer(true); }, &calls, "c2")});
    d.service->Initialize();
    // Drops whatever Initialize made the targets record, so that the comparisons below list
    // executions only.
    calls.clear();
    // Two entries are needed to see the rotation: with "a" and "b" the index can move from 0 to 1.
    d.service->RewardedAds().SetWaterfallsData({Entry("a"), Entry("b")});
    auto queue = d.service->RewardedAds().Queue("default");

    CP::DisplayedAdInfo info;
    info.placementIdentifier = "default";
    d.service->ExecuteImpression(AdUnit::Rewarded, info);
    // The rotation moved on inside the call; the chain waits on the middle target.
    EXPECT_EQ(queue->CurrentAdIndex(), 1);
    // "high" failed, which costs a warning but does not end the chain. "low" is absent because
    // "mid" has not answered yet.
    EXPECT_EQ(calls, (std::vector<std::string>{"high", "mid"}));
    EXPECT_TRUE(log->Contains(engine::LogType::Warning, "[cp] Error when processing impression.\ntarget broke"));
    // A false answer resumes the chain inside SetResult, which is why "low" is expected on the
    // next line without a wait. "low" answers true, so the warning about no suitable target must
    // not appear.
    later.SetResult(false);
    EXPECT_EQ(calls, (std::vector<std::string>{"high", "mid", "low"}));
    EXPECT_FALSE(log->Contains("Could not find suitable target for impression"));

    calls.clear();
    auto click = d.service->ExecuteClickAsync(AdUnit::Banner, info);
    EXPECT_TRUE(click.IsCompletedSuccessfully());
    // "c2" has the higher priority and answers true, so "c1" is never asked.
    EXPECT_EQ(calls, (std::vector<std::string>{"c2"}));
}

TEST_F(ServiceTest, NoTargetTakingItGivesOneWarningAndAMissingPlacementIsStillReported) {
    DirectService d;
    auto& calls = d.calls;
    d.service->UseTargets({std::make_shared<ScriptedImpression>(0, [] { return Answer(false); }, &calls, "i")},
                          {std::make_shared<ScriptedClick>(0, [] { return Throws(); }, &calls, "c")});
    d.service->Initialize();
    calls.clear();
    log->Clear();
    d.service->ExecuteImpression(AdUnit::Interstitial, {});  // no placement at all
    EXPECT_EQ(calls, std::vector<std::string>{"i"});
    size_t warnings = 0;
    // rfind with position 0 can match only at the start, so this counts the warnings that begin
    // with "[cp]" and passes over those with another prefix.
    for (const auto& e : log->Entries())
        if (e.type == engine::LogType::Warning && e.message.rfind("[cp]", 0) == 0) ++warnings;
    EXPECT_EQ(warnings, 1u);
    EXPECT_TRUE(log->Contains("[cp] Could not find suitable target for impression!"));
    EXPECT_FALSE(log->Contains("Unexpected error"));

    log->Clear();
    // A broken click target does not fault the returned task. The log carries both facts: the
    // target's own error, then the chain running out.
    EXPECT_TRUE(d.service->ExecuteClickAsync(AdUnit::Rewarded, {}).IsCompletedSuccessfully());
    EXPECT_TRUE(log->Contains("[cp] Error when processing click.\ntarget broke"));
    EXPECT_TRUE(log->Contains("[cp] Could not find suitable target for invoking click!"));

    log->Clear();
    // ExecuteImpression logs an unknown unit as an error and returns, whereas GetAd throws for
    // one.
    d.service->ExecuteImpression(AdUnit(7), {});
    EXPECT_TRUE(log->Contains(engine::LogType::Error, "[cp] Unexpected error while processing impression.\n"));
}

TEST_F(ServiceTest, TheDiscoveredTargetsComeInChainOrder) {
    StartCore();
    auto service = Service();
    ASSERT_TRUE(service && service->IsInitialized());
    // The chain order is visible through the classes the registry made.
    auto source = service->WaterfallsSource();
    EXPECT_TRUE(std::dynamic_pointer_cast<CP::Telk::TelkWaterfallSource>(source));
    EXPECT_EQ(CP::RedirectAndOpenStoreClickTarget().Priority(), 80);
    // Higher runs first, so the store redirect (80) gets a click before the default target
    // (-1000), and the default impression target (0) comes before the Telk one (-10).
    EXPECT_EQ(CP::DefaultClickTarget().Priority(), -1000);
    EXPECT_EQ(CP::DefaultImpressionTarget().Priority(), 0);
    EXPECT_EQ(CP::Telk::TelkImpressionTarget().Priority(), -10);
}

TEST_F(ServiceTest, AMisconfiguredSourceLeavesTheServiceWithoutAds) {
    struct Case {
        const char* source;
        const char* error;
    } cases[] = {
        {"", "Could not initialize Cross-Promotion service. The waterfall source is not set!"},
        // A name from configuration never makes anything but a registered source.
        {"Quorvane.CrossPromo.DefaultClickTarget",
         "Could not initialize Cross-Promotion service. The waterfall source instance type is not "
         "assignable to IWaterfallsSource!"},
        {"System.Diagnostics.Process",
         "Could not initialize Cross-Promotion service. The waterfall source instance type is not "
         "assignable to IWaterfallsSource!"},
    };
    for (const auto& c : cases) {
        log->Clear();
        // Each case needs its own service, given its node before Initialize, because that is when
        // the source name is resolved.
        auto service = std::make_shared<CP::CrossPromoService>();
        auto node = std::make_shared<CP::CrossPromoConfigNode>();
        node->waterfallsSource = c.source;
        service->UseConfigNode(node);
        service->Initialize();
        EXPECT_FALSE(service->IsInitialized()) << c.source;
        EXPECT_TRUE(log->Contains(engine::LogType::Error, c.error)) << c.source;
        EXPECT_EQ(service->WaterfallsSource(), nullptr);
        // For a known unit, a service that failed to initialise answers null and does not throw.
        EXPECT_EQ(service->GetAd(AdUnit::Rewarded), nullptr);
        service->Deinitialize();
    }
}

TEST_F(ServiceTest, LookupsRefuseUnknownUnitsAndAdClasses) {
    DirectService d;
    EXPECT_THROW(d.service->GetAd(AdUnit(9)), rt::ArgumentOutOfRangeException);
    EXPECT_THROW(d.service->GetAdUnitConfiguration(AdUnit(-1)), rt::ArgumentOutOfRangeException);
    try {
        d.service->GetAd<CP::WebViewAd>();
        FAIL() << "no error";
    } catch (const rt::ArgumentException& e) {
        // Only the beginning is compared, since the rest of the message names the type. The try
        // block is there because EXPECT_THROW would not give access to the text.
        EXPECT_EQ(std::string(e.what()).rfind("Unsupported ad type: ", 0), 0u) << e.what();
    }
    EXPECT_EQ(d.service->GetAd<CP::Rewarded>(), nullptr);
    EXPECT_FALSE(d.service->IsAdAvailable<CP::Banner>());
    EXPECT_EQ(d.service->GetAdUnitConfiguration(AdUnit::EmbeddedSquare).adsDownloadedInAdvance, 2);
}

TEST_F(ServiceTest, DeinitializeStopsTheSourceTargetsAndDownloads) {
    DirectService d(1, 1);
    auto& calls = d.calls;
    d.service->UseTargets({std::make_shared<ScriptedImpression>(0, [] { return Answer(true); }, &calls, "i")},
                          {std::make_shared<ScriptedClick>(0, [] { return Answer(true); }, &calls, "c")});
    d.service->Initialize();
    // The source is held here because its counter is read after Deinitialize.
    auto source = std::dynamic_pointer_cast<NullSource>(d.service->WaterfallsSource());
    ASSERT_TRUE(source);
    d.service->AssetsDownloadManager().QueueAssetDownload("http://127.0.0.1:1/x", true,
                                                          std::make_shared<CP::AdData>(), 2);
    d.service->AssetsDownloadManager().QueueAssetDownload("http://127.0.0.1:1/y", true,
                                                          std::make_shared<CP::AdData>(), 2);
    calls.clear();
    d.service->Deinitialize();
    // Impression targets are shut down before click targets, and each one once.
    EXPECT_EQ(calls, (std::vector<std::string>{"i.deinit", "c.deinit"}));
    EXPECT_EQ(source->deinitialized, 1);
    EXPECT_FALSE(d.service->IsInitialized());
    EXPECT_EQ(d.service->AssetsDownloadManager().WaitingCount(), 0u);
    EXPECT_FALSE(CP::RewardedController::HasController());
    EXPECT_FALSE(d.service->IsAdAvailable(AdUnit::Rewarded));
    d.service->Initialize();  // the helper's own end de-initialises once more
}

}  // namespace
}  // namespace cptest
