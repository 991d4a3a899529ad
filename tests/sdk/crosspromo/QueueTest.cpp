// Per-placement rotations, their prefetch and not-ready list, and the creative
// download queue beneath them.

#include "CrossPromoTestSupport.h"
#include "android/Device.h"

namespace cptest {
namespace {

using CP::AdUnit;

// Checks how ads are rotated, fetched ahead and handed out, with each test deciding when a
// download succeeds or fails. SetWaterfallsData builds a queue per placement and requests files
// for the ads ahead; finished files fill the ad data, GetAd hands out an ad whose files are there,
// and ExecuteImpression moves the rotation on and fetches further. The later tests skip the
// rotation and give requests straight to the download manager. DirectService takes the number of
// ads to fetch ahead and then the limit on simultaneous downloads, and its Started list keeps the
// order in which downloads began.
class QueueTest : public CrossPromoTest {};

// Nothing is really requested from these addresses. The last part reappears in the local path, so
// completing a.png gives "/cache/a.png".
std::string Url(const std::string& name) { return "http://127.0.0.1:1/" + name; }

// Null when no ad is ready, or when the ad is not a rewarded one.
std::shared_ptr<CP::Rewarded> Next(DirectService& d) {
    return std::dynamic_pointer_cast<CP::Rewarded>(d.service->GetAd(AdUnit::Rewarded));
}

TEST_F(QueueTest, RotationPrefetchesOneAdAheadAndMovesOnOnlyWithImpressions) {
    DirectService d(1);
    auto& rewarded = d.service->RewardedAds();
    rewarded.SetWaterfallsData({Entry("a", "default", Url("a.html")), Entry("b", "default", Url("b.html")),
                                Entry("c", "default", Url("c.html"))});
    // One ad in advance: the first ad's files only.
    EXPECT_EQ(d.downloads.Started(), (std::vector<std::string>{Url("a.png"), Url("a.html")}));
    // Asking before the files have arrived gives null at once instead of waiting.
    EXPECT_EQ(d.service->GetAd(AdUnit::Rewarded), nullptr);
    EXPECT_FALSE(d.service->IsAdAvailable(AdUnit::Rewarded));
    d.downloads.Complete(Url("a.png"));
    EXPECT_FALSE(d.service->IsAdAvailable(AdUnit::Rewarded));  // the host page is still missing
    d.downloads.Complete(Url("a.html"));
    ASSERT_TRUE(d.service->IsAdAvailable(AdUnit::Rewarded));

    auto first = Next(d);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->CurrentlyDisplayedAdInfo().promotedAppId, "a");
    EXPECT_EQ(first->LocalContentAssetUrl(), "/cache/a.png");
    EXPECT_EQ(first->LocalHostAssetUrl(), "/cache/a.html");
    // Without an impression the same ad comes again, as a new object.
    auto again = Next(d);
    EXPECT_EQ(again->CurrentlyDisplayedAdInfo().promotedAppId, "a");
    // Handing out an ad does not use it up; only its impression does. The two objects differ in
    // identifier but describe the same ad.
    EXPECT_NE(again->Identifier(), first->Identifier());

    // The impression moves the rotation on and fetches the next ad's files.
    d.service->ExecuteImpression(AdUnit::Rewarded, first->CurrentlyDisplayedAdInfo());
    // Two files for a and two for b. c is not requested yet, since only one ad is fetched ahead.
    EXPECT_EQ(d.downloads.Started().size(), 4u);
    EXPECT_EQ(d.downloads.Started()[2], Url("b.png"));
    // b is not on the device: the rotation skips it (and c) and wraps to a.
    EXPECT_EQ(Next(d)->CurrentlyDisplayedAdInfo().promotedAppId, "a");
    auto queue = rewarded.Queue("default");
    // The list holds positions in the waterfall: b is 1 and c is 2, both noted while the last call
    // looked for a ready ad.
    EXPECT_EQ(queue->NotReadyElements(), (std::vector<int>{1, 2}));
    // Once b's files arrive it comes first, out of rotation order.
    d.downloads.Complete(Url("b.png"));
    d.downloads.Complete(Url("b.html"));
    EXPECT_EQ(Next(d)->CurrentlyDisplayedAdInfo().promotedAppId, "b");
    // Handing out b takes its position off the list; c stays, as its files have not arrived.
    EXPECT_EQ(queue->NotReadyElements(), (std::vector<int>{2}));
}

TEST_F(QueueTest, PlacementsRotateOnTheirOwn) {
    DirectService d(2);
    // Each download completes inside the request, so ads are ready as soon as the waterfall is
    // set.
    d.downloads.instant = true;
    auto& rewarded = d.service->RewardedAds();
    rewarded.SetWaterfallsData({Entry("a", "home"), Entry("b", "home"), Entry("c", "shop"),
                                Entry("d", "shop")});
    EXPECT_EQ(rewarded.PlacementCount(), 2u);
    auto home = d.service->GetAd(AdUnit::Rewarded, "home");
    auto shop = std::dynamic_pointer_cast<CP::Rewarded>(d.service->GetAd(AdUnit::Rewarded, "shop"));
    ASSERT_TRUE(home && shop);
    EXPECT_EQ(shop->CurrentlyDisplayedAdInfo().promotedAppId, "c");
    EXPECT_EQ(shop->CurrentlyDisplayedAdInfo().placementIdentifier, "shop");
    // The ad info carries its placement, so this impression moves "shop" from c to d and leaves
    // "home" at a.
    d.service->ExecuteImpression(AdUnit::Rewarded, shop->CurrentlyDisplayedAdInfo());
    auto shop2 = std::dynamic_pointer_cast<CP::Rewarded>(d.service->GetAd(AdUnit::Rewarded, "shop"));
    auto home2 = std::dynamic_pointer_cast<CP::Rewarded>(d.service->GetAd(AdUnit::Rewarded, "home"));
    EXPECT_EQ(shop2->CurrentlyDisplayedAdInfo().promotedAppId, "d");
    EXPECT_EQ(home2->CurrentlyDisplayedAdInfo().promotedAppId, "a");
    // After the last ad the rotation wraps.
    d.service->ExecuteImpression(AdUnit::Rewarded, shop2->CurrentlyDisplayedAdInfo());
    auto shop3 = std::dynamic_pointer_cast<CP::Rewarded>(d.service->GetAd(AdUnit::Rewarded, "shop"));
    EXPECT_EQ(shop3->CurrentlyDisplayedAdInfo().promotedAppId, "c");
    // An unknown placement gives no ad rather than one from another placement.
    EXPECT_EQ(d.service->GetAd(AdUnit::Rewarded, "nowhere"), nullptr);
    EXPECT_FALSE(d.service->IsAdAvailable(AdUnit::Rewarded, std::string()));
}

TEST_F(QueueTest, AdsOfInstalledApplicationsAreNeitherFetchedNorShown) {
    // Set before the waterfall, because the fetching ahead happens inside SetWaterfallsData and
    // must already know which apps are installed.
    android::Device::Update([](android::DeviceSettings& s) { s.utils.installedPackages = {"a"}; });
    DirectService d(1);
    d.downloads.instant = true;
    d.service->RewardedAds().SetWaterfallsData({Entry("a"), Entry("b")});
    // With one ad fetched ahead, the installed app must not take up that place: b is fetched
    // instead, which the ad handed out below confirms.
    for (const auto& url : d.downloads.Started()) EXPECT_EQ(url.find("/a."), std::string::npos) << url;
    auto ad = Next(d);
    ASSERT_TRUE(ad);
    EXPECT_EQ(ad->CurrentlyDisplayedAdInfo().promotedAppId, "b");
    d.service->ExecuteImpression(AdUnit::Rewarded, ad->CurrentlyDisplayedAdInfo());
    // The rotation passes over a on its way round and comes back to b.
    EXPECT_EQ(Next(d)->CurrentlyDisplayedAdInfo().promotedAppId, "b");
}

TEST_F(QueueTest, AnAdWithoutAHostPageIsNeitherAvailableNorHandedOut) {
    DirectService d(2);
    d.downloads.instant = true;
    d.service->Interstitials().SetWaterfallsData({Entry("hostless", "default", "")});
    // The controller counts as available once it has taken a waterfall, while the service also
    // wants an ad that can be shown. That is why the two answers differ here.
    EXPECT_TRUE(d.service->Interstitials().IsAvailable());
    EXPECT_FALSE(d.service->IsAdAvailable(AdUnit::Interstitial));
    EXPECT_EQ(d.service->GetAd(AdUnit::Interstitial), nullptr);
}

// One ad fetched ahead, and the first entry can never be shown: the prefetch
// passes over it (or past it, once its file has failed) to the next one.
TEST_F(QueueTest, AnAdThatCanNeverBeShownDoesNotHoldUpTheOnesAfterIt) {
    // The content entry is present but has no address. Such an ad is merely passed over, unlike
    // one with no content entry at all, which makes SetWaterfallsData throw.
    auto contentless = Entry("a", "default", Url("a.html"));
    contentless.contentAssetsUrl["video"] = "";
    struct Case {
        const char* name;
        CP::WaterfallEntry first;
        // Tells the two kinds of row apart: an ad known to be unshowable when the waterfall is
        // set, and one found out only when its download fails.
        bool failsToDownload;
    } cases[] = {
        {"without a host page", Entry("a", "default", ""), false},
        {"without content", contentless, false},
        {"whose creative fails", Entry("a", "default", Url("a.html")), true},
    };
    const std::vector<std::string> b = {Url("b.png"), Url("b.html")};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DirectService d(1);
        d.service->RewardedAds().SetWaterfallsData({c.first, Entry("b", "default", Url("b.html"))});
        // For an ad that is unshowable from the start, only b's files are requested. In the
        // failing case a's two files go first and b's follow on the next look.
        auto expected = b;
        if (c.failsToDownload) {
            expected = {Url("a.png"), Url("a.html"), Url("b.png"), Url("b.html")};
            EXPECT_EQ(d.downloads.Started(), (std::vector<std::string>{Url("a.png"), Url("a.html")}));
            d.downloads.Fail(Url("a.png"));
            // The host page arrives, but an ad needs both files, so a stays unshowable.
            d.downloads.Complete(Url("a.html"));
            // The next look for an ad finds none and fetches the next ad's files.
            EXPECT_FALSE(d.service->IsAdAvailable(AdUnit::Rewarded));
        }
        EXPECT_EQ(d.downloads.Started(), expected);
        d.downloads.Complete(Url("b.png"));
        d.downloads.Complete(Url("b.html"));
        auto ad = Next(d);
        ASSERT_TRUE(ad);
        EXPECT_EQ(ad->CurrentlyDisplayedAdInfo().promotedAppId, "b");
        // Its impression brings the rotation round to b again; nothing more is fetched.
        d.service->ExecuteImpression(AdUnit::Rewarded, ad->CurrentlyDisplayedAdInfo());
        auto again = Next(d);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->CurrentlyDisplayedAdInfo().promotedAppId, "b");
        EXPECT_EQ(d.downloads.Started(), expected);
    }
}

TEST_F(QueueTest, EmptyAndBrokenWaterfalls) {
    DirectService d;
    d.service->Banners().SetWaterfallsData({});
    // An empty delivery still counts as taken, although it creates no placement.
    EXPECT_TRUE(d.service->Banners().IsAvailable());
    EXPECT_EQ(d.service->Banners().PlacementCount(), 0u);
    EXPECT_EQ(d.service->GetAd(AdUnit::Banner), nullptr);

    // An entry without content ends the delivery: what was built stays,
    // nothing is fetched and the unit stays unavailable.
    auto broken = Entry("b");
    broken.contentAssetsUrl.clear();
    // Entries are built in order, so a is already in the queue when the missing content of b
    // throws. Fetching begins only after all entries are built, hence no download, not even for a.
    EXPECT_THROW(d.service->RewardedAds().SetWaterfallsData({Entry("a"), broken}),
                 rt::KeyNotFoundException);
    EXPECT_FALSE(d.service->RewardedAds().IsAvailable());
    EXPECT_EQ(d.service->RewardedAds().Queue("default")->Size(), 1u);
    EXPECT_TRUE(d.downloads.Started().empty());
}

TEST_F(QueueTest, OneDownloadPerUrlAndArrivedFilesFillNewAdsAtOnce) {
    DirectService d;
    auto& m = d.service->AssetsDownloadManager();
    auto a = std::make_shared<CP::AdData>(), b = std::make_shared<CP::AdData>(),
         c = std::make_shared<CP::AdData>();
    // The flag picks which path the file fills: true the content, false the host page. Both
    // requests here are for one address, so b joins the download already running for a and both
    // ads are filled when it completes.
    m.QueueAssetDownload(Url("shared.png"), true, a, 2);
    m.QueueAssetDownload(Url("shared.png"), true, b, 2);
    EXPECT_EQ(d.downloads.Started(), std::vector<std::string>{Url("shared.png")});
    d.downloads.Complete(Url("shared.png"));
    EXPECT_EQ(a->LocalContentAssetUrl(), "/cache/shared.png");
    EXPECT_EQ(b->LocalContentAssetUrl(), "/cache/shared.png");
    // Asked again after it arrived: filled at once, nothing downloaded.
    m.QueueAssetDownload(Url("shared.png"), false, c, 2);
    EXPECT_EQ(c->LocalHostAssetUrl(), "/cache/shared.png");
    EXPECT_EQ(d.downloads.Started().size(), 1u);
}

TEST_F(QueueTest, AtMostTheLimitRunsAndEveryEndStartsTheNext) {
    // Room for three downloads at a time: f0 to f2 start, f3 and f4 wait.
    DirectService d(1, 3);
    auto& m = d.service->AssetsDownloadManager();
    for (int i = 0; i < 5; ++i)
        m.QueueAssetDownload(Url("f" + std::to_string(i)), true, std::make_shared<CP::AdData>(), 2);
    EXPECT_EQ(d.downloads.Started().size(), 3u);
    EXPECT_EQ(m.ActiveDownloads(), 3);
    d.downloads.Complete(Url("f0"));
    EXPECT_EQ(d.downloads.Started().size(), 4u);
    // A failure frees its slot just as a success does. Completing f0 started f3, and failing f1
    // starts f4, so the total goes from 3 to 4 to 5.
    d.downloads.Fail(Url("f1"));
    EXPECT_EQ(d.downloads.Started().size(), 5u);
    // Equal priorities leave in the order asked for.
    EXPECT_EQ(d.downloads.Started()[3], Url("f3"));
    EXPECT_EQ(d.downloads.Started()[4], Url("f4"));
    EXPECT_TRUE(log->Contains(engine::LogType::Error, "[CP] Could not download asset " + Url("f1")));
    // A failed file is never tried again in the run.
    auto late = std::make_shared<CP::AdData>();
    m.QueueAssetDownload(Url("f1"), true, late, 2);
    // The count stays at 5 and the late ad stays empty: the request is dropped, not queued again.
    EXPECT_EQ(d.downloads.Started().size(), 5u);
    EXPECT_TRUE(late->LocalContentAssetUrl().empty());
}

TEST_F(QueueTest, AFileAskedForAgainWhileWaitingMovesForward) {
    // With a single slot, all but the first request have to wait, which makes their order visible.
    DirectService d(1, 1);
    auto& m = d.service->AssetsDownloadManager();
    m.QueueAssetDownload(Url("running"), true, std::make_shared<CP::AdData>(), 2);
    m.QueueAssetDownload(Url("first"), true, std::make_shared<CP::AdData>(), 2);
    m.QueueAssetDownload(Url("wanted"), true, std::make_shared<CP::AdData>(), 2);
    EXPECT_TRUE(m.IsQueued(Url("wanted")));
    EXPECT_FALSE(m.IsQueued(Url("running")));  // started, no longer waiting
    m.QueueAssetDownload(Url("wanted"), true, std::make_shared<CP::AdData>(), 2);
    // Each repeated request halves the waiting priority, here from 2 to 1 and then to 0.5. The
    // smaller number goes first.
    EXPECT_FLOAT_EQ(m.WaitingPriority(Url("wanted")), 1.0f);
    m.QueueAssetDownload(Url("wanted"), true, std::make_shared<CP::AdData>(), 2);
    EXPECT_FLOAT_EQ(m.WaitingPriority(Url("wanted")), 0.5f);
    d.downloads.Complete(Url("running"));
    // At 0.5 it overtakes "first", which was asked for earlier but still waits at 2.
    EXPECT_EQ(d.downloads.Started().back(), Url("wanted"));
}

TEST_F(QueueTest, StoppingKeepsWaitingFilesOutButLetsRunningOnesFinish) {
    DirectService d(1, 1);
    auto& m = d.service->AssetsDownloadManager();
    auto running = std::make_shared<CP::AdData>();
    m.QueueAssetDownload(Url("running"), true, running, 2);
    m.QueueAssetDownload(Url("waiting"), true, std::make_shared<CP::AdData>(), 2);
    // Stopping does not cancel the running download, so its ad is still filled; the slot it frees
    // is simply not given to the waiting file.
    m.StopAllDownloads();
    d.downloads.Complete(Url("running"));
    EXPECT_EQ(running->LocalContentAssetUrl(), "/cache/running");
    EXPECT_EQ(d.downloads.Started(), std::vector<std::string>{Url("running")});
}

// The files complete on the caller's own stack, in the middle of the request. Should a lock be
// held across the downloader call and taken again on arrival, this test would hang rather than
// fail an expectation.
TEST_F(QueueTest, CachedFilesArriveInsideTheCallWithoutDeadlock) {
    DirectService d(3);
    d.downloads.instant = true;
    d.service->RewardedAds().SetWaterfallsData({Entry("a"), Entry("b"), Entry("c")});
    auto ad = Next(d);
    ASSERT_TRUE(ad);
    // Every slot must be handed back even though each download ended before its request returned.
    EXPECT_EQ(d.service->AssetsDownloadManager().ActiveDownloads(), 0);
}

TEST_F(QueueTest, WithoutAnAssetsServiceNoSlotIsLost) {
    DirectService d(1, 3);
    // The downloader now turns requests away. Each refused file goes back to waiting and gives up
    // its slot; otherwise three refusals would use up the limit of three for good.
    d.downloads.noService = true;
    auto& m = d.service->AssetsDownloadManager();
    for (int i = 0; i < 4; ++i)
        m.QueueAssetDownload(Url("g" + std::to_string(i)), true, std::make_shared<CP::AdData>(), 2);
    EXPECT_EQ(m.ActiveDownloads(), 0);
    EXPECT_EQ(m.WaitingCount(), 4u);
    // Once a service is there, the waiting files go.
    d.downloads.noService = false;
    m.QueueAssetDownload(Url("g4"), true, std::make_shared<CP::AdData>(), 2);
    // Five files are waiting by now, g0 to g4. The new request sets the queue moving and three
    // start, as many as the limit allows.
    EXPECT_EQ(d.downloads.Started().size(), 3u);
}

}  // namespace
}  // namespace cptest
