// The ad server's queue request and the display events, against the
// loopback server.

#include <regex>
#include <thread>

#include "CrossPromoTestSupport.h"
#include "sdk/core/Metadata/SystemLocaleProvider.h"
#include "sdk/crosspromo/Telk/TelkImpressionTarget.h"

namespace cptest {
namespace {

using wreckway::adserver::Action;
namespace Telk = CP::Telk;
// Expected in place of the advertising identifier when consent for it is denied.
constexpr const char* kZero = "00000000-0000-0000-0000-000000000000";

// Runs the Telk source through a started core against the loopback server. Consent decides when
// the queue request leaves and which identifier it carries: a preset answer lets it go at once,
// otherwise it waits for Consent()->Answer. Tests therefore set presets and server scripts before
// StartCore, then call Settle before looking at requests, queues or the log.
class TelkTest : public CrossPromoTest {
protected:
    // Generous: the largest hostile answer takes seconds to read on a loaded
    // sanitizer build, and a settled queue ends the wait at once.
    Telk::QueueOutcome Settle() {
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. After a timeout the last outcome is still returned.
        EXPECT_TRUE(Telk::TelkWaterfallSource::WaitForQueue(std::chrono::seconds(30)));
        return Telk::TelkWaterfallSource::LastQueueOutcome();
    }
    // Has to come before StartCore. With the answer already there, the request goes out without
    // waiting for one.
    void Deny() { FakeConsent::preset[ConsentType::AdvertisingIdentifier] = ConsentStatus::Denied; }
    // Nothing more is sent for a while.
    void Quiet() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }
};

TEST_F(TelkTest, DeniedConsentQueriesOnceWithTheZeroIdentifier) {
    Deny();
    StartCore();
    EXPECT_EQ(Settle(), Telk::QueueOutcome::Ok);
    auto queries = server->Requests("/api/queue");
    ASSERT_EQ(queries.size(), 1u);  // the base address's own path is dropped
    // The body is compared character for character, so member order and the explicit null count
    // too. Region and language are taken from the locale provider, which lets the test pass on a
    // machine with any locale.
    EXPECT_EQ(queries[0].body,
              std::string(R"({"idfa":")") + kZero +
                  R"(","idfv":null,"appId":"com.vantorp.wreckway","regionCode":")" +
                  Quorvane::Metadata::SystemLocaleProvider::RegionInfo()->TwoLetterISORegionName() +
                  R"(","deviceLanguage":")" +
                  Quorvane::Metadata::SystemLocaleProvider::CultureInfo()->TwoLetterISOLanguageName() +
                  R"(","adUnits":["banner","video","interstitial","rewarded"]})");
    // Only the start is checked, which leaves room for a charset after the media type.
    EXPECT_EQ(queries[0].contentType.rfind("application/json", 0), 0u);
    // Under denied consent the platform is not even asked for the identifier; it is not fetched
    // and then replaced.
    EXPECT_EQ(AdId()->fetches.load(), 0);
    EXPECT_TRUE(log->Contains("Querying " + server->BaseUrl() + "/api/queue on attempt 1 of 3"));
    EXPECT_TRUE(log->Contains("[CP] Received waterfalls for Rewarded. Entries: 3"));
    EXPECT_EQ(Service()->RewardedAds().Queue("default")->Size(), 3u);
    EXPECT_EQ(Service()->Banners().Queue("default")->Size(), 2u);
}

TEST_F(TelkTest, AnUnansweredConsentWaitsForTheIdentifiersOwnAnswer) {
    StartCore();
    // Proving that nothing was sent needs some time to pass, since a request could otherwise leave
    // just after the check.
    Quiet();
    // An answer to another consent type must not release the waiting request.
    Consent()->Answer(ConsentType::Analytics, ConsentStatus::Granted);
    Quiet();
    EXPECT_EQ(server->Count("/api/queue"), 0u);
    EXPECT_EQ(AdId()->fetches.load(), 0);
    Consent()->Answer(ConsentType::AdvertisingIdentifier, ConsentStatus::Granted);
    EXPECT_EQ(Settle(), Telk::QueueOutcome::Ok);
    // The queue request and the display-event target each ask once.
    EXPECT_EQ(AdId()->fetches.load(), 2);
    // A loopback server may be told the identifier; logs never see it.
    EXPECT_NE(server->Requests("/api/queue").at(0).body.find(AdId()->id), std::string::npos);
    // Repeats the same answer after the request has gone out. It must not start a second one, so
    // the count stays at 1.
    Consent()->Answer(ConsentType::AdvertisingIdentifier, ConsentStatus::Granted);
    Quiet();
    EXPECT_EQ(server->Count("/api/queue"), 1u);
}

TEST_F(TelkTest, FailedAnswersAreRetriedThreeSecondsApart) {
    // One round: the scripted answers, the number of requests they should cause, the waits in
    // seconds between those requests, the final outcome and one warning. In the second round the
    // two scripted failures run out and the third attempt gets the ordinary answer, so it ends Ok.
    struct Case {
        std::vector<Action> script;
        size_t queries;
        std::vector<double> waits;
        Telk::QueueOutcome outcome;
        const char* warning;
    } cases[] = {
        {{Action::Status(503), Action::Status(503), Action::Status(503)}, 3, {3.0, 3.0},
         Telk::QueueOutcome::Failed,
         "[telk] Could not fetch data from server on attempt 3 of 3. Http return code: "
         "ServiceUnavailable. Waiting 3 seconds to retry."},
        {{Action::Drop(), Action::Status(500)}, 3, {3.0, 3.0}, Telk::QueueOutcome::Ok,
         "[telk] Could not fetch data from server on attempt 1 of 3. Http return code: 0. Waiting 3 "
         "seconds to retry."},
    };
    for (const auto& c : cases) {
        Deny();
        // The request count is checked per round, so the previous round's three requests have to
        // go first.
        server->ClearRequests();
        server->Script("/api/queue", c.script);
        // The list of waits keeps growing over the rounds. Remembering its length lets the
        // comparison take only the new part: three attempts have two waits between them.
        size_t before = Waits().size();
        StartCore();
        EXPECT_EQ(Settle(), c.outcome);
        EXPECT_EQ(server->Count("/api/queue"), c.queries);
        auto waits = Waits();
        EXPECT_EQ(std::vector<double>(waits.begin() + long(before), waits.end()), c.waits);
        EXPECT_TRUE(log->Contains(engine::LogType::Warning, c.warning)) << c.warning;
        log->Clear();
    }
    // The first case ended with the final error and no ads.
}

TEST_F(TelkTest, ABadRequestIsNotRetriedAndItsLogHidesTheIdentifier) {
    FakeConsent::preset[ConsentType::AdvertisingIdentifier] = ConsentStatus::Granted;
    // Only one 400 is scripted. A retry would get the ordinary answer and end Ok, so a wrong retry
    // shows in both the outcome and the count.
    server->Script("/api/queue", {Action::Status(400, "missing field")});
    StartCore();
    EXPECT_EQ(Settle(), Telk::QueueOutcome::Failed);
    EXPECT_EQ(server->Count("/api/queue"), 1u);
    EXPECT_TRUE(log->Contains(engine::LogType::Error,
                              "[telk] Bad Request. No retry attempts will be made.\nRequest sent:{\"idfa\":\"********"));
    EXPECT_TRUE(log->Contains("\nResponse received:missing field"));
    // Goes through the entire log, because the request body is logged with the error and the real
    // identifier was in that body.
    for (const auto& e : log->Entries()) EXPECT_EQ(e.message.find(AdId()->id), std::string::npos);
}

TEST_F(TelkTest, NoContentAndEmptyUnits) {
    Deny();
    // A 204 counts as a finished answer: the outcome is Empty, not Failed, and there is no second
    // request.
    server->Script("/api/queue", {Action::Status(204)});
    StartCore();
    EXPECT_EQ(Settle(), Telk::QueueOutcome::Empty);
    EXPECT_TRUE(log->Contains("[telk] queue request was successful, but no content is available for this app."));
    EXPECT_EQ(server->Count("/api/queue"), 1u);

    // An empty banner list warns; the other units still get theirs.
    log->Clear();
    server->SetQueueBody(R"({"appId":"com.other","queueAdUnits":{"banners":[],
        "rewarded":[{"appId":"r","appName":"R","clickUrl":"","impressionUrl":"","mediaType":"image",
        "assets":{"htmlUrl":"{{BASE}}/cdn/rewarded.html","videoUrl":"{{BASE}}/cdn/rally_full.png"}}]}})");
    StartCore();
    EXPECT_EQ(Settle(), Telk::QueueOutcome::Ok);
    EXPECT_TRUE(log->Contains("[telk] Response for banners was successful, but the queue is empty!"));
    // The body above has no member for embedded squares at all, and that is reported just like the
    // empty banner list.
    EXPECT_TRUE(log->Contains("[telk] Response for embedded squares was successful, but the queue is empty!"));
    // A different app id is only a warning; the rewarded entry from the same answer is still
    // queued.
    EXPECT_TRUE(log->Contains(
        "[telk] Queue response has a different app id than queried!. Queried: `com.vantorp.wreckway` Got: `com.other`"));
    EXPECT_EQ(Service()->RewardedAds().Queue("default")->Size(), 1u);
    EXPECT_FALSE(Service()->Banners().IsAvailable());
}

TEST_F(TelkTest, WithNoUnitAskedForNothingIsSent) {
    Deny();
    CoreSetup setup;
    setup.banners = setup.squares = setup.interstitials = setup.rewarded = false;
    StartCore(setup);
    // The outcome is ignored, but the call still checks something: the wait must end as settled
    // even though no request is made.
    Settle();
    Quiet();
    EXPECT_EQ(server->Count("/api/queue"), 0u);
    EXPECT_TRUE(log->Contains("[telk] There's no ad unit for which 'Use' is marked as 'true' in the "
                              "Telk Config Node. Won't query service for ads."));
}

TEST_F(TelkTest, HostileAnswersNeverCrash) {
    // Over the size the connector reads.
    std::string many = R"({"appId":"com.vantorp.wreckway","queueAdUnits":{"rewarded":[)";
    // Each entry takes about a hundred characters, so 12000 of them pass a million. The result is
    // well-formed JSON, which leaves its size as the reason for Failed.
    for (int i = 0; i < 12000; ++i)
        many += std::string(i ? "," : "") + R"({"appId":"a)" + std::to_string(i) +
                R"(","assets":{"htmlUrl":"{{BASE}}/cdn/rewarded.html","videoUrl":"{{BASE}}/cdn/x)" +
                std::to_string(i) + R"(.png"}})";
    many += "]}}";
    // Failed stands for a body that gives no usable object, Empty for one without any unit, and Ok
    // for one whose entries could be read, even if none of them can become an ad.
    struct Case {
        std::string body;
        Telk::QueueOutcome outcome;
    } cases[] = {
        {"{\"appId\":", Telk::QueueOutcome::Failed},
        {"null", Telk::QueueOutcome::Failed},
        {"", Telk::QueueOutcome::Failed},
        {R"({"appId":5,"queueAdUnits":[1,2]})", Telk::QueueOutcome::Empty},
        // Wrong types read as empty members: entries without files, never handed out.
        {R"({"queueAdUnits":{"banners":"x","rewarded":[7,null,{"assets":3}]}})", Telk::QueueOutcome::Ok},
        {R"({"queueAdUnits":{"rewarded":[{"appId":"t","assets":{"htmlUrl":"{{BASE}}/cdn/..%2F..%2Fqueue.json",
            "videoUrl":"{{BASE}}/cdn/../../../etc/passwd"}}]}})", Telk::QueueOutcome::Ok},
        {many, Telk::QueueOutcome::Failed},
    };
    for (const auto& c : cases) {
        Deny();
        server->SetQueueBody(c.body);
        StartCore();
        auto outcome = Settle();
        // Cutting the body to 80 characters keeps the huge one out of a failure message.
        EXPECT_EQ(outcome, c.outcome) << c.body.substr(0, 80);
        // Holds for each outcome: even Ok must not lead to an ad here, as none of these entries
        // has files that can be shown.
        EXPECT_EQ(Service()->GetAd(CP::AdUnit::Rewarded), nullptr);
    }
    // The traversal attempt was fetched as a plain name and refused by the server.
    PumpUntil([] { return rt::http::HttpClient::ActiveCalls() == 0; });
    for (const auto& f : std::filesystem::recursive_directory_iterator(folder))
        EXPECT_EQ(f.path().filename().string().find("passwd"), std::string::npos) << f.path();
}

TEST_F(TelkTest, WideBannersTakeTheLargeCreative) {
    Deny();
    // Set before the start, because the banner size decides which creative is chosen when the
    // answer is read.
    CP::BannerController::SetSupportedBannerSize(728, 90);
    StartCore();
    EXPECT_EQ(Settle(), Telk::QueueOutcome::Ok);
    // A settled queue only means that the answer was read. The creative still has to be downloaded
    // before the banner is available.
    ASSERT_TRUE(PumpUntil([this] { return Service()->IsAdAvailable(CP::AdUnit::Banner); }));
    auto banner = Service()->GetAd<CP::Banner>();
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->CurrentlyDisplayedAdInfo().creationId, server->BaseUrl() + "/cdn/rally_728.png");
    EXPECT_EQ(banner->CurrentlyDisplayedAdInfo().placementIdentifier, "default");
    EXPECT_EQ(server->Count("/test/banner.html"), 1u);
}

TEST_F(TelkTest, AConsentAnswerAfterTheServiceStoppedIsIgnored) {
    StartCore();
    // Taken before Deinitialize so that the answer can still be given afterwards. No consent was
    // preset, so the request was waiting for exactly this answer when the core stopped.
    auto consent = Consent();
    Core::Deinitialize();
    consent->Answer(ConsentType::AdvertisingIdentifier, ConsentStatus::Granted);
    Quiet();
    EXPECT_EQ(server->Count("/api/queue"), 0u);
}

TEST_F(TelkTest, AddressesAndIdentifierTransport) {
    // Scheme, host and port are kept, while the path /a/b and the query are replaced by the given
    // path.
    EXPECT_EQ(Telk::ServiceAddress("https://h.example:8443/a/b?c=d", "api/event"),
              "https://h.example:8443/api/event");
    EXPECT_THROW(Telk::ServiceAddress("not an address", "api/queue"), rt::ArgumentException);
    EXPECT_TRUE(Telk::MayCarryIdentifier("https://h.example/"));
    EXPECT_TRUE(Telk::MayCarryIdentifier("http://127.0.0.1:9/"));
    // Plain http is accepted for the loopback address only; for other hosts the identifier needs
    // https.
    EXPECT_FALSE(Telk::MayCarryIdentifier("http://h.example/"));
    Telk::TelkConfigNode node;
    node.serviceUrl = Telk::TelkConfigNode::PlainDefaultServiceUrl;
    EXPECT_TRUE(node.UpgradeVersion());
    EXPECT_EQ(node.serviceUrl, Telk::TelkConfigNode::DefaultServiceUrl);
    // True means that the node was changed. The first call replaced the plain default address, so
    // the second finds nothing to do.
    EXPECT_FALSE(node.UpgradeVersion());
    EXPECT_EQ(Telk::StatusCodeName(503), "ServiceUnavailable");
    // A code without a known name comes back as its number.
    EXPECT_EQ(Telk::StatusCodeName(599), "599");
}

// Tests the display events with a target that each test makes and ends itself, next to the one in
// the service's chain. Consent is preset before StartCore, and the target is initialised after it.
class DisplayEventTest : public TelkTest {
protected:
    void SetUp() override {
        TelkTest::SetUp();
        // Uses up the queue request that StartCore causes: it ends without content, so no ads or
        // downloads mix with the event requests.
        server->Script("/api/queue", {Action::Status(204)});
    }
    // Leaves the impression address empty, which is the condition for this target to report an ad
    // at all.
    CP::DisplayedAdInfo Info() {
        CP::DisplayedAdInfo i;
        i.placementIdentifier = "default";
        i.creationId = "http://cdn/creative.png";
        i.promotedAppId = "com.wreckway.farm";
        i.promotedAppName = "Farm Frenzy";
        i.promotedMediaType = "image";
        i.clickTrackingUrl = "http://click";
        return i;
    }
    // Reads the result after the wait, so a failed event must come back as false and not as a
    // faulted task.
    bool Report(Telk::TelkImpressionTarget& t, CP::AdUnit unit, CP::DisplayedAdInfo info) {
        auto task = t.ExecuteImpression(unit, info);
        task.Wait();
        return task.Result();
    }
};

TEST_F(DisplayEventTest, AdsWithoutTheirOwnAddressAreReportedUnderConsent) {
    FakeConsent::preset = {{ConsentType::Analytics, ConsentStatus::Granted},
                           {ConsentType::AdvertisingIdentifier, ConsentStatus::Granted}};
    StartCore();
    Telk::TelkImpressionTarget target;
    target.Initialize();
    EXPECT_EQ(target.StoredIdentifier(), AdId()->id);

    auto withOwn = Info();
    withOwn.impressionTrackingUrl = "http://imp";
    // An ad with its own impression address is left to the default impression target, so false
    // comes without a request.
    EXPECT_FALSE(Report(target, CP::AdUnit::Rewarded, withOwn));
    EXPECT_EQ(server->Count("/api/event"), 0u);

    EXPECT_TRUE(Report(target, CP::AdUnit::EmbeddedSquare, Info()));
    auto events = server->Requests("/api/event");
    ASSERT_EQ(events.size(), 1u);
    // An embedded square is sent as "default", while a banner further down is sent as "banner".
    EXPECT_EQ(events[0].body,
              R"({"eventType":"display","adUnitType":"default","promotedAppName":"Farm Frenzy",)"
              R"("promotedAppId":"com.wreckway.farm","promotedAppType":"image","clickTrackingUrl":"http://click",)"
              R"("assetUrl":"http://cdn/creative.png","idfa":")" + AdId()->id +
                  R"(","idfv":null,"appId":")" + engine::AppPlatform::Identifier() + R"("})");

    // Withdrawn identifier consent: the zero identifier, though the real one is kept.
    Consent()->Answer(ConsentType::AdvertisingIdentifier, ConsentStatus::Denied);
    // Consent is looked at for each report, not just at Initialize: the same target now sends
    // zeros, while StoredIdentifier is unchanged.
    EXPECT_TRUE(Report(target, CP::AdUnit::Banner, Info()));
    EXPECT_NE(server->Requests("/api/event").at(1).body.find(std::string("\"idfa\":\"") + kZero), std::string::npos);
    EXPECT_NE(server->Requests("/api/event").at(1).body.find("\"adUnitType\":\"banner\""), std::string::npos);
    EXPECT_EQ(target.StoredIdentifier(), AdId()->id);

    // No analytics consent: nothing sent.
    Consent()->Answer(ConsentType::Analytics, ConsentStatus::Denied);
    // Without analytics consent the target declines before sending, so the count stays at the 2
    // events from above.
    EXPECT_FALSE(Report(target, CP::AdUnit::Banner, Info()));
    EXPECT_EQ(server->Count("/api/event"), 2u);
    target.Deinitialize();
}

TEST_F(DisplayEventTest, AFailedEventIsLoggedOnceAndNotCountedAsReported) {
    FakeConsent::preset = {{ConsentType::Analytics, ConsentStatus::Granted},
                           {ConsentType::AdvertisingIdentifier, ConsentStatus::Granted}};
    StartCore();
    Telk::TelkImpressionTarget target;
    target.Initialize();
    // One answer for each of the three reports below: 500 for the first, a dropped connection for
    // the second, and 503 for the one through the service's chain.
    server->Script("/api/event", {Action::Status(500, "boom"), Action::Drop(), Action::Status(503)});
    EXPECT_FALSE(Report(target, CP::AdUnit::Rewarded, Info()));
    // A failed event is not sent again, unlike a failed queue request.
    EXPECT_EQ(server->Count("/api/event"), 1u);
    EXPECT_TRUE(log->Contains(engine::LogType::Error,
                              "[telk] Impression event failed server-side.\nHttp code:InternalServerError\nMessage:\nboom\nPayload: {"));
    // The error above includes the payload, so this shows that the identifier is masked there as
    // well.
    for (const auto& e : log->Entries()) EXPECT_EQ(e.message.find(AdId()->id), std::string::npos);
    // Without any answer the failure is logged as a warning; an answer with an error status was
    // logged as an error.
    EXPECT_FALSE(Report(target, CP::AdUnit::Rewarded, Info()));
    EXPECT_TRUE(log->Contains(engine::LogType::Warning, "[telk] Failed to send impression event.\nException:"));
    EXPECT_EQ(server->Count("/api/event"), 2u);

    // Through the service's chain: no target took it.
    log->Clear();
    // The ad has no impression address, so the default target declines first; the Telk target then
    // gets the 503 and answers false too. The request ends later, hence the pumping.
    Service()->ExecuteImpression(CP::AdUnit::Rewarded, Info());
    ASSERT_TRUE(PumpUntil([this] { return log->Contains("[cp] Could not find suitable target for impression!"); }));
    target.Deinitialize();
}

}  // namespace
}  // namespace cptest
