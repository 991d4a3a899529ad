#pragma once
// Ad pacing: decides when the game asks the ads facade for an interstitial,
// carries out rewarded requests, restores the time scale after full-screen
// ads and writes the outcome of every rewarded request, with its key, into
// the result variable whose listeners fire the responses bound in data.

#include <cstdint>
#include <string>

#include "engine/assets/PersistentEvent.h"
#include "engine/core/Object.h"
#include "engine/core/Timers.h"
#include "game/Flow/GameServices.h"
#include "game/GameData.h"
#include "runtime/core/Event.h"
#include "toolkit/Variables/VariableEventListener.h"
#include "toolkit/Variables/Variables.h"

// Real seconds measured while running; a reset zeroes and stops it.
class RealStopwatch {
public:
    void Start();
    void Stop();
    void Reset();
    bool IsRunning() const { return running_; }
    double Elapsed() const;

private:
    bool running_ = false;
    double startedAt_ = 0;
    double accumulated_ = 0;
};

class ADEventManager : public engine::Behaviour {
public:
    enum class ADIntervalDependency : int32_t { OR = 0, AND = 1 };

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void OnDestroy() override;

    void ExecuteInterstitial(AdKey* key);
    void ExecuteRV(AdKey* key);
    void ReportAdResult(ADResult::AdResultType result);

    void OnVideoSuccess();
    void OnVideoFail();
    void OnVideoCancel();
    void OnInterstitialClose();
    void OnInterstitialFail();
    void OnMOXTAInit();

    // Review mode: rewards are free and no interstitial is asked for. An
    // empty value (a loaded configuration without the key) is normal play.
    bool InReviewMode() const { return !reviewMode.empty() && reviewMode != "0"; }
    bool RewardedPending() const { return !adDisposable.IsDisposed(); }
    // The seven tuning keys, as the table of the remote configuration says.
    void ReadRemoteConfig(const RemoteValues& values);

    ADResultVariable* adResultVariable = nullptr;
    Gearkit::Variables::IntVariable* playerLevelVariable = nullptr;
    std::string reviewMode = "0";
    bool bannersEnabled = true;
    bool interstitialsEnabled = true;
    int32_t firstShowLevel = 8;
    bool resetIntQueue = true;
    int32_t interstitialTimeInterval = 90;
    int32_t interstitialLevelInterval = 8;
    ADIntervalDependency intervalDependency = ADIntervalDependency::OR;
    AdKey* currentKey = nullptr;
    RealStopwatch interstitialTimer;
    int32_t nextLevelTriggerOffset = 0;
    engine::Disposable adDisposable;

private:
    int32_t PlayerLevel() const;
    void RestoreTimeScale();
    void ReadConfigIfLoaded();
    void RvOutcome(const char* what, bool error, ADResult::AdResultType result);
    void InterstitialOutcome(const char* what);

    rt::SubscriptionBag facadeEvents_;
    rt::ScopedSubscription initStart_;
    rt::ScopedSubscription remoteUpdated_;
    // The key of the interstitial on screen, kept apart from the rewarded
    // request's so that neither outcome is filed under the other's key.
    AdKey* interstitialKey_ = nullptr;
    bool rewardedAwaited_ = false;
    bool interstitialAwaited_ = false;
    bool rewardedOnScreen_ = false;
};

class AdEventVariableListener
    : public Gearkit::Variables::VariableEventListener<ADEventVariable, AdKey*> {};

class AdResultVariableListener
    : public Gearkit::Variables::VariableEventListener<ADResultVariable, ADResult::ADResultData> {
public:
    void OnValueChanged(ADResult::ADResultData value) override;

    AdKey* key = nullptr;
    engine::PersistentEvent<> OnSuccess;
    engine::PersistentEvent<> OnFailed;
    engine::PersistentEvent<> OnSkipped;
};

// Carries the key of a rewarded button, for data that reads it.
class RVButton : public engine::Behaviour {
public:
    AdKey* adKey = nullptr;
};

// Hides its button on every enable and shows it again after a delay of game time.
class RVGameplayButton : public engine::Behaviour {
public:
    void OnEnable() override;
    void OnDisable() override;

    engine::Ref<engine::Object> button;
    float activationDelay = 10.0f;
    engine::Disposable timer;
};

// Puts its key into an ad-event variable when data calls Raise (a button's
// click), which asks the ad pacing for that ad.
class ADEventRaiser : public engine::Behaviour {
public:
    void Raise() {
        if (variable) variable->SetValue(key);
    }

    ADEventVariable* variable = nullptr;
    AdKey* key = nullptr;
};
