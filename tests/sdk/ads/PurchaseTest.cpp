/*
 * Checks what happens to a purchase between the game's report and the attribution SDK. Tests build
 * a store-like receipt, hand it to an AppsFlyerProvider or to the MOXTA facade, step the simulated
 * world and read the SDK's call log. The provider validates one purchase at a time, retries
 * failures after growing pauses and remembers validated transactions in the preferences, which
 * survive a relaunch. Vendor scripts are set before Relaunch and the core is started before a
 * provider is made.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "FacadeTestSupport.h"
#include "android/Device.h"
#include "sdk/ads/AppsFlyerProvider.h"
#include "sdk/ads/MOXTA.h"
#include "sdk/ads/SubscriptionReporter.h"
#include "sdk/core/Serialization/Json/Json.h"

namespace facadetest {
namespace {

using Quorvane::Serialization::Json::Json;
using Vantorp::HyperCasual::AppsFlyerProvider;
using Vantorp::HyperCasual::MOXTA;
using Vantorp::HyperCasual::Product;
using Vantorp::HyperCasual::ProductType;
using Strings = std::vector<std::string>;

// Counts back from the system clock, not from the simulated time that w->Now() gives, so stepping
// the world does not make a purchase older. For 25 hours it subtracts 90,000,000 ms.
int64_t HoursAgoMs(double hours) {
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    return now - int64_t(hours * 3600 * 1000);
}

// A store receipt nested as the store writes it: the payload is JSON text
// whose "json" member is JSON text again.
std::string Receipt(const std::string& order, double hoursAgo) {
    // The order of the entries matters: a test further down fetches the payload and the purchase
    // data by their position in these maps.
    rt::OrderedMap<std::string> data{{"orderId", order},
                                     {"purchaseTime", std::to_string(HoursAgoMs(hoursAgo))},
                                     {"purchaseToken", "token-" + order}};
    std::string json = Json::SerializeToString(data);
    // purchaseTime is a number in the store's data.
    auto at = json.find("\"purchaseTime\":\"");
    // The searched text is 16 characters long and ends with the quote that opens the value, so
    // that quote is at offset 15. Once it is erased, the next quote found is the closing one, as
    // only digits lie between, and the value is left as a bare number. This relies on the
    // serializer writing no space after the colon.
    json.erase(at + 15, 1);
    json.erase(json.find('"', at + 15), 1);
    rt::OrderedMap<std::string> payload{{"json", json}, {"signature", "sig-" + order}};
    rt::OrderedMap<std::string> receipt{{"Store", "GooglePlay"},
                                        {"TransactionID", "tx-" + order},
                                        {"Payload", Json::SerializeToString(payload)}};
    return Json::SerializeToString(receipt);
}

// All the identifiers come from the order name: for "a" the transaction is tx-a, the token token-a
// and the signature sig-a. The default age of 0.1 hours, or 6 minutes, is recent enough to be
// validated.
Product Purchase(const std::string& order, double hoursAgo = 0.1,
                 ProductType type = ProductType::Consumable) {
    Product p;
    p.definition = {"coins_" + order, "store.coins_" + order, type};
    p.metadata = {1.99, "EUR"};
    p.transactionID = "tx-" + order;
    p.receipt = Receipt(order, hoursAgo);
    return p;
}

class PurchaseTest : public FacadeTest {
protected:
    void TearDown() override {
        // Device settings outlive a test, so a system property set by one would otherwise still
        // apply in the next.
        android::Device::ResetSettings();
        FacadeTest::TearDown();
    }
    AppsFlyerProvider& Provider() {
        auto* p = w->world.GetWorld().CreateObject("AppsFlyerProvider").AddComponent<AppsFlyerProvider>();
        p->Initialize("com.example.game", "dev-key");
        return *p;
    }
    sim::CallLog& Sdk() { return sim::Attribution::Instance().Calls(); }
    // The order id of each validation asked for, in order.
    Strings Validated() {
        Strings orders;
        // The second argument is the receipt's signature, so order a is listed as "sig-a".
        for (const auto& c : Sdk().Calls("ValidateAndSendInAppPurchase")) orders.push_back(c.args[1]);
        return orders;
    }
};

TEST_F(PurchaseTest, ConversionDataBecomesTheInstallsUserProperties) {
    using K = sim::ConversionScript::Kind;
    // No media source counts as organic, and that is stored. A conversion that fails or never
    // comes is reported as unknown, and nothing is stored for it.
    struct Case {
        K kind;
        std::string mediaSource, campaign;
        std::string adNetwork, storedSource, campaignProperty;
    } cases[] = {
        {K::Organic, "", "", "organic", "organic", ""},
        {K::NonOrganic, "net_x", "summer", "net_x", "net_x", "summer"},
        {K::NonOrganic, "", "summer", "organic", "organic", "summer"},  // no media source
        {K::Never, "", "", "unknown", "", ""},                          // the 10 s time-out
        {K::Fail, "", "", "unknown", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        // The script has to be in place before Relaunch, so that the new launch runs with it.
        vendors.attribution.conversion = {c.kind, 1.0, c.mediaSource, c.campaign};
        Relaunch();
        StartCore();
        // Preferences survive a relaunch, so the source stored by the previous case would
        // otherwise show up in this one.
        engine::Prefs::DeleteAll();
        Analytics()->appInstanceId = "instance-7";
        auto& p = Provider();
        int raised = 0;
        p.ReceivedConversionData.Subscribe([&] { ++raised; });
        // Long enough for the answer after 1 s and for the 10 s time-out, so each case must have
        // raised its event exactly once by now.
        w->StepSeconds(12);
        EXPECT_EQ(raised, 1);
        EXPECT_EQ(Analytics()->properties["ad_network"], c.adNetwork);
        EXPECT_EQ(engine::Prefs::GetString(AppsFlyerProvider::AdSourceKey), c.storedSource);
        EXPECT_EQ(Analytics()->properties.count("campaign"), c.campaignProperty.empty() ? 0u : 1u);
        if (!c.campaignProperty.empty()) EXPECT_EQ(Analytics()->properties["campaign"], c.campaignProperty);
        EXPECT_EQ(Sdk().Last("SetCustomerUserId"), Strings{"instance-7"});
        EXPECT_EQ(Sdk().Count("StartAdRevenue"), 1u);
        EXPECT_EQ(Sdk().Last("SetAdditionalData"),
                  (Strings{"ads=1.0.0", "cp=1.0.0,1.0.0", "iap=1.0.0,1.0.0,1.0.0",
                           "med=" + sim::Mediation::Version(), "moxta=1.0.0-wreckway AL"}));
    }
}

TEST_F(PurchaseTest, ErrorsDoubleThePauseBeforeEachRetryAndASuccessEndsThem) {
    // Three failures and then a success, each answered after 1 s.
    vendors.attribution.validation = {{false, 1}, {false, 1}, {false, 1}, {true, 1}};
    Relaunch();
    StartCore();
    auto& p = Provider();
    int fails = 0, successes = 0;
    AppsFlyerProvider::PurchaseValidateFail().Subscribe([&] { ++fails; });
    AppsFlyerProvider::PurchaseValidateSuccess().Subscribe([&] { ++successes; });
    const double start = w->Now();
    const Product a = Purchase("a");
    p.TrackAndVerifyPurchase(a);
    // The first request goes out inside the call above, so it is entered at time 0 and counted as
    // seen before the loop starts looking for retries.
    std::vector<double> asked{0};
    size_t seen = 1;
    while (w->Now() - start < 30) {
        w->Step();
        if (Sdk().Count("ValidateAndSendInAppPurchase") > seen) {
            ++seen;
            asked.push_back(w->Now() - start);
        }
    }
    // Each answer comes 1 s after its request; then 2, 4 and 8 s of pause.
    ASSERT_EQ(asked.size(), 4u);
    // The requests are expected at about 0, 3, 8 and 17 s, well inside the 30 s loop. The
    // tolerance covers the loop noticing a request only after a whole step.
    EXPECT_NEAR(asked[1], 1 + 2, 0.11);
    EXPECT_NEAR(asked[2], asked[1] + 1 + 4, 0.11);
    EXPECT_NEAR(asked[3], asked[2] + 1 + 8, 0.11);
    EXPECT_EQ(fails, 3);
    EXPECT_EQ(successes, 1);
    EXPECT_EQ(p.ValidationFailNumber(), 0);
    // The store's purchase data and signature out of the nested receipt.
    using Map = rt::OrderedMap<std::string>;
    // Position 2 of the receipt is its Payload, and position 0 of that is the purchase data, as
    // laid out in Receipt. The SDK must be given that inner text unchanged.
    auto payload = Json::DeserializeFromString<Map>(Json::DeserializeFromString<Map>(a.receipt)->at(2).second);
    EXPECT_EQ(Sdk().Last("ValidateAndSendInAppPurchase"),
              (Strings{"", "sig-a", payload->at(0).second, "1.99", "EUR", "order_id=a",
                       "token=token-a"}));
    // The pause has a ceiling, so that a receipt that never validates keeps
    // being retried at a sane rate.
    EXPECT_EQ(AppsFlyerProvider::ValidationPause(3), 8.0f);
    // Doubling gives 8 s after three failures but would give 2 to the power of 40 seconds here, so
    // the ceiling applies.
    EXPECT_EQ(AppsFlyerProvider::ValidationPause(40), AppsFlyerProvider::MaxValidationPause);
}

TEST_F(PurchaseTest, PurchasesReportedDuringAValidationWaitLaterOnesFirst) {
    StartCore();
    auto& p = Provider();
    p.TrackAndVerifyPurchase(Purchase("a"));
    p.TrackAndVerifyPurchase(Purchase("b"));
    p.TrackAndVerifyPurchase(Purchase("c"));
    EXPECT_EQ(Validated(), Strings{"sig-a"});
    w->StepSeconds(10);
    // Purchase a was already being validated; b and c were waiting, and the latest to arrive is
    // taken first.
    EXPECT_EQ(Validated(), (Strings{"sig-a", "sig-c", "sig-b"}));
    // Validated transactions are remembered across launches and never sent again.
    Relaunch();
    StartCore();
    auto& next = Provider();
    for (const char* order : {"a", "b", "c"}) next.TrackAndVerifyPurchase(Purchase(order));
    w->StepSeconds(3);
    EXPECT_EQ(Sdk().Count("ValidateAndSendInAppPurchase"), 0u);
    // The list keeps the order of validation, not the order in which the purchases were reported.
    EXPECT_EQ(engine::Prefs::GetString(AppsFlyerProvider::BoughtPurchasesKey),
              R"(["tx-a","tx-c","tx-b"])");
}

TEST_F(PurchaseTest, OldOrUnreadablePurchasesNeverHoldUpTheQueue) {
    StartCore();
    auto& p = Provider();
    // A purchase from 25 hours ago is remembered and never validated.
    p.TrackAndVerifyPurchase(Purchase("old", 25));
    // No purchase is left in the validation slot, so the next one can start at once.
    EXPECT_FALSE(p.ActualValidatedPurchase().has_value());
    EXPECT_TRUE(p.IsPurchaseAlreadyBought(Purchase("old", 25)));
    p.TrackAndVerifyPurchase(Purchase("old", 25));

    Product broken = Purchase("broken");
    // Cut off before the closing brace, so it cannot be parsed as JSON.
    broken.receipt = "{\"Payload\": 42";
    engine::LogCapture log;
    p.TrackAndVerifyPurchase(broken);
    EXPECT_FALSE(p.ActualValidatedPurchase().has_value());
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "the receipt has no purchase data"));
    // Unlike the purchase that was too old, an unreadable one is not remembered, so a later report
    // of it is not turned away as already bought.
    EXPECT_FALSE(p.IsPurchaseAlreadyBought(broken));

    p.TrackAndVerifyPurchase(Purchase("fresh"));
    w->StepSeconds(3);
    EXPECT_EQ(Validated(), Strings{"sig-fresh"});
    EXPECT_TRUE(p.IsPurchaseAlreadyBought(Purchase("fresh")));

    // A stored list that cannot be read starts empty, with an error.
    Relaunch();
    StartCore();
    // Replaces the list that held the fresh purchase. The provider is made only afterwards, so it
    // meets the damaged text and no longer knows that purchase.
    engine::Prefs::SetString(AppsFlyerProvider::BoughtPurchasesKey, "[\"tx-a\",");
    engine::LogCapture bad;
    EXPECT_FALSE(Provider().IsPurchaseAlreadyBought(Purchase("fresh")));
    EXPECT_TRUE(bad.Contains(engine::LogType::Error, "Can't Deserialize bought purchases"));
}

TEST_F(PurchaseTest, TheFacadeRoutesPurchasesAndHoldsThemUntilAttributionStarts) {
    StartCore();
    StartFacade();
    MOXTA::TrackPurchase(Purchase("a"), nullptr, false);
    MOXTA::TrackTenjinPurchase(Purchase("b"));
    struct Deferred : Vantorp::HyperCasual::IStoreExtensions {
        bool IsPurchaseDeferred(const Product&) const override { return true; }
    } deferred;
    MOXTA::TrackPurchase(Purchase("later"), &deferred, false);
    // The deferred purchase is dropped and not held, so just two of the three reports are waiting.
    EXPECT_EQ(MOXTA::Instance()->QueuedPurchases(), 2u);
    // Consent to analytics alone is enough to create the attribution provider, and the step after
    // it hands over the held purchases.
    Consent()->Answer(ConsentType::Analytics, ConsentStatus::Granted);
    w->Step();
    ASSERT_NE(MOXTA::Instance()->AppsFlyer(), nullptr);
    EXPECT_EQ(MOXTA::Instance()->QueuedPurchases(), 0u);
    w->StepSeconds(4);
    // Oldest first: the first goes straight to validation, the second waits.
    EXPECT_EQ(Validated(), (Strings{"sig-a", "sig-b"}));

    // A subscription goes to the subscription reporter, never to attribution.
    ASSERT_NE(MOXTA::Instance()->Subscriptions(), nullptr);
    // Clears the validations logged so far, so that the counts below cover the subscription only.
    Sdk().Clear();
    MOXTA::TrackPurchase(Purchase("sub", 0.1, ProductType::Subscription), nullptr, false);
    w->StepSeconds(2);
    EXPECT_EQ(Sdk().Count("ValidateAndSendInAppPurchase") + Sdk().Count("SendEvent"), 0u);

    // Switched off, subscriptions are an attribution event; renewals say so.
    Remote()->Load({{"HC_SUB_TRACKING", "FALSE"}});
    // The same subscription is reported twice: the first report is a new one, and the second
    // counts as a renewal.
    for (int i = 0; i < 2; ++i)
        MOXTA::TrackPurchase(Purchase("sub", 0.1, ProductType::Subscription), nullptr, false);
    auto events = Sdk().Calls("SendEvent");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].args, (Strings{"af_subscribe", "af_content_id=store.coins_sub",
                                       "af_currency=EUR", "af_revenue=1.99", "renewal=false"}));
    EXPECT_EQ(events[1].args.back(), "renewal=true");
}

TEST_F(PurchaseTest, TheDebugPropertyKeepsPurchasesFromAttribution) {
    android::Device::Update([](android::DeviceSettings& d) {
        // The property is set before the core starts, and it stops both the validation of
        // purchases and the subscription event.
        d.utils.systemProperties["debug.purchase.moxta"] = "enabled";
    });
    StartCore();
    auto& p = Provider();
    p.TrackAndVerifyPurchase(Purchase("a"));
    p.TrackSubscription(Purchase("sub", 0.1, ProductType::Subscription));
    w->StepSeconds(3);
    EXPECT_EQ(Sdk().Count("ValidateAndSendInAppPurchase") + Sdk().Count("SendEvent"), 0u);
}

TEST_F(PurchaseTest, SwitchedOffAtStartTheFacadeMakesNoSubscriptionReporter) {
    auto local = DefaultLocal();
    local["HC_SUB_TRACKING"] = "FALSE";
    StartCore(local);
    StartFacade();
    EXPECT_EQ(MOXTA::Instance()->Subscriptions(), nullptr);
    EXPECT_EQ(w->world.GetWorld().Find("MOXTA/SubscriptionReporter"), nullptr);
    // Finding this object shows that the facade did start and that looking up children by path
    // works, so the null result above really means there is no reporter.
    EXPECT_NE(w->world.GetWorld().Find("MOXTA/AnalyticsTracker"), nullptr);
}

}  // namespace
}  // namespace facadetest
