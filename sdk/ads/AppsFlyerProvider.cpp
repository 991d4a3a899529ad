/*
 * Connects the game to the AppsFlyer SDK: starts it, turns its conversion data into analytics
 * properties and a stored ad source, and has store purchases validated through it. Conversion and
 * validation callbacks are moved to the main thread by OnMain before they change provider state.
 * Purchases are validated one at a time: actual_ holds the one in flight, validationList_ holds
 * those waiting, and each answer schedules the next attempt after a pause that grows with
 * failures. Transaction ids that are done with are kept in Prefs, so a later run does not send
 * them again. Awake must run before Initialize, because callbacks reach the provider through
 * self_.
 */
#include "sdk/ads/AppsFlyerProvider.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/core/Debug.h"
#include "engine/prefs/Prefs.h"
#include "runtime/format/NumberFormat.h"
#include "runtime/format/NumberParse.h"
#include "sdk/ads/AndroidUtils.h"
#include "sdk/ads/MOXTA.h"
#include "sdk/core/Firebase/IFirebaseService.h"
#include "sdk/core/Log.h"
#include "sdk/core/PropertyTree.h"
#include "sdk/core/Serialization/Json/Json.h"
#include "sdk/core/Serialization/Json/JsonParser.h"
#include "sdk/core/Serialization/Json/JsonProperty.h"
#include "sdk/core/Services/Core.h"
#include "sdk/core/Threading/ThreadUtility.h"
#include "vendor/Mediation.h"

namespace Vantorp::HyperCasual {

namespace {

using Quorvane::Firebase::IFirebaseService;
using Quorvane::Serialization::Json::Json;
using Quorvane::Serialization::Json::JsonObjectType;
using Quorvane::Serialization::Json::JsonParser;
using Quorvane::Serialization::Json::JsonProperty;

sim::Attribution& Sdk() { return sim::Attribution::Instance(); }

// Shared by all provider instances, so listeners on these events are not tied to the life of one
// provider.
struct Statics {
    rt::Event<> validateSuccess, validateFail;
};
// The function-local static is built on first use, so it does not depend on the initialization
// order of other globals.
Statics& S() {
    static Statics s;
    return s;
}

// A flat JSON object as text values, JSON nulls left out; none when the text
// is not an object.
std::optional<std::map<std::string, std::string>> ParseFlatObject(const std::string& json) {
    // Parser exceptions end here as "none", so SDK callbacks and purchase tracking only have to
    // test the optional.
    try {
        auto tree = JsonParser::ParseJsonToPropertyTree(json);
        // A sequential layout is a JSON array, which has no keys to map.
        if (!tree || tree->HasSequentialLayout) return std::nullopt;
        std::map<std::string, std::string> data;
        for (const auto& [key, value] : tree->Properties()) {
            if (!value) continue;
            auto* leaf = dynamic_cast<const JsonProperty*>(value.get());
            if (leaf && leaf->ObjectType == JsonObjectType::Null) continue;
            data[key.str()] = value->Value();
        }
        return data;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Read afresh on each call, so a change of the property takes effect without a restart. Only the
// exact text "enabled" blocks; purchases and subscriptions both obey it.
bool PurchasesBlocked() { return AndroidUtils::GetProp(AppsFlyerProvider::DebugPurchaseProperty) == "enabled"; }

std::string PriceText(const Product& p) { return rt::InvariantToStringRoundTrip(p.metadata.localizedPrice); }

// The version part of a module row of the build ("1.2.0/beta" gives "1.2.0").
std::string ModuleVersion(const std::string& row) {
    // Without a slash, find gives npos and substr keeps the whole text. An unknown row gives an
    // empty string, so a joined value such as "cp" keeps its comma and the position of each part.
    for (const auto& [name, text] : MOXTA::CoreModules())
        if (name == row) return text.substr(0, text.find('/'));
    return {};
}

// Wall-clock milliseconds since the Unix epoch, so that the result can be subtracted from a
// receipt's purchaseTime. It follows changes of the device clock.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The functor is copied into the task, which may run after the SDK callback has returned; callers
// therefore capture their text by value. The ref is resolved only when the task runs, and the call
// is dropped if the provider is gone by then.
template <class F>
void OnMain(engine::Ref<AppsFlyerProvider> self, F f) {
    Quorvane::Threading::ThreadUtility::ExecuteOnMainThread([self, f] {
        if (auto* p = self.Get()) f(*p);
    });
}

}  // namespace

// Raised from OnValidationAnswer only. A purchase that is blocked, too old or without usable
// receipt data ends without either event.
rt::Event<>& AppsFlyerProvider::PurchaseValidateSuccess() { return S().validateSuccess; }
rt::Event<>& AppsFlyerProvider::PurchaseValidateFail() { return S().validateFail; }

void AppsFlyerProvider::ResetStaticState() {
    S().validateSuccess.Clear();
    S().validateFail.Clear();
}

// The pause in seconds is 2^failures, capped: 0 failures give 1 s, 3 give 8 s, unless
// MaxValidationPause is lower. From 9 failures on, the cap is returned without computing the
// power, and a negative count is treated as 0.
float AppsFlyerProvider::ValidationPause(int failures) {
    if (failures >= 9) return MaxValidationPause;
    return std::min(MaxValidationPause, std::ldexp(1.0f, std::max(0, failures)));
}

void AppsFlyerProvider::Awake() { self_ = engine::Ref<AppsFlyerProvider>(this); }

// The SDK was given this object as a raw pointer, both as conversion listener and as validation
// listener. Both registrations have to go before the object does, or a later callback would reach
// freed memory.
void AppsFlyerProvider::OnDestroy() {
    Sdk().RemoveListener(this);
    Sdk().RemoveValidationListener(this);
    coreInitialized_.Reset();
    coreDeinitializing_.Reset();
}

// ---- start

void AppsFlyerProvider::Initialize(const std::string& appId, const std::string& devKey) {
    engine::Debug::Log("START APPS FLYER INITIALIZE ");
    auto& sdk = Sdk();
    sdk.InitSdk(devKey, appId, this);
    if (auto analytics = Core::GetService<IFirebaseService>()) {
        // The customer id is set before StartSdk so that it is in place when the SDK starts. With
        // no analytics service or an empty id, the SDK starts without one.
        auto id = analytics->AppInstanceId();
        if (id && !id->empty()) sdk.SetCustomerUserId(*id);
    }
    sdk.StartSdk();
    sdk.StartAdRevenue();
    // Bounds the wait for conversion data, so that OnReceivedConversionData runs even if the SDK
    // stays silent.
    StartRoutine(TimeOut());
    // Core may have finished before this point, in which case its success event has already
    // passed; hence the direct call as well as the subscription.
    if (Core::IsInitialized()) SendAdditionalData();
    coreInitialized_ = Core::InitializationSucceeded().SubscribeScoped([self = self_] {
        if (auto* p = self.Get()) p->SendAdditionalData();
    });
    coreDeinitializing_ = Core::WillDeinitialize().SubscribeScoped([] {});
    engine::Debug::Log("END APPS FLYER INITIALIZE ");
}

void AppsFlyerProvider::SendAdditionalData() {
    // The metadata is optional: a failure while collecting or sending it is logged and does not
    // stop Initialize.
    try {
        std::map<std::string, std::string> data{
            {"moxta", MOXTA::VersionText() + " " + MOXTA::providerTag},
            {"iap", ModuleVersion("inapp_purchases") + "," + ModuleVersion("inapp_purchases") + "," +
                        ModuleVersion("inapp_purchases_android_gp")},
            {"cp", ModuleVersion("crosspromo") + "," + ModuleVersion("crosspromo_telk")},
            {"ads", ModuleVersion("advertisements")},
            {"med", sim::Mediation::Version()},
        };
        Sdk().SetAdditionalData(data);
    } catch (const std::exception& e) {
        Quorvane::Log::Error("AppsFlyerProvider :: SendAdditionalData Problem with ");
        Quorvane::Log::Error(std::string("Error while sending AppsFlyer Additional Metadata.\n") +
                             e.what() + "\n");
    }
}

// Counts real time, so a paused or slowed game clock does not stretch the wait. If nothing was
// received, the time-out is handled as a failure, and data that arrives later can still replace
// that result.
engine::Routine AppsFlyerProvider::TimeOut() {
    co_await engine::WaitRealSeconds{ConversionTimeout};
    if (received_) co_return;
    engine::Debug::LogWarning("AppsFlyerProvider :: conversion data did not come in time");
    ProcessConversionData(std::nullopt, true);
}

// ---- conversion data

void AppsFlyerProvider::onConversionDataSuccess(const std::string& json) {
    // Parsing happens on the calling thread, and only the finished map crosses to the main thread.
    // Text that is not an object is passed on as empty data with failure false: it ends the wait
    // but sets no property.
    auto data = ParseFlatObject(json);
    if (!data)
        engine::Debug::LogWarning(
            "AppsFlyerProvider :: onConversionDataSuccess :: conversion data is not a dictionary");
    OnMain(self_, [data](AppsFlyerProvider& p) { p.ProcessConversionData(data, false); });
}

void AppsFlyerProvider::onConversionDataFail(const std::string& error) {
    OnMain(self_, [](AppsFlyerProvider& p) { p.ProcessConversionData(std::nullopt, true); });
}

// Takes the SDK's success, its failure and the time-out. The first call settles the wait; later
// calls without data are ignored, while later real data is processed in full and runs
// OnReceivedConversionData again. For example, a time-out sets ad_network to "unknown", and a late
// "Non-organic" answer then overwrites it with its media source.
void AppsFlyerProvider::ProcessConversionData(std::optional<ConversionData> data, bool failure) {
    // After the time-out only real data is news.
    if (received_ && !data) return;
    auto analytics = Core::GetService<IFirebaseService>();
    // Does nothing without an analytics service; the ad source is still written to Prefs below.
    auto setProperty = [&](const std::string& name, const std::string& value) {
        if (analytics) analytics->SetUserPropertyString(name, value);
    };
    if (failure) {
        // Only the analytics property changes here. AdSourceKey keeps what an earlier run may have
        // stored.
        setProperty("ad_network", "unknown");
    } else if (data) {
        data_ = data;
        // Without af_status the source is left as it was. A "Non-organic" status counts only
        // together with a media_source; any other combination is recorded as "organic".
        if (data->count("af_status")) {
            auto source = data->find("media_source");
            if (data->at("af_status") == "Non-organic" && source != data->end()) {
                setProperty("ad_network", source->second);
                engine::Prefs::SetString(AdSourceKey, source->second);
            } else {
                setProperty("ad_network", "organic");
                engine::Prefs::SetString(AdSourceKey, "organic");
            }
        }
        if (auto campaign = data->find("campaign"); campaign != data->end())
            setProperty("campaign", campaign->second);
    }
    // Set before the hook runs, so the hook already sees the wait as settled.
    received_ = true;
    OnReceivedConversionData();
}

// This and the link callbacks below only log. They touch no provider state and so need no hop to
// the main thread.
void AppsFlyerProvider::onAppOpenAttribution(const std::string& text) {
    engine::Debug::Log("onAppOpenAttribution: " + text);
}
void AppsFlyerProvider::onAppOpenAttributionFailure(const std::string& text) {
    engine::Debug::Log("onAppOpenAttributionFailure: " + text);
}
void AppsFlyerProvider::onInviteLinkGenerated(const std::string& text) {
    engine::Debug::Log("onInviteLinkGenerated: " + text);
}
void AppsFlyerProvider::onInviteLinkGeneratedFailure(const std::string& text) {
    engine::Debug::Log("onInviteLinkGeneratedFailure: " + text);
}
void AppsFlyerProvider::onOpenStoreLinkGenerated(const std::string& text) {
    engine::Debug::Log("onOpenStoreLinkGenerated: " + text);
}

void AppsFlyerProvider::AttributeAndOpenStore(const std::string& appId, const std::string& campaign,
                                              const std::map<std::string, std::string>& parameters) {
    Sdk().AttributeAndOpenStore(appId, campaign, parameters);
}

void AppsFlyerProvider::SetUninstallToken(const std::string& token) {
    Sdk().UpdateServerUninstallToken(token);
}

// ---- purchases

std::vector<std::string>& AppsFlyerProvider::BoughtPurchases() {
    if (alreadyBoughtPurchases_) return *alreadyBoughtPurchases_;
    // The list is created before the stored text is read, so text that cannot be parsed leaves an
    // empty list and is not parsed again on the next call.
    alreadyBoughtPurchases_.emplace();
    std::string stored = engine::Prefs::GetString(BoughtPurchasesKey);
    if (stored.empty()) return *alreadyBoughtPurchases_;
    try {
        auto list = Json::DeserializeFromString<std::vector<std::string>>(stored);
        if (!list) throw std::runtime_error("not a list");
        *alreadyBoughtPurchases_ = std::move(*list);
    } catch (const std::exception& e) {
        engine::Debug::LogError(
            std::string("AppsFlyerProvider :: DeserializeBoughtPurchases :: Can't Deserialize "
                        "bought purchases :: ") +
            e.what());
    }
    return *alreadyBoughtPurchases_;
}

bool AppsFlyerProvider::IsPurchaseAlreadyBought(const Product& purchase) {
    const auto& list = BoughtPurchases();
    return std::find(list.begin(), list.end(), purchase.transactionID) != list.end();
}

// Saves at once rather than waiting for a later flush, so that a crash does not lose the id and
// cause the purchase to be sent again. An id already on the list is not added twice.
void AppsFlyerProvider::Remember(const std::string& transactionId) {
    auto& list = BoughtPurchases();
    if (std::find(list.begin(), list.end(), transactionId) == list.end())
        list.push_back(transactionId);
    engine::Prefs::SetString(BoughtPurchasesKey, Json::SerializeToString(list));
    engine::Prefs::Save();
}

// Fresh purchases go to the front and failed ones to the back, so a purchase that keeps failing
// does not hold up new ones. With A in flight, B and then C arriving give C, B; if A then fails,
// the order is C, B, A.
void AppsFlyerProvider::AddToValidationQueue(const Product& purchase, bool afterFail) {
    if (afterFail)
        validationList_.push_back(purchase);
    else
        validationList_.push_front(purchase);
}

void AppsFlyerProvider::TrackAndVerifyPurchase(const Product& purchase) {
    if (IsPurchaseAlreadyBought(purchase) || PurchasesBlocked()) return;
    // Subscriptions are reported as a plain event and skip receipt validation, so they neither
    // occupy actual_ nor wait in the queue.
    if (purchase.definition.type == ProductType::Subscription) {
        TrackSubscription(purchase);
        return;
    }
    // An answer does not say which purchase it belongs to, so only one may be in flight; the rest
    // wait in the queue.
    if (actual_) {
        AddToValidationQueue(purchase, false);
        return;
    }
    actual_ = purchase;
    const std::string price = PriceText(purchase);
    const std::string& currency = purchase.metadata.isoCurrencyCode;

    std::string purchaseData, signature;
    // The receipt is JSON nested as text: its "Payload" is itself a JSON string, and the "json"
    // inside that is the purchase data, parsed once more further down. The inner text is sent to
    // the SDK exactly as received, since the signature covers that text.
    auto receipt = ParseFlatObject(purchase.receipt);
    auto payload = receipt && receipt->count("Payload") ? ParseFlatObject(receipt->at("Payload"))
                                                        : std::nullopt;
    if (!payload || !payload->count("json")) {
        // Left in flight it would hold up every later purchase for the run.
        engine::Debug::LogError(
            "AppsFlyerProvider :: TrackAndVerifyPurchase :: the receipt has no purchase data; "
            "the purchase is not validated");
        actual_.reset();
        // actual_ has to be cleared first, because ScheduleNextValidation does nothing while a
        // purchase is in flight.
        ScheduleNextValidation();
        return;
    }
    purchaseData = payload->at("json");
    if (auto s = payload->find("signature"); s != payload->end()) signature = s->second;

    std::map<std::string, std::string> extra;
    // The parsed details only serve the age check and the extra fields. If they cannot be parsed,
    // the purchase is still sent, without either.
    auto details = ParseFlatObject(purchaseData);
    if (!details) {
        engine::Debug::LogWarning(
            "AppsFlyerProvider :: TrackAndVerifyPurchase :: Exception while parsing purchase json :: "
            "not a JSON object");
    } else {
        if (auto t = details->find("purchaseTime"); t != details->end()) {
            int64_t when = 0;
            // A purchase older than the limit is remembered as done and not sent. A time that does
            // not parse skips the check, and one in the future gives a negative age and passes it.
            if (rt::TryParseInt64(t->second, when) && NowMs() - when > MaxPurchaseAgeMs) {
                Remember(purchase.transactionID);
                actual_.reset();
                ScheduleNextValidation();
                return;
            }
        }
        if (auto t = details->find("purchaseToken"); t != details->end()) extra["token"] = t->second;
        if (auto o = details->find("orderId"); o != details->end()) extra["order_id"] = o->second;
    }
    Sdk().ValidateAndSendInAppPurchase(MOXTA::GetLocalParameter("Google_PublicKey"), signature,
                                       purchaseData, price, currency, extra, this);
    // Reported once the request has been handed over, without waiting for the validation answer.
    if (auto* r = ConversionReporter::Instance()) r->IapPurchased(purchase.definition.storeSpecificId);
}

void AppsFlyerProvider::didFinishValidateReceipt(const std::string& result) {
    OnMain(self_, [result](AppsFlyerProvider& p) { p.OnValidationAnswer(true, result); });
}

void AppsFlyerProvider::didFinishValidateReceiptWithError(const std::string& error) {
    OnMain(self_, [error](AppsFlyerProvider& p) { p.OnValidationAnswer(false, error); });
}

// Settles the purchase in flight: success records its id, failure puts it back at the end of the
// queue.
void AppsFlyerProvider::OnValidationAnswer(bool success, const std::string& text) {
    engine::Debug::Log(std::string(success ? "didFinishValidateReceipt: "
                                           : "didFinishValidateReceiptWithError: ") +
                       text);
    // With nothing in flight there is no purchase to credit, so the answer is only logged and no
    // event is raised.
    if (!actual_) return;
    Product purchase = std::move(*actual_);
    actual_.reset();
    if (success) {
        Remember(purchase.transactionID);
        // The failure count is shared by all purchases, not kept per purchase, so one success
        // brings the next pause back to its shortest.
        validationFailNumer_ = 0;
    } else {
        // The pause stops growing long before 1000; the limit only keeps the counter from running
        // on without end.
        if (validationFailNumer_ < 1000) ++validationFailNumer_;
        AddToValidationQueue(purchase, true);
    }
    // State is settled and the next pause scheduled before the event is raised, so a listener that
    // tracks another purchase finds actual_ free.
    ScheduleNextValidation();
    (success ? S().validateSuccess : S().validateFail).Raise();
}

void AppsFlyerProvider::ScheduleNextValidation() {
    // One pause at a time: a second routine would cut the pause short.
    if (nextValidationPending_ || validationList_.empty() || actual_) return;
    nextValidationPending_ = true;
    StartRoutine(NextValidation());
}

engine::Routine AppsFlyerProvider::NextValidation() {
    co_await engine::WaitRealSeconds{ValidationPause(validationFailNumer_)};
    // Cleared before TrackAndVerifyPurchase, which may itself schedule the next pause and would
    // otherwise be refused.
    nextValidationPending_ = false;
    // A purchase tracked during the pause goes straight into flight. The queue is then left alone,
    // since that purchase's answer schedules the next round.
    if (validationList_.empty() || actual_) co_return;
    Product next = std::move(validationList_.front());
    validationList_.pop_front();
    TrackAndVerifyPurchase(next);
}

void AppsFlyerProvider::TrackSubscription(const Product& purchase) {
    if (PurchasesBlocked()) return;
    const std::string& id = purchase.definition.storeSpecificId;
    const std::string marker = "SUB_" + id;
    // A marker in Prefs tells a first subscription from a renewal. For the id "gold", the first
    // call finds no "SUB_gold", stores it and sends renewal "false"; later calls find it and send
    // "true".
    const bool renewal = engine::Prefs::HasKey(marker);
    if (!renewal) engine::Prefs::SetInt(marker, 1);
    Sdk().SendEvent("af_subscribe", {{"af_revenue", PriceText(purchase)},
                                     {"af_currency", purchase.metadata.isoCurrencyCode},
                                     {"af_content_id", id},
                                     {"renewal", renewal ? "true" : "false"}});
    if (auto* r = ConversionReporter::Instance()) r->SubscriptionPurchased(id);
}

}  // namespace Vantorp::HyperCasual
