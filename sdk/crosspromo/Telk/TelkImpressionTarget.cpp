/*
 * Reports the display of an ad as one JSON POST to the ad server's event address and turns the
 * answer into a bool task. Initialize records the app id and the services and starts the first
 * identifier fetch when consent allows it; later grants come in through the consent event and
 * fetch again. Completion threads write the identifier while ExecuteImpression reads it, so both
 * go through the mutex of a shared State. Callbacks hold that State weakly, so one that arrives
 * after the target is destroyed does nothing. Consent is asked again at each event, and the stored
 * identifier alone never decides what is sent.
 */
#include "sdk/crosspromo/Telk/TelkImpressionTarget.h"

#include <mutex>

#include "engine/platform/AppPlatform.h"
#include "runtime/http/HttpClient.h"
#include "sdk/core/AdvertisingId/IAdvertisingIdService.h"
#include "sdk/core/Consent/IConsentService.h"
#include "sdk/core/Exceptions.h"
#include "sdk/core/Log.h"
#include "sdk/core/Serialization/Json/Json.h"
#include "sdk/core/Services/Core.h"
#include "sdk/crosspromo/Telk/TelkWaterfallSource.h"

namespace Quorvane::CrossPromo::Telk {

using Privacy::ConsentStatus;
using Privacy::ConsentType;

struct TelkImpressionTarget::State {
    mutable std::mutex mutex;
    std::string idfa = ZeroIdentifier;  // replaced whole, from completion threads
    std::optional<std::string> idfv;
    std::string appId;
    std::weak_ptr<Privacy::IConsentService> consent;
    std::weak_ptr<AdvertisingId::IAdvertisingIdService> advertisingId;
    rt::ScopedSubscription subscription;
    rt::http::HttpClient client;

    void SetIdentifier(std::string id) {
        std::lock_guard lock(mutex);
        idfa = std::move(id);
    }
    // Returns a copy made under the lock, so a fetch that finishes later cannot change the string
    // a caller is already working with.
    std::string Identifier() const {
        std::lock_guard lock(mutex);
        return idfa;
    }
};

namespace {
using StatePtr = std::shared_ptr<TelkImpressionTarget::State>;

// Stores the zero identifier when there is no service, or when the answer says unsupported or
// carries an error message. An exception is only logged and leaves the stored value as it was.
void FetchIdentifier(const StatePtr& state) {
    auto service = state->advertisingId.lock();
    if (!service) {
        state->SetIdentifier(ZeroIdentifier);
        return;
    }
    try {
        auto task = service->GetAdvertisingIdInfoAsync();
        // The completion must not keep the state alive: the fetch may finish after the target is
        // gone, and its answer is then dropped.
        std::weak_ptr<TelkImpressionTarget::State> weak = state;
        task.OnCompleted(
            [task, weak] {
                auto s = weak.lock();
                if (!s) return;
                // The outer try covers starting the request only, and this code may run after it
                // has been left, so reading the answer needs a try of its own.
                try {
                    s->SetIdentifier(IdentifierFromAnswer(task.Result()));
                } catch (const std::exception& e) {
                    Log::Error(std::string("[telk] Error fetching Advertising Identifier. ") +
                               e.what());
                }
            },
            rt::InlineExecutor::Instance());
    } catch (const std::exception& e) {
        Log::Error(std::string("[telk] Error fetching Advertising Identifier. ") + e.what());
    }
}

void ReportStatusOutOfRange(ConsentStatus status) {
    Exceptions::Throw(rt::ArgumentOutOfRangeException(
        "status", std::to_string(int(status)),
        "Specified argument was out of the range of valid values."));
}

// The name of the unit in the event body. An embedded square is reported as "default" here,
// although the queue request asks for it as "video", so the two lists cannot be merged.
std::string AdUnitType(AdUnit unit) {
    switch (unit) {
        case AdUnit::EmbeddedSquare:
            return "default";
        case AdUnit::Banner:
            return "banner";
        case AdUnit::Interstitial:
            return "interstitial";
        case AdUnit::Rewarded:
            return "rewarded";
    }
    // Reached only for a value outside the enumeration; the call must not return, since no string
    // follows it.
    ThrowUnknownAdUnit(unit);
}
}  // namespace

TelkImpressionTarget::TelkImpressionTarget() : state_(std::make_shared<State>()) {}
TelkImpressionTarget::~TelkImpressionTarget() { Deinitialize(); }

std::string TelkImpressionTarget::StoredIdentifier() const { return state_->Identifier(); }

void TelkImpressionTarget::Initialize() {
    TelkWaterfallSource::ReadConfigNode();
    auto consent = Core::GetService<Privacy::IConsentService>();
    {
        std::lock_guard lock(state_->mutex);
        state_->appId = engine::AppPlatform::Identifier();
        state_->idfv.reset();
        state_->consent = consent;
        state_->advertisingId = Core::GetService<AdvertisingId::IAdvertisingIdService>();
    }
    // With no consent service there is no status to ask and no event to join, so the identifier is
    // fetched straight away and the method ends here.
    if (!consent) {
        Log::Warning(
            "[telk] Consent Service implementation is not available in project. App might be "
            "liable for using IDFA w/o consent.");
        FetchIdentifier(state_);
        return;
    }
    // Only Granted starts a fetch. Unknown and Denied are valid and simply wait for the event
    // below; any other value is reported as out of range.
    ConsentStatus status = consent->GetConsentStatus(ConsentType::AdvertisingIdentifier);
    if (status == ConsentStatus::Granted)
        FetchIdentifier(state_);
    else if (status != ConsentStatus::Unknown && status != ConsentStatus::Denied)
        ReportStatusOutOfRange(status);
    // The state owns the subscription, so a callback owning the state in turn could keep both
    // alive for good.
    std::weak_ptr<State> weak = state_;
    // Stays subscribed until Deinitialize, so each later grant fetches again. A withdrawal needs
    // no action here, because ExecuteImpression asks for the consent itself.
    auto subscription = consent->ConsentStatusChanged().SubscribeScoped(
        [weak](ConsentType type, ConsentStatus s) {
            auto state = weak.lock();
            if (!state || type != ConsentType::AdvertisingIdentifier) return;
            if (s == ConsentStatus::Granted)
                FetchIdentifier(state);
            else if (s != ConsentStatus::Unknown && s != ConsentStatus::Denied)
                ReportStatusOutOfRange(s);
        });
    std::lock_guard lock(state_->mutex);
    state_->subscription = std::move(subscription);
}

// The subscription is moved into a local declared before the lock. Locals are destroyed in reverse
// order, so the mutex is released first and the unsubscribing runs without it. Calling this twice,
// or before Initialize, only moves an empty subscription.
void TelkImpressionTarget::Deinitialize() {
    rt::ScopedSubscription gone;
    std::lock_guard lock(state_->mutex);
    gone = std::move(state_->subscription);
}

// The task gives false when nothing was sent or the server did not accept the event, and fails
// only for an exception thrown while the request was being prepared.
rt::Task<bool> TelkImpressionTarget::ExecuteImpression(AdUnit adUnit, const DisplayedAdInfo& info) {
    if (!info.impressionTrackingUrl.empty()) return rt::Task<bool>::FromResult(false);
    try {
        std::string idfa = state_->Identifier();
        if (auto consent = state_->consent.lock()) {
            // Only an explicit Denied for analytics stops the event; Unknown lets it pass. With
            // analytics Unknown and the advertising identifier Denied, for instance, the event is
            // sent with the zero identifier.
            if (consent->GetConsentStatus(ConsentType::Analytics) == ConsentStatus::Denied)
                return rt::Task<bool>::FromResult(false);
            ConsentStatus status = consent->GetConsentStatus(ConsentType::AdvertisingIdentifier);
            if (status == ConsentStatus::Unknown || status == ConsentStatus::Denied)
                idfa = ZeroIdentifier;
            else if (status != ConsentStatus::Granted)
                throw rt::ArgumentOutOfRangeException(
                    "status", std::to_string(int(status)),
                    "Specified argument was out of the range of valid values.");
        }
        EventPayload payload;
        payload.adUnitType = AdUnitType(adUnit);
        {
            // The lock covers just these copies, so it is not held during the configuration read
            // and the request below.
            std::lock_guard lock(state_->mutex);
            payload.appId = state_->appId;
            payload.idfv = state_->idfv;
        }
        // Read anew for each event, so the address is the one configured now and not the one at
        // Initialize.
        auto node = TelkWaterfallSource::ReadConfigNode();
        // The identifier never travels in the clear to another machine.
        payload.idfa = MayCarryIdentifier(node->serviceUrl) ? idfa : std::string(ZeroIdentifier);
        payload.promotedAppName = info.promotedAppName;
        payload.promotedAppId = info.promotedAppId;
        payload.promotedAppType = info.promotedMediaType;
        payload.clickTrackingUrl = info.clickTrackingUrl;
        payload.assetUrl = info.creationId;

        std::string address = ServiceAddress(node->serviceUrl, "api/event");
        Serialization::Json::JsonHttpContent body(payload);
        rt::TaskCompletionSource<bool> done;
        // Masking has to look for the identifier that is really in the body. That may be the zero
        // one, in which case nothing is masked.
        std::string sentIdfa = payload.idfa;
        // The callback works on its own copies because this method normally returns before the
        // answer arrives.
        state_->client.PostJson(address, body.Body(), [done, sentIdfa](const rt::http::HttpResponse& r) mutable {
            if (!r.Succeeded()) {
                Log::WarningFormat("[telk] Failed to send impression event.\nException:{0}\nMessage:\n{1}",
                                   std::string("HttpClient"), r.errorText);
                done.TrySetResult(false);
            } else if (r.status < 200 || r.status > 299) {
                // Everything outside 200 to 299 counts as refused, redirects included: a 302 is
                // logged as "Found" and gives false.
                Log::ErrorFormat(
                    "[telk] Impression event failed server-side.\nHttp code:{0}\nMessage:\n{1}\nPayload: {2}",
                    StatusCodeName(r.status), r.body, MaskedForLog(r.bodySent, sentIdfa));
                done.TrySetResult(false);
            } else {
                done.TrySetResult(true);
            }
        });
        return done.GetTask();
    } catch (...) {
        // An unusable service address or an unknown consent status thus reaches the caller through
        // the task, not as a throw from this method.
        return rt::Task<bool>::FromException(std::current_exception());
    }
}

}  // namespace Quorvane::CrossPromo::Telk
