/*
 * Connects the game's service interface to the SDK: ad calls go straight to MOXTA, while analytics
 * and remote configuration look up their service in the registry at each call and cope with its
 * absence. Remote answers are copied where they arrive and then queued for the main thread.
 * Current picks between this SDK form and whatever an Override has installed, both working on the
 * one pointer behind Installed.
 */
#include "game/Flow/GameServices.h"

#include <memory>

#include "sdk/ads/MOXTA.h"
#include "sdk/core/Firebase/IFirebaseService.h"
#include "sdk/core/Services/Core.h"
#include "sdk/core/Threading/ThreadUtility.h"

namespace {

using Vantorp::HyperCasual::MOXTA;
namespace fb = Quorvane::Firebase;

class SdkGameServices final : public IGameServices {
public:
    void StartAds() override { MOXTA::StartMOXTA(); }
    bool IsInterstitialReady(const std::string& placement) override {
        return MOXTA::IsInterstitialReady(placement);
    }
    void ShowInterstitial(const std::string& placement) override {
        MOXTA::ShowInterstitial(placement);
    }
    bool IsRewardedReady(const std::string& placement, bool withCP) override {
        return MOXTA::IsRewardedReady(placement, withCP);
    }
    void ShowRewarded(const std::string& placement) override { MOXTA::ShowRewarded(placement); }
    void ShowBanner() override { MOXTA::ShowBanner(); }
    rt::Event<>& VideoSuccessEvent() override { return MOXTA::VideoSuccessEvent(); }
    rt::Event<>& VideoFailEvent() override { return MOXTA::VideoFailEvent(); }
    rt::Event<>& VideoCancelEvent() override { return MOXTA::VideoCancelEvent(); }
    rt::Event<>& InterstitialCloseEvent() override { return MOXTA::InterstitialCloseEvent(); }
    rt::Event<>& InterstitialFailEvent() override { return MOXTA::InterstitialFailEvent(); }
    rt::Event<>& InitializationStartEvent() override { return MOXTA::InitializationStartEvent(); }

    void LogEvent(const std::string& name, const EventParameters& parameters) override {
        auto analytics = Core::GetService<fb::IFirebaseService>();
        // Without the service the event is dropped silently; callers get no sign of it.
        if (!analytics) return;
        fb::AnalyticsParameters p;
        for (const auto& [key, value] : parameters)
            std::visit([&](const auto& v) { p.emplace_back(key, fb::AnalyticsValue(v)); }, value);
        analytics->LogEvent(name, p);
    }

    bool FetchRemoteConfig(std::function<void(RemoteValues)> loaded,
                           std::function<void()> failed) override {
        auto remote = Core::GetService<fb::IFirebaseRemoteConfigService>();
        if (!remote) return false;
        // The device reports on a Java thread, and later fetches refill the
        // service's dictionary: the game gets a copy, on the main thread.
        auto onLoaded = std::make_shared<std::function<void(RemoteValues)>>(std::move(loaded));
        auto onFailed = std::make_shared<std::function<void()>>(std::move(failed));
        remote->RemoteConfigLoadingFailed().Subscribe([onFailed] {
            Quorvane::Threading::ThreadUtility::ExecuteOnMainThread([onFailed] { (*onFailed)(); });
        });
        remote->RemoteConfigLoadingSucceeded().Subscribe(
            [onLoaded](fb::RemoteConfigDictionary& dictionary) {
                RemoteValues copy = *dictionary.Snapshot();
                // The task has to be mutable: in a const lambda the captured map would be const,
                // and the move would quietly turn into another copy.
                Quorvane::Threading::ThreadUtility::ExecuteOnMainThread(
                    [onLoaded, copy = std::move(copy)]() mutable { (*onLoaded)(std::move(copy)); });
            });
        // Asked for only after both subscriptions are in place, so even an immediate answer finds
        // its handler.
        remote->FetchRemoteConfig();
        return true;
    }
};

IGameServices*& Installed() {
    static IGameServices* installed = nullptr;
    return installed;
}

}  // namespace

IGameServices& IGameServices::Current() {
    static SdkGameServices sdk;
    IGameServices* s = Installed();
    return s ? *s : sdk;
}

// Remembers what was installed before, so overrides nest: A, then B, then the end of B brings A
// back, and the end of A brings back the SDK. Handles must therefore end in reverse order. The
// services are not owned and have to outlive the handle.
IGameServices::Override::Override(IGameServices& services) : previous_(Installed()) {
    Installed() = &services;
}

IGameServices::Override::~Override() {
    Installed() = previous_;
}
