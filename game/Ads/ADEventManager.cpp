/*
 * Decides when interstitial and rewarded ads may run, pauses the game around them and passes
 * rewarded results on to listeners. Remote configuration tunes the limits; ExecuteInterstitial
 * checks them against a real-time stopwatch and the player level, while ExecuteRV polls until a
 * rewarded ad is ready. The ad service answers through events subscribed in OnEnable, which end in
 * RvOutcome or InterstitialOutcome. Two awaited flags tie each answer to a request made here, so a
 * flag must be set before its outcome arrives. The listener and button components at the end react
 * to results and delay a button's appearance.
 */
#include "game/Ads/ADEventManager.h"

#include <charconv>

#include "engine/core/Debug.h"
#include "engine/core/Time.h"
#include "game/Flow/GameManager.h"
#include "game/RegisterTypes.h"
#include "game/UI/Screens.h"
#include "runtime/format/CompositeFormat.h"
#include "toolkit/Variables/VariableRegistration.h"

// ---- RealStopwatch -------------------------------------------------------------

void RealStopwatch::Start() {
    // A second Start keeps the first start time, so RestoreTimeScale can call it on a running
    // watch without losing time already counted.
    if (running_) return;
    running_ = true;
    // Real time, because the time scale is 0 while an ad is shown.
    startedAt_ = engine::Timers::Now(engine::TimeKind::Real);
}

void RealStopwatch::Stop() {
    if (!running_) return;
    accumulated_ += engine::Timers::Now(engine::TimeKind::Real) - startedAt_;
    running_ = false;
}

// Also stops the watch, which then reads 0 until the next Start.
void RealStopwatch::Reset() {
    running_ = false;
    accumulated_ = 0;
}

double RealStopwatch::Elapsed() const {
    return accumulated_ + (running_ ? engine::Timers::Now(engine::TimeKind::Real) - startedAt_ : 0);
}

// ---- ADEventManager ------------------------------------------------------------

namespace {

constexpr const char* kName = "ADEventManager";

// A whole number, or nothing for text that is not one.
std::optional<int32_t> ParseInt(const std::string& text) {
    // The whole text must be used up and fit in 32 bits: "30" gives 30, while "30s", " 30", "+30"
    // and "3000000000" give nothing.
    int32_t v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

std::string KeyName(const AdKey* key) {
    return key ? key->ADKey() : std::string("<none>");
}

}  // namespace

void ADEventManager::OnEnable() {
    IGameServices& ads = IGameServices::Current();
    engine::Ref<ADEventManager> self(this);
    // Wraps a member handler so that each event looks the manager up through the Ref and does
    // nothing once it is gone.
    auto relay = [self](void (ADEventManager::*handler)()) {
        return [self, handler] {
            if (ADEventManager* m = self.Get()) (m->*handler)();
        };
    };
    facadeEvents_ += ads.VideoSuccessEvent().SubscribeScoped(relay(&ADEventManager::OnVideoSuccess));
    facadeEvents_ += ads.VideoFailEvent().SubscribeScoped(relay(&ADEventManager::OnVideoFail));
    facadeEvents_ += ads.VideoCancelEvent().SubscribeScoped(relay(&ADEventManager::OnVideoCancel));
    facadeEvents_ +=
        ads.InterstitialCloseEvent().SubscribeScoped(relay(&ADEventManager::OnInterstitialClose));
    facadeEvents_ +=
        ads.InterstitialFailEvent().SubscribeScoped(relay(&ADEventManager::OnInterstitialFail));
}

void ADEventManager::OnDisable() {
    facadeEvents_.Clear();
}

// The two subscriptions made here last until OnDestroy, while those from OnEnable end with each
// disable. Configuration that is already loaded is read at once, and later updates go through the
// same method.
void ADEventManager::Start() {
    ReadConfigIfLoaded();
    // Remote configuration usually lands after this first frame (the fetch
    // starts in the same frame): its tuning counts from when it arrives.
    engine::Ref<ADEventManager> self(this);
    remoteUpdated_ = GameManager::RemoteConfigUpdated().SubscribeScoped([self] {
        if (ADEventManager* m = self.Get()) m->ReadConfigIfLoaded();
    });
    initStart_ = IGameServices::Current().InitializationStartEvent().SubscribeScoped([self] {
        engine::Timers::Delay(0, [self] {
            if (ADEventManager* m = self.Get()) m->OnMOXTAInit();
        });
    });
    interstitialTimer.Start();
}

void ADEventManager::OnDestroy() {
    initStart_.Reset();
    remoteUpdated_.Reset();
    adDisposable.Dispose();
}

// Until configuration has loaded, the fields keep the values they already have.
void ADEventManager::ReadConfigIfLoaded() {
    if (!GameManager::RemoteConfigLoaded()) return;
    if (auto values = GameManager::RemoteConfig()) ReadRemoteConfig(*values);
}

// Once configuration is read, a missing key is not neutral: numbers become 0, switches turn off
// and the dependency becomes OR. interstitialLevelInterval has no key here and keeps its value.
void ADEventManager::ReadRemoteConfig(const RemoteValues& values) {
    auto get = [&](const char* key) -> std::optional<std::string> {
        auto it = values.find(key);
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
    // Missing: 0. Not a whole number: the value stays, with a warning.
    auto readInt = [&](const char* key, int32_t& field) {
        auto text = get(key);
        if (!text) {
            field = 0;
        } else if (auto v = ParseInt(*text)) {
            field = *v;
        } else {
            engine::Debug::LogWarning(std::string("[ADEventManager] ") + key +
                                          " is not a whole number; keeping " +
                                          std::to_string(field),
                                      this);
        }
    };
    // An exact match: "true" or "True" counts as off.
    auto isTrue = [&](const char* key) { return get(key).value_or("") == "TRUE"; };
    readInt("INTERSTITIAL_AD_TIME_INTERVAL", interstitialTimeInterval);
    intervalDependency = get("INTERSTITIAL_AD_INTERVAL_DEPENDENCY").value_or("") == "AND"
                             ? ADIntervalDependency::AND
                             : ADIntervalDependency::OR;
    interstitialsEnabled = isTrue("INTERSTITIALS_ACTIVE");
    bannersEnabled = isTrue("BANNERS_ACTIVE");
    reviewMode = get("REVIEW_MODE").value_or("");
    resetIntQueue = isTrue("RV_RESET_INT_QUEUE");
    readInt("INTERSTITIAL_FIRST_SHOW_AT_PLACEMENT", firstShowLevel);
}

void ADEventManager::OnMOXTAInit() {
    engine::Debug::Log(rt::Format("[{0}] Banners Enabled: {1}", kName, bannersEnabled), this);
    // Uses the switch as it stands now, with whatever configuration has been read by this moment.
    if (bannersEnabled) IGameServices::Current().ShowBanner();
}

// Without a variable the level is 0, which blocks interstitials whenever firstShowLevel is above
// 0.
int32_t ADEventManager::PlayerLevel() const {
    return playerLevelVariable ? playerLevelVariable->Value() : 0;
}

// Passes the on/off gates first, then weighs elapsed time and level by intervalDependency: AND
// needs both to be due, OR needs one. An ad that is not ready is skipped without waiting, unlike a
// rewarded one.
void ADEventManager::ExecuteInterstitial(AdKey* key) {
    const int32_t level = PlayerLevel();
    if (!interstitialsEnabled || InReviewMode() || level < firstShowLevel) return;
    // Never over a rewarded ad that is on screen.
    if (rewardedOnScreen_) return;
    // Fractions are cut off: 29.9 counts as 29 and is not yet due for an interval of 30.
    const int64_t seconds = int64_t(interstitialTimer.Elapsed());
    engine::Debug::Log(
        rt::Format("[{0}] Ad Timer: {1} / {2}", kName, seconds, interstitialTimeInterval), this);
    engine::Debug::Log(
        rt::Format("[{0}] Ad First Show Level: {1} / {2}", kName, level, firstShowLevel), this);
    engine::Debug::Log(
        rt::Format("[{0}] Ad Interval Level: {1} / {2}", kName, level, interstitialLevelInterval),
        this);
    const bool timeDue = seconds >= interstitialTimeInterval;
    // A level period of 0 or less never falls due (and divides nothing).
    const int32_t period = interstitialLevelInterval + nextLevelTriggerOffset;
    // With an interval of 3 and no offset, levels 3, 6 and 9 are due; an offset of 3 makes the
    // period 6, so 3 and 9 no longer are. Level 0 is due for any positive period.
    const bool levelDue = period > 0 && level % period == 0;
    const bool go = intervalDependency == ADIntervalDependency::AND ? (timeDue && levelDue)
                                                                    : (timeDue || levelDue);
    if (!go) return;
    // The turn is used up here, before the key or the ad's readiness is checked. The timer starts
    // again in RestoreTimeScale, so time spent in the ad does not count towards the next interval.
    nextLevelTriggerOffset = 0;
    interstitialTimer.Reset();
    // Kept apart from currentKey, which a rewarded request may replace before this ad's outcome
    // arrives.
    interstitialKey_ = key;
    currentKey = key;
    engine::Debug::Log("[ADEventManager] Attempting to display Interstitial: " + KeyName(key),
                       this);
    // Ends a rewarded request that is still polling. The poll reads currentKey, which now holds
    // the interstitial's key, and would otherwise ask for the wrong placement.
    adDisposable.Dispose();
    if (!key) return;
    IGameServices& ads = IGameServices::Current();
    if (ads.IsInterstitialReady(key->ADKey())) {
        engine::Time::SetTimeScale(0);
        // Set before the show call, so an outcome raised inside that call already finds it.
        interstitialAwaited_ = true;
        ads.ShowInterstitial(key->ADKey());
    }
}

void ADEventManager::ExecuteRV(AdKey* key) {
    currentKey = key;
    if (!key) {
        engine::Debug::LogError("[ADEventManager] A rewarded request without a key.", this);
        return;
    }
    // Grants the reward without an ad by running the success path directly. The awaited flag must
    // be set first, or RvOutcome would ignore the result. Reporting it raises TimesCalled, so the
    // free first use happens once.
    if ((key->FirstFree() && key->TimesCalled() == 0) || InReviewMode()) {
        adDisposable.Dispose();
        rewardedAwaited_ = true;
        OnVideoSuccess();
        return;
    }
    // Under AND, asking for a rewarded ad pushes the next interstitial back: with an interval of 3
    // the period grows from 3 to 6, then to 9 on a second request, until an interstitial turn
    // clears the offset.
    if (resetIntQueue && intervalDependency == ADIntervalDependency::AND) {
        nextLevelTriggerOffset += interstitialLevelInterval;
        interstitialTimer.Reset();
    }
    engine::Debug::Log("[ADEventManager] Attempting to display Rewarded Video: " + key->ADKey(),
                       this);
    // A new request replaces one that is still polling, so at most one waits at a time.
    adDisposable.Dispose();
    engine::Ref<ADEventManager> self(this);
    // Polls each frame with no time limit; the game keeps running until the ad is ready.
    adDisposable = engine::Timers::EveryFrame([self] {
                       ADEventManager* m = self.Get();
                       if (!m || !m->currentKey) return;
                       IGameServices& ads = IGameServices::Current();
                       const std::string placement = m->currentKey->ADKey();
                       if (!ads.IsRewardedReady(placement, false)) return;
                       // Stops the poll before showing, so the ad is not requested again on the
                       // next frame. What follows uses only local variables, not the capture of
                       // the callback being disposed.
                       m->adDisposable.Dispose();
                       engine::Time::SetTimeScale(0);
                       m->rewardedAwaited_ = true;
                       m->rewardedOnScreen_ = true;
                       ads.ShowRewarded(placement);
                   }).AddTo(*this);
}

// Failed and skipped results raise the call count too, not just successes.
void ADEventManager::ReportAdResult(ADResult::AdResultType result) {
    if (adResultVariable) adResultVariable->SetValue({currentKey, result});
    if (currentKey) currentKey->SetTimesCalled(currentKey->TimesCalled() + 1);
}

// With a UI screen open the time scale is left as it is. The interstitial timer starts either way.
void ADEventManager::RestoreTimeScale() {
    if (!UIManager::IsScreenOpen()) engine::Time::SetTimeScale(1);
    interstitialTimer.Start();
}

// Time scale, timer and the on-screen flag are restored even for an outcome nobody here asked for.
// Reading the awaited flag also clears it, so a second outcome for the same request is logged and
// ignored instead of being reported twice.
void ADEventManager::RvOutcome(const char* what, bool error, ADResult::AdResultType result) {
    const std::string line = std::string("[ADEventManager] ") + what + KeyName(currentKey);
    error ? engine::Debug::LogError(line, this) : engine::Debug::Log(line, this);
    RestoreTimeScale();
    rewardedOnScreen_ = false;
    // An outcome no request of ours is waiting for (another caller's ad)
    // grants nothing.
    if (!std::exchange(rewardedAwaited_, false)) {
        engine::Debug::LogWarning("[ADEventManager] No rewarded request is waiting; ignored.",
                                  this);
        return;
    }
    ReportAdResult(result);
}

// Close and failure both count as a call on the interstitial's own key. Nothing is written to
// adResultVariable, so result listeners hear of rewarded ads only through this manager.
void ADEventManager::InterstitialOutcome(const char* what) {
    engine::Debug::Log(std::string("[ADEventManager] ") + what + KeyName(interstitialKey_), this);
    RestoreTimeScale();
    if (!std::exchange(interstitialAwaited_, false)) return;
    if (interstitialKey_) interstitialKey_->SetTimesCalled(interstitialKey_->TimesCalled() + 1);
}

void ADEventManager::OnVideoSuccess() {
    RvOutcome("RV Ad Success: ", false, ADResult::AdResultType::Success);
}

void ADEventManager::OnVideoFail() {
    RvOutcome("RV Ad Failed: ", true, ADResult::AdResultType::Failed);
}

void ADEventManager::OnVideoCancel() {
    // Reported as Skipped rather than Failed and logged without an error, so listeners can tell a
    // player's choice from a fault.
    RvOutcome("RV Ad Cancelled/Skipped: ", false, ADResult::AdResultType::Skipped);
}

void ADEventManager::OnInterstitialClose() {
    InterstitialOutcome("Interstitial Ad Success: ");
}

void ADEventManager::OnInterstitialFail() {
    InterstitialOutcome("Interstitial Ad Failed: ");
}

// ---- listeners and buttons -------------------------------------------------------

void AdResultVariableListener::OnValueChanged(ADResult::ADResultData value) {
    // Response fires for every result. The three specific events need a key that is the same
    // object as the one in the result, so a listener without a key gets Response alone.
    Response.Invoke(value);
    if (!key || value.Key != key) return;
    switch (value.Result) {
        case ADResult::AdResultType::Success: OnSuccess.Invoke(); break;
        case ADResult::AdResultType::Failed: OnFailed.Invoke(); break;
        case ADResult::AdResultType::Skipped: OnSkipped.Invoke(); break;
    }
}

// Hides the button and shows it after activationDelay. Enabling again drops the old timer and
// starts the full delay afresh.
void RVGameplayButton::OnEnable() {
    if (engine::Object* b = button.Get()) b->SetActive(false);
    timer.Dispose();
    engine::Ref<RVGameplayButton> self(this);
    timer = engine::Timers::Delay(activationDelay, [self] {
                if (RVGameplayButton* r = self.Get())
                    if (engine::Object* b = r->button.Get()) b->SetActive(true);
            }).AddTo(*this);
}

void RVGameplayButton::OnDisable() {
    engine::Debug::Log("[RVGameplayButton] " + GetObject().Name() + " disabled.", this);
    // Cancels a pending reveal, so the button is not switched on while this component is disabled.
    timer.Dispose();
}

// Publishes the tuning fields and the request methods by name. The awaited and on-screen flags are
// left out, being state of a running request.
void RegisterAdPacingTypes(rt::TypeRegistry& reg) {
    constexpr const char* kModule = "Game";
    using M = ADEventManager;
    reg.Register<M::ADIntervalDependency>("ADEventManager+ADIntervalDependency", kModule)
        .Values({{"OR", 0}, {"AND", 1}});
    engine::RegisterComponent<M>("ADEventManager", kModule)
        .Base<engine::Behaviour>()
        .Field("adResultVariable", &M::adResultVariable)
        .Field("playerLevelVariable", &M::playerLevelVariable)
        .Field("reviewMode", &M::reviewMode)
        .Field("bannersEnabled", &M::bannersEnabled)
        .Field("interstitialsEnabled", &M::interstitialsEnabled)
        .Field("firstShowLevel", &M::firstShowLevel)
        .Field("resetIntQueue", &M::resetIntQueue)
        .Field("interstitialTimeInterval", &M::interstitialTimeInterval)
        .Field("interstitialLevelInterval", &M::interstitialLevelInterval)
        .Field("intervalDependency", &M::intervalDependency)
        .Field("nextLevelTriggerOffset", &M::nextLevelTriggerOffset)
        .Method("ExecuteInterstitial", &M::ExecuteInterstitial)
        .Method("ExecuteRV", &M::ExecuteRV);
    Gearkit::Variables::RegisterVariableListenerKind<AdEventVariableListener>(
        "AdEventVariableListener");
    Gearkit::Variables::RegisterVariableListenerKind<AdResultVariableListener>(
        "AdResultVariableListener")
        .Field("key", &AdResultVariableListener::key)
        .Field("OnSuccess", &AdResultVariableListener::OnSuccess)
        .Field("OnFailed", &AdResultVariableListener::OnFailed)
        .Field("OnSkipped", &AdResultVariableListener::OnSkipped);
    engine::RegisterComponent<RVButton>("RVButton", kModule)
        .Base<engine::Behaviour>()
        .Field("adKey", &RVButton::adKey);
    engine::RegisterComponent<RVGameplayButton>("RVGameplayButton", kModule)
        .Base<engine::Behaviour>()
        .Field("button", &RVGameplayButton::button)
        .Field("activationDelay", &RVGameplayButton::activationDelay);
    engine::RegisterComponent<ADEventRaiser>("ADEventRaiser", kModule)
        .Base<engine::Behaviour>()
        .Field("variable", &ADEventRaiser::variable)
        .Field("key", &ADEventRaiser::key)
        .Method("Raise", &ADEventRaiser::Raise);
}
