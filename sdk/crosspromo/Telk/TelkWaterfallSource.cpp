/*
 * Asks the ad server once per start for its ad queue and hands the resulting waterfall entries to
 * the ad unit controllers. Initialize goes through the consent status to the identifier fetch or
 * straight to the query; SendQuery retries as needed and passes a good answer to
 * ProcessQueueResponse. Callbacks share the source's State and use its mutex, and once
 * Deinitialize has cleared the fields they find nothing left to deliver to. Progress is also kept
 * in one process-wide outcome, tied to a run number, which WaitForQueue can wait on.
 */
#include "sdk/crosspromo/Telk/TelkWaterfallSource.h"

#include <condition_variable>
#include <mutex>

#include "sdk/core/AdvertisingId/IAdvertisingIdService.h"
#include "sdk/core/Configuration/Config.h"
#include "sdk/core/Consent/IConsentService.h"
#include "sdk/core/Log.h"
#include "sdk/core/Metadata/ApplicationMetadataService.h"
#include "sdk/core/Metadata/SystemLocaleProvider.h"
#include "sdk/core/Serialization/Json/Json.h"
#include "sdk/core/Services/Core.h"
#include "sdk/crosspromo/Telk/QueueMapping.h"
#include "sdk/crosspromo/WebViewAds.h"

namespace Quorvane::CrossPromo::Telk {

using Privacy::ConsentStatus;
using Privacy::ConsentType;
using Serialization::Json::Json;
using Serialization::Json::JsonHttpContent;

namespace {
// Taken for every change of the outcome and the run number, which belong to the process and not to
// one source. Initialize takes it while holding a state's mutex, so a state's mutex must never be
// locked while this one is held.
std::mutex outcomeLock;
std::condition_variable outcomeChanged;
QueueOutcome outcome = QueueOutcome::None;
// The figure follows the latest start only; a query of an earlier one that
// ends late changes nothing.
uint64_t currentRun = 0;
// Larger answers are refused before they are read: reading one would hold
// the HTTP thread that every request of the process shares.
constexpr size_t kMaxQueueResponse = 1 << 20;
std::mutex nodeLock;
std::shared_ptr<TelkConfigNode> givenNode;

// Records the result of a run if that run is still the latest. After run 4 has started, a late
// result of run 3 changes nothing and wakes nobody.
void SetOutcome(uint64_t run, QueueOutcome o) {
    {
        std::lock_guard lock(outcomeLock);
        if (run != currentRun) return;
        outcome = o;
    }
    outcomeChanged.notify_all();
}
uint64_t NewRun() {
    {
        std::lock_guard lock(outcomeLock);
        // The number and Pending change under one lock, so a late result of the previous run
        // cannot land between them.
        ++currentRun;
        outcome = QueueOutcome::Pending;
    }
    outcomeChanged.notify_all();
    return currentRun;
}
}  // namespace

// A value outside the enumeration reads as "none".
const char* QueueOutcomeText(QueueOutcome o) {
    switch (o) {
        case QueueOutcome::None:
            return "none";
        case QueueOutcome::Pending:
            return "pending";
        case QueueOutcome::Ok:
            return "ok";
        case QueueOutcome::Empty:
            return "empty";
        case QueueOutcome::Failed:
            return "failed";
    }
    return "none";
}

QueueOutcome TelkWaterfallSource::LastQueueOutcome() {
    std::lock_guard lock(outcomeLock);
    return outcome;
}
void TelkWaterfallSource::ResetQueueOutcome() {
    {
        std::lock_guard lock(outcomeLock);
        // Raising the number as well cuts off a query still under way, whose result would
        // otherwise replace None.
        ++currentRun;
        outcome = QueueOutcome::None;
    }
    outcomeChanged.notify_all();
}
// True means only that nothing is pending: Failed and Empty count, and so does None when no start
// has taken place. False means the timeout passed first.
bool TelkWaterfallSource::WaitForQueue(std::chrono::milliseconds timeout) {
    std::unique_lock lock(outcomeLock);
    return outcomeChanged.wait_for(lock, timeout, [] { return outcome != QueueOutcome::Pending; });
}

// Passing null returns to the node from the configuration.
void TelkWaterfallSource::UseConfigNode(std::shared_ptr<TelkConfigNode> node) {
    std::lock_guard lock(nodeLock);
    givenNode = std::move(node);
}

// Takes the node given by UseConfigNode first, then the one in the configuration, then a new node
// with default values, so the result is never null. A given node is handed out itself, not as a
// copy, so its later changes are seen by whoever holds it.
std::shared_ptr<TelkConfigNode> TelkWaterfallSource::ReadConfigNode() {
    {
        std::lock_guard lock(nodeLock);
        if (givenNode) return givenNode;
    }
    std::shared_ptr<TelkConfigNode> node;
    if (auto config = Core::Config())
        node = config->GetDeserializedPropertyTree<TelkConfigNode>(TelkConfigNode::ConfigKey);
    return node ? node : std::make_shared<TelkConfigNode>();
}

// Everything a query's threads touch; they hold it, not the source.
struct TelkWaterfallSource::State {
    std::mutex mutex;  // the fields below; held while entries are handed over
    AdControllerLookup lookup;
    std::shared_ptr<TelkConfigNode> node;
    std::string idfa = ZeroIdentifier;
    std::optional<std::string> idfv;
    std::string appId;
    bool initialized = false;
    // Set by the first query after a start and cleared only by Initialize, which limits each start
    // to one query however often consent or identifier answers arrive.
    bool queried = false;
    // Atomic because the callbacks read it without taking the mutex.
    std::atomic<uint64_t> run{0};
    rt::ScopedSubscription consentSubscription;
    std::weak_ptr<Privacy::IConsentService> consent;
    std::weak_ptr<AdvertisingId::IAdvertisingIdService> advertisingId;
    rt::http::HttpClient client;
};

TelkWaterfallSource::TelkWaterfallSource() : state_(std::make_shared<State>()) {}

// A running request or retry holds the state itself, so it may outlast the source; after this call
// it finds no node and no lookup there.
TelkWaterfallSource::~TelkWaterfallSource() { Deinitialize(); }

namespace {
using StatePtr = std::shared_ptr<TelkWaterfallSource::State>;

void HandleConsentStatus(const StatePtr& state, ConsentStatus status);
void FetchIdentifierThenQuery(const StatePtr& state);
void QueryServiceForAds(const StatePtr& state);

// Waits for the next change of the identifier consent and acts on it once.
void Subscribe(const StatePtr& state) {
    auto consent = state->consent.lock();
    if (!consent) return;
    std::weak_ptr<TelkWaterfallSource::State> weak = state;
    auto subscription = consent->ConsentStatusChanged().SubscribeScoped(
        [weak](ConsentType type, ConsentStatus status) {
            auto s = weak.lock();
            if (!s || type != ConsentType::AdvertisingIdentifier) return;
            {
                std::lock_guard lock(s->mutex);
                // After Deinitialize the node is gone: ignored.
                if (!s->initialized) return;
                // Released before the status is handled, because Unknown subscribes again;
                // releasing afterwards would drop that new subscription.
                s->consentSubscription.Release();
            }
            // Called after the lock has ended, since the handling takes the same mutex.
            HandleConsentStatus(s, status);
        });
    std::lock_guard lock(state->mutex);
    state->consentSubscription = std::move(subscription);
}

// Decides how a start goes on, both for the first status and for one from the event. Denied does
// not stop the query, it only skips fetching the identifier; Unknown puts the query off until the
// status changes.
void HandleConsentStatus(const StatePtr& state, ConsentStatus status) {
    switch (status) {
        case ConsentStatus::Unknown:
            Subscribe(state);
            return;
        case ConsentStatus::Granted:
            FetchIdentifierThenQuery(state);
            return;
        case ConsentStatus::Denied:
            QueryServiceForAds(state);
            return;
    }
    throw rt::ArgumentOutOfRangeException("status", std::to_string(int(status)),
                                          "Specified argument was out of the range of valid values.");
}

void SetIdentifier(const StatePtr& state, std::string id) {
    std::lock_guard lock(state->mutex);
    state->idfa = std::move(id);
}

// A missing service, an unsupported platform or an answer with an error message still leads to a
// query, with the zero identifier. An exception ends the run as Failed without one.
void FetchIdentifierThenQuery(const StatePtr& state) {
    auto service = state->advertisingId.lock();
    if (!service) {
        Log::Warning(
            "[telk] Advertisements service is not available in the project, and the advertising "
            "identifier can't be fetched");
        SetIdentifier(state, ZeroIdentifier);
        QueryServiceForAds(state);
        return;
    }
    rt::Task<AdvertisingId::AdvertisingIdInfo> task;
    try {
        task = service->GetAdvertisingIdInfoAsync();
    } catch (const std::exception& e) {
        Log::Error(std::string("[telk] Error fetching Advertising Identifier. ") + e.what());
        SetOutcome(state->run, QueueOutcome::Failed);
        return;
    }
    // Holds the state strongly, so the fetch can still lead to the query; QueryServiceForAds
    // checks whether the source has been stopped in the meantime.
    task.OnCompleted(
        [task, state] {
            try {
                SetIdentifier(state, IdentifierFromAnswer(task.Result()));
            } catch (const std::exception& e) {
                Log::Error(std::string("[telk] Error fetching Advertising Identifier. ") + e.what());
                SetOutcome(state->run, QueueOutcome::Failed);
                return;
            }
            QueryServiceForAds(state);
        },
        rt::InlineExecutor::Instance());
}

// Sends the same body up to three times. Failed attempts 1 and 2 are each followed by a 3 s wait
// and a failed attempt 3 ends the run, so a run that fails this way has waited at least 6 s. Lack
// of an answer, redirects and error statuses other than 400 are retried; a 400 is not, because the
// body would be no different.
void SendQuery(const StatePtr& state, std::string address, std::string body, std::string idfa,
               int attempt) {
    constexpr int attempts = 3;
    constexpr double wait = 3.0;
    Log::InfoFormat("Querying {0} on attempt {1} of {2}", address, attempt, attempts);
    state->client.PostJson(address, body, [=](const rt::http::HttpResponse& r) {
        // The callback runs after the caller has left its own try, so exceptions must be turned
        // into an outcome here. That includes malformed JSON from ProcessQueueResponse, which is
        // not retried.
        try {
            if (r.Succeeded() && r.status == 400) {
                // The identifier stays out of logs.
                Log::Error("[telk] Bad Request. No retry attempts will be made.\nRequest sent:" +
                           MaskedForLog(r.bodySent, idfa) + "\nResponse received:" + r.body);
                SetOutcome(state->run, QueueOutcome::Failed);
                return;
            }
            if (r.Succeeded() && r.status >= 200 && r.status <= 299) {
                // Handled before the body is looked at: having no content is a valid answer and
                // ends as Empty, not as Failed.
                if (r.status == 204) {
                    Log::Info(
                        "[telk] queue request was successful, but no content is available for "
                        "this app.");
                    SetOutcome(state->run, QueueOutcome::Empty);
                    return;
                }
                // The limit is 1048576 bytes; a body of exactly that size is still read. The throw
                // goes to the catch below, so an oversized answer is not asked for again.
                if (r.body.size() > kMaxQueueResponse)
                    throw rt::Exception("The queue answer is larger than " +
                                        std::to_string(kMaxQueueResponse) + " bytes.");
                TelkWaterfallSource::ProcessQueueResponse(*state, r.body);
                return;
            }
            // Without an HTTP answer there is no status to show, so the log gets 0.
            long code = r.Succeeded() ? r.status : 0;
            Log::WarningFormat(
                "[telk] Could not fetch data from server on attempt {0} of {1}. Http return code: "
                "{2}. Waiting {3} seconds to retry.",
                attempt, attempts, StatusCodeName(code), 3);
            if (attempt >= attempts) {
                Log::ErrorFormat("[telk] Could not fetch queue data after {0} failed attempts.",
                                 attempts);
                SetOutcome(state->run, QueueOutcome::Failed);
                return;
            }
            Delay(wait, [=] { SendQuery(state, address, body, idfa, attempt + 1); });
        } catch (const std::exception& e) {
            Log::ErrorFormat("[telk] Exception during communication with server.\n{0}",
                             std::string(e.what()));
            SetOutcome(state->run, QueueOutcome::Failed);
        }
    });
}

// Builds the request from a snapshot of the state and starts the first attempt. Every way out
// after the snapshot without a request records an outcome, or WaitForQueue would sit out its whole
// timeout.
void QueryServiceForAds(const StatePtr& state) {
    QueuePayload payload;
    std::shared_ptr<TelkConfigNode> node;
    {
        std::lock_guard lock(state->mutex);
        // Tested and set under one lock, so of two callbacks arriving together only one gets past.
        if (!state->initialized || state->queried) return;
        state->queried = true;
        // The copied pointer keeps the node alive for this method even if Deinitialize resets the
        // state's own.
        node = state->node;
        payload.idfa = state->idfa;
        payload.idfv = state->idfv;
        payload.appId = state->appId;
    }
    if (node->serviceUrl.empty()) {
        Log::Warning("[telk] No ad server address is set in the Telk Config Node. Won't query service for ads.");
        SetOutcome(state->run, QueueOutcome::Failed);
        return;
    }
    if (payload.appId.empty()) {
        Log::Warning("[telk] App Id is not set in Telk Config Node. Won't query service for ads.");
        SetOutcome(state->run, QueueOutcome::Failed);
        return;
    }
    // Nothing was asked for, so this ends as Empty, while a missing address or app id above ends
    // as Failed.
    if (!node->queryForBanners && !node->queryForEmbeddedSquare && !node->queryForInterstitials &&
        !node->queryForRewarded) {
        Log::Warning(
            "[telk] There's no ad unit for which 'Use' is marked as 'true' in the Telk Config "
            "Node. Won't query service for ads.");
        SetOutcome(state->run, QueueOutcome::Empty);
        return;
    }
    try {
        // The identifier never travels in the clear to another machine.
        if (!MayCarryIdentifier(node->serviceUrl)) payload.idfa = ZeroIdentifier;
        // Region and language are optional; when the system gives none, the fields stay empty and
        // the query is still sent.
        if (auto region = Metadata::SystemLocaleProvider::RegionInfo())
            payload.regionCode = region->TwoLetterISORegionName();
        if (auto culture = Metadata::SystemLocaleProvider::CultureInfo())
            payload.deviceLanguage = culture->TwoLetterISOLanguageName();
        // With only banners and rewarded ads switched on, the list is "banner", "rewarded".
        // Embedded squares are asked for as "video".
        if (node->queryForBanners) payload.adUnits.push_back("banner");
        if (node->queryForEmbeddedSquare) payload.adUnits.push_back("video");
        if (node->queryForInterstitials) payload.adUnits.push_back("interstitial");
        if (node->queryForRewarded) payload.adUnits.push_back("rewarded");
        std::string address = ServiceAddress(node->serviceUrl, "api/queue");
        JsonHttpContent body(payload);
        // The identifier is passed beside the body so that a logged body can be masked; it is the
        // one left after the address check above.
        SendQuery(state, address, body.Body(), payload.idfa, 1);
    } catch (const std::exception& e) {
        Log::ErrorFormat("[telk] Exception during communication with server.\n{0}",
                         std::string(e.what()));
        SetOutcome(state->run, QueueOutcome::Failed);
    }
}

}  // namespace

// Turns the body of a good answer into entries and hands them to the controllers. Malformed JSON
// throws out of here to the catch in SendQuery, while blank text gives null and ends as Failed.
void TelkWaterfallSource::ProcessQueueResponse(State& state, const std::string& text) {
    auto response = ReadQueueResponse(text);
    if (!response) {
        Log::Warning("[telk] Queue response was successful, but the response body is null!");
        SetOutcome(state.run, QueueOutcome::Failed);
        return;
    }
    std::string queried;
    std::shared_ptr<TelkConfigNode> node;
    {
        // Copied under the lock, which must be free again before the deliveries below, as each of
        // them takes it.
        std::lock_guard lock(state.mutex);
        queried = state.appId;
        node = state.node;
    }
    if (!node) {  // stopped meanwhile
        SetOutcome(state.run, QueueOutcome::Failed);
        return;
    }
    // A different app id is only logged; the ads are still delivered.
    if (response->appId != queried)
        Log::WarningFormat(
            "[telk] Queue response has a different app id than queried!. Queried: `{0}` Got: `{1}`",
            queried, response->appId);
    bool delivered = false;
    // Entries of a unit that was not asked for are dropped silently. An empty list is not passed
    // on, so the controller is not called for it.
    auto deliver = [&](bool asked, const char* name, AdUnit unit, std::vector<WaterfallEntry> entries) {
        if (!asked) return;
        if (entries.empty()) {
            Log::Warning(std::string("[telk] Response for ") + name +
                         " was successful, but the queue is empty!");
            return;
        }
        // Held while handing over, so a stop waits for it.
        std::lock_guard lock(state.mutex);
        // Deinitialize clears the lookup under the same mutex, so after a stop no controller is
        // found. The lookup and the controller must not start or stop this source from here: the
        // mutex is not recursive and the thread would block itself.
        IAdUnitController* controller = state.lookup ? state.lookup(unit) : nullptr;
        if (!controller) {
            Log::Error("[telk] Could not communicate with Ad Controller to set waterfalls data");
            return;
        }
        controller->SetWaterfallsData(entries);
        delivered = true;
    };
    // The large creative needs a width above 700: a width of 728 gets it, while 320 or exactly 700
    // does not.
    auto entries = MapQueueResponse(*response, node->bannerHtmlContainer,
                                    BannerController::GetSupportedBannerSize().first > 700.0f);
    deliver(node->queryForBanners, "banners", AdUnit::Banner, std::move(entries.banners));
    deliver(node->queryForEmbeddedSquare, "embedded squares", AdUnit::EmbeddedSquare,
            std::move(entries.embeddedSquares));
    deliver(node->queryForInterstitials, "interstitials", AdUnit::Interstitial,
            std::move(entries.interstitials));
    deliver(node->queryForRewarded, "rewarded", AdUnit::Rewarded, std::move(entries.rewarded));
    // One unit delivered is enough for Ok, even if the others had no ads.
    SetOutcome(state.run, delivered ? QueueOutcome::Ok : QueueOutcome::Empty);
}

void TelkWaterfallSource::Initialize(AdControllerLookup getAdController) {
    auto metadata = Core::GetService<Metadata::IApplicationMetadataService>();
    auto consent = Core::GetService<Privacy::IConsentService>();
    {
        std::lock_guard lock(state_->mutex);
        state_->lookup = std::move(getAdController);
        state_->node = ReadConfigNode();
        // Without the metadata service the app id is empty, and the query then ends as Failed
        // before anything is sent.
        state_->appId = metadata ? metadata->StoreApplicationIdentifier() : std::string();
        state_->idfv.reset();
        state_->initialized = true;
        state_->queried = false;
        state_->consent = consent;
        state_->advertisingId = Core::GetService<AdvertisingId::IAdvertisingIdService>();
        // Taken as the last step under the lock, when the other fields already describe the new
        // start.
        state_->run = NewRun();
    }
    // (a new run starts below, under the lock)
    Log::Info("Initializing TELK waterfall source");
    // Must stay outside the lock above, since both branches lead to functions that lock the same
    // mutex.
    if (consent) {
        HandleConsentStatus(state_, consent->GetConsentStatus(ConsentType::AdvertisingIdentifier));
    } else {
        Log::Warning(
            "[telk] Consent Service implementation is not available in project. App might be "
            "liable for using IDFA w/o consent.");
        FetchIdentifierThenQuery(state_);
    }
}

// Waits for a delivery in progress, then clears what later ones need, so no controller is called
// afterwards until the next Initialize. The subscription is moved to a local of the outer scope
// and so released without the mutex, which the consent callback also takes.
void TelkWaterfallSource::Deinitialize() {
    rt::ScopedSubscription subscription;
    {
        std::lock_guard lock(state_->mutex);
        state_->lookup = nullptr;
        state_->node.reset();
        state_->initialized = false;
        subscription = std::move(state_->consentSubscription);
    }
    // Leaving the consent event as well, so a late answer finds nothing.
}

rt::Task<std::shared_ptr<IAdSignature>> TelkWaterfallSource::GetSkAdNetworkSignatureAsync(
    const std::string&, AdUnit, uint16_t) {
    return rt::Task<std::shared_ptr<IAdSignature>>::FromResult(std::make_shared<SignResponse>());
}

}  // namespace Quorvane::CrossPromo::Telk
