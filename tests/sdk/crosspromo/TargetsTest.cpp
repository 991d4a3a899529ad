// Click and impression targets against the loopback ad server, and the
// installed-app filter.

#include "CrossPromoTestSupport.h"
#include "android/Classes.h"
#include "android/Device.h"
#include "android/Java.h"
#include "sdk/crosspromo/Targets.h"

namespace cptest {
namespace {

using wreckway::adserver::Action;

// Runs single targets directly, outside any service chain. A true result means the target took the
// click or impression; false means a chain would ask the next one. What a click opened is read
// from the engine's list, what was fetched from the loopback server's.
class TargetsTest : public CrossPromoTest {
protected:
    // Initialises the target before handing it back by value, so T must be copyable or movable
    // together with what Initialize set up.
    template <class T>
    T Made() {
        T t;
        t.Initialize();
        return t;
    }
    // Blocks until the task ends. It suits only tasks expected to succeed; a test that expects a
    // fault keeps the task and looks at IsFaulted.
    static bool Wait(const rt::Task<bool>& t) {
        t.Wait();
        return t.Result();
    }
    // Whether the alternative address is empty decides which target takes the click, so it
    // defaults to empty.
    CP::DisplayedAdInfo Info(const std::string& click, const std::string& alternative = "") {
        CP::DisplayedAdInfo info;
        info.clickTrackingUrl = click;
        info.alternativeClickUrl = alternative;
        return info;
    }
    // The list belongs to the engine platform and grows with each opened address, hence the
    // ClearOpenedURLs calls between steps.
    std::vector<std::string> Opened() { return engine::AppPlatform::OpenedURLs(); }
};

TEST_F(TargetsTest, TheStoreRedirectOpensTheStorePageWithTheQueryUnchanged) {
    auto target = Made<CP::RedirectAndOpenStoreClickTarget>();
    auto base = server->BaseUrl();
    EXPECT_TRUE(Wait(target.ExecuteClick(CP::AdUnit::Rewarded, Info(base + "/click/com.wreckway.rally"))));
    EXPECT_EQ(Opened(), std::vector<std::string>{
                            "market://details?id=com.wreckway.rally&referrer=wreckway-adserver"});
    // Redirects are not followed: nothing beyond the click address was asked for.
    EXPECT_EQ(server->Requests().size(), 1u);

    engine::AppPlatform::ClearOpenedURLs();
    // Here the click address itself is opened, and the target still counts the click as taken.
    EXPECT_TRUE(Wait(target.ExecuteClick(CP::AdUnit::Rewarded, Info(base + "/click200/x"))));
    EXPECT_EQ(Opened(), std::vector<std::string>{base + "/click200/x"});

    // With an alternative address, or no click address, it leaves the click alone.
    EXPECT_FALSE(Wait(target.ExecuteClick(CP::AdUnit::Rewarded, Info(base + "/click/x", base + "/landing/x"))));
    EXPECT_FALSE(Wait(target.ExecuteClick(CP::AdUnit::Rewarded, Info(""))));
}

TEST_F(TargetsTest, AnUnreachableOrHostileClickFallsToTheDefaultTarget) {
    auto redirect = Made<CP::RedirectAndOpenStoreClickTarget>();
    auto fallback = Made<CP::DefaultClickTarget>();
    auto base = server->BaseUrl();
    struct Case {
        Action answer;
        const char* why;
    } cases[] = {
        {Action::Drop(), "dropped"},
        {[] {
             // Built in a lambda because the location has to be set on the action after Status has
             // made it, which a plain initialiser cannot do.
             auto a = Action::Status(302);
             a.location = "file:///etc/passwd";
             return a;
         }(),
         "a redirect to a local file"},
        {Action::Status(302), "a redirect without a Location"},
    };
    for (const auto& c : cases) {
        server->Script("/click/x", {c.answer});
        engine::AppPlatform::ClearOpenedURLs();
        // The redirect target must refuse without opening anything; otherwise the fallback below
        // would open a second page for the same click.
        EXPECT_FALSE(Wait(redirect.ExecuteClick(CP::AdUnit::Banner, Info(base + "/click/x")))) << c.why;
        EXPECT_TRUE(Opened().empty()) << c.why;
        EXPECT_TRUE(Wait(fallback.ExecuteClick(CP::AdUnit::Banner, Info(base + "/click/x")))) << c.why;
        EXPECT_EQ(Opened(), std::vector<std::string>{base + "/click/x"}) << c.why;
    }
}

TEST_F(TargetsTest, AnAlternativeAddressIsOpenedAndTheClickOnlyPinged) {
    auto fallback = Made<CP::DefaultClickTarget>();
    auto base = server->BaseUrl();
    EXPECT_TRUE(Wait(fallback.ExecuteClick(CP::AdUnit::Rewarded,
                                           Info(base + "/click200/tower", base + "/landing/tower"))));
    EXPECT_EQ(Opened(), std::vector<std::string>{base + "/landing/tower"});
    EXPECT_EQ(server->Count("/click200/tower"), 1u);
    EXPECT_EQ(server->Count("/landing/tower"), 0u);  // opened, never fetched
    // A ping that cannot be sent fails the target, after the address was opened.
    server->Script("/click200/tower", {Action::Drop()});
    // The task is kept instead of passed to the helper above, because the point is its fault. Wait
    // returns normally for a faulted task here.
    auto failed = fallback.ExecuteClick(CP::AdUnit::Rewarded, Info(base + "/click200/tower", base + "/landing/tower"));
    failed.Wait();
    EXPECT_TRUE(failed.IsFaulted());
    // Addresses that are no web or store address are never opened.
    engine::AppPlatform::ClearOpenedURLs();
    // A refused alternative is not replaced by the click address, although that one is a web
    // address: nothing is opened and the result is false.
    EXPECT_FALSE(Wait(fallback.ExecuteClick(CP::AdUnit::Rewarded, Info(base + "/click200/t", "javascript:alert(1)"))));
    EXPECT_FALSE(Wait(fallback.ExecuteClick(CP::AdUnit::Rewarded, Info("intent://evil#Intent;end"))));
    EXPECT_TRUE(Opened().empty());
}

TEST_F(TargetsTest, ImpressionsAreTriedThreeTimesAtOnce) {
    CP::DefaultImpressionTarget target;
    CP::DisplayedAdInfo info;
    // With no tracking address the target declines without a request, which leaves the impression
    // to later targets in a chain.
    EXPECT_FALSE(Wait(target.ExecuteImpression(CP::AdUnit::Rewarded, info)));
    EXPECT_TRUE(server->Requests().empty());

    info.impressionTrackingUrl = server->BaseUrl() + "/imp/r";
    // Two scripted failures use up attempts 1 and 2; the third gets the server's ordinary answer
    // and succeeds, so three requests are counted.
    server->Script("/imp/r", {Action::Status(500), Action::Drop()});
    EXPECT_TRUE(Wait(target.ExecuteImpression(CP::AdUnit::Rewarded, info)));
    EXPECT_EQ(server->Count("/imp/r"), 3u);
    EXPECT_TRUE(log->Contains("[cp] Can't execute impression request on attempt 1 of 3."));
    EXPECT_TRUE(log->Contains("[cp] Can't execute impression request on attempt 2 of 3."));

    log->Clear();
    server->Script("/imp/r", {Action::Status(503), Action::Status(503), Action::Status(503)});
    // The limit of two seconds shows that the attempts follow each other without a pause, unlike
    // the queue request, which waits three seconds between attempts.
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Wait(target.ExecuteImpression(CP::AdUnit::Rewarded, info)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(log->Count(engine::LogType::Warning), 3u);
    // The count runs on from the first part: 3 requests there and 3 here make 6.
    EXPECT_EQ(server->Count("/imp/r"), 6u);
}

TEST_F(TargetsTest, TheFilterRefusesInstalledApplicationsAndLetsAllThroughWhenTheBridgeFails) {
    android::Device::Update([](android::DeviceSettings& s) { s.utils.installedPackages = {"com.installed"}; });
    CP::LocalAdFilter filter;
    CP::AdFilterArgs installed{"com.installed", "com.installed", {}, {}, "Installed"};
    CP::AdFilterArgs other{"com.other", "com.other", {}, {}, "Other"};
    EXPECT_FALSE(filter.CanShowAd(installed));
    EXPECT_TRUE(filter.CanShowAd(other));
    // A device without the engine's player class: every ad passes.
    auto player = android::Bridge::FindClass(android::names::EnginePlayer);
    // Registers an empty class under the same name, so the lookup of installed packages fails. The
    // real class was fetched first and has to be put back, as the registry is static and outlives
    // this test.
    android::Bridge::RegisterClass(std::make_shared<android::JavaClass>(android::names::EnginePlayer));
    EXPECT_TRUE(filter.CanShowAd(installed));
    android::Bridge::RegisterClass(player);
    // The editor filter passes even the application that the device filter refused.
    EXPECT_TRUE(CP::EditorAdFilter().CanShowAd(installed));
}

}  // namespace
}  // namespace cptest
