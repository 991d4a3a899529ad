#pragma once
// The facade over a core of scripted consent, remote-configuration and
// crash-report services, a local property list written by the test, and the
// stand-in SDKs on a manual clock.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AdsTestSupport.h"
#include "android/Java.h"
#include "engine/platform/AppPlatform.h"
#include "engine/prefs/Prefs.h"
#include "sdk/ads/MOXTA.h"
#include "sdk/core/AdvertisingId/IAdvertisingIdService.h"
#include "sdk/core/Consent/IConsentService.h"
#include "sdk/core/Firebase/IFirebaseService.h"
#include "sdk/core/Services/Core.h"
#include "sdk/core/Services/CoreService.h"

namespace facadetest {

using Quorvane::Privacy::ConsentStatus;
using Quorvane::Privacy::ConsentType;

class FakeConsent : public Quorvane::CoreService, public virtual Quorvane::Privacy::IConsentService {
public:
    rt::Event<ConsentType, ConsentStatus>& ConsentStatusChanged() override { return changed; }
    ConsentStatus GetConsentStatus(ConsentType t) override {
        auto it = statuses.find(t);
        return it == statuses.end() ? ConsentStatus::Unknown : it->second;
    }
    void SetConsentStatus(ConsentType t, ConsentStatus s) override { statuses[t] = s; }
    rt::Task<Quorvane::Privacy::ConsentViewResult> AskForConsentAsync(ConsentType t) override {
        asked.push_back(t);
        return rt::Task<Quorvane::Privacy::ConsentViewResult>::FromResult(
            Quorvane::Privacy::ConsentViewResult::Success({}));
    }
    rt::Task<Quorvane::Privacy::ConsentViewResult> OpenConsentManagementAsync() override {
        return AskForConsentAsync(ConsentType::All);
    }
    // An answer as the consent popup gives it: stored, then announced.
    void Answer(ConsentType t, ConsentStatus s) {
        statuses[t] = s;
        changed.Raise(t, s);
    }
    std::map<ConsentType, ConsentStatus> statuses;
    std::vector<ConsentType> asked;
    rt::Event<ConsentType, ConsentStatus> changed;

protected:
    bool InitializeService() override { return true; }
    void DeinitializeService() override {}
};

class FakeRemoteConfig : public Quorvane::CoreService,
                         public virtual Quorvane::Firebase::IFirebaseRemoteConfigService {
public:
    rt::Event<>& FirebaseRemoteConfigInitializedSuccessful() override { return initialized; }
    rt::Event<Quorvane::Firebase::RemoteConfigDictionary&>& RemoteConfigLoadingSucceeded() override {
        return loaded;
    }
    rt::Event<>& RemoteConfigLoadingFailed() override { return failed; }
    bool IsRemoteConfigInitialized() const override { return true; }
    bool IsRemoteConfigLoaded() const override { return values.Count() > 0; }
    Quorvane::Firebase::RemoteConfigDictionary& RemoteConfig() override { return values; }
    void FetchRemoteConfig() override { ++fetches; }
    void Load(std::map<std::string, std::string> v) {
        values.Replace(std::move(v));
        loaded.Raise(values);
    }
    int fetches = 0;
    Quorvane::Firebase::RemoteConfigDictionary values;
    rt::Event<> initialized, failed;
    rt::Event<Quorvane::Firebase::RemoteConfigDictionary&> loaded;

protected:
    bool InitializeService() override { return true; }
    void DeinitializeService() override {}
};

class FakeCrashReports : public Quorvane::CoreService,
                         public virtual Quorvane::Firebase::IFirebaseCrashlyticsService {
public:
    using IFirebaseCrashlyticsService::SetCustomKey;
    void SetCustomKey(const std::string& k, const std::string& v) override { keys[k] = v; }
    void SetCustomKey(const std::string& k, int32_t v) override { keys[k] = std::to_string(v); }
    void SetCustomKey(const std::string& k, float) override { keys[k] = "float"; }
    void SetCustomKey(const std::string& k, bool v) override { keys[k] = v ? "true" : "false"; }
    void LogMessage(const std::string&) override {}
    void SetUserId(const std::string&) override {}
    void LogException(const std::exception_ptr&) override {}
    void SetCrashlyticsCollectionEnabled(bool) override {}
    std::map<std::string, std::string> keys;

protected:
    bool InitializeService() override { return true; }
    void DeinitializeService() override {}
};

// Analytics that records every event as "name{key=value,...}" in order;
// once-only events keep their marker in the preferences, as on a device.
class FakeAnalytics : public Quorvane::CoreService,
                      public virtual Quorvane::Firebase::IFirebaseService {
public:
    void LogEvent(const std::string& name) override { events.push_back(name); }
    void LogEvent(const std::string& name,
                  const Quorvane::Firebase::AnalyticsParameters& parameters) override;
    void LogEventOnce(const std::string& name) override;
    void SetConsent(bool) override {}
    void SetUserId(const std::string&) override {}
    void SetUserPropertyString(const std::string& name, const std::string& value) override {
        properties[name] = value;
    }
    std::optional<std::string> AppInstanceId() const override { return appInstanceId; }
    void SetAppInstanceId(std::optional<std::string> id) override { appInstanceId = std::move(id); }
    // Events whose name starts with the prefix.
    std::vector<std::string> Named(const std::string& prefix) const;

    std::vector<std::string> events;
    std::map<std::string, std::string> properties;
    std::optional<std::string> appInstanceId;

protected:
    bool InitializeService() override { return true; }
    void DeinitializeService() override {}
};

// The advertising id as the test sets it; answers at once.
class FakeAdvertisingId : public Quorvane::CoreService,
                          public virtual Quorvane::AdvertisingId::IAdvertisingIdService {
public:
    rt::Event<Quorvane::Privacy::ConsentStatus>& ConsentStatusChanged() override { return changed; }
    rt::Task<Quorvane::AdvertisingId::AdvertisingIdInfo> GetAdvertisingIdInfoAsync() override {
        return rt::Task<Quorvane::AdvertisingId::AdvertisingIdInfo>::FromResult(info);
    }
    Quorvane::Privacy::ConsentStatus GetCachedConsentStatus() override { return info.ConsentStatus; }
    Quorvane::AdvertisingId::AdvertisingIdInfo info{true, "38400000-8cf0-11bd-b23e-10b96e40000d",
                                                    Quorvane::Privacy::ConsentStatus::Granted, ""};
    rt::Event<Quorvane::Privacy::ConsentStatus> changed;

protected:
    bool InitializeService() override { return true; }
    void DeinitializeService() override {}
};

// The property list the facade reads, as key and string value.
using Local = std::map<std::string, std::string>;
// What a test starts with: wait_for_deeplink off, every key the chain reads.
Local DefaultLocal();

class FacadeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the property list (none: no file), then starts the core with
    // the given fake services.
    void StartCore(std::optional<Local> local = DefaultLocal(), bool consent = true,
                   bool remote = true, bool advertisingId = true);
    // The facade as the game starts it, then one frame.
    void StartFacade();
    // A later launch of the same install: everything but the preferences and
    // the local files is new.
    void Relaunch();

    std::shared_ptr<FakeConsent> Consent() { return Core::GetService<FakeConsent>(); }
    std::shared_ptr<FakeRemoteConfig> Remote() { return Core::GetService<FakeRemoteConfig>(); }
    std::shared_ptr<FakeAnalytics> Analytics() { return Core::GetService<FakeAnalytics>(); }
    std::shared_ptr<FakeAdvertisingId> AdId() { return Core::GetService<FakeAdvertisingId>(); }
    void GrantAll();
    // Frames until the predicate holds, for answers that come in real time
    // (a loopback server); false after `seconds` of real time.
    template <class P>
    bool StepUntilAnswered(P predicate, double seconds = 10) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!predicate()) {
            if (std::chrono::steady_clock::now() > end) return false;
            w->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    std::filesystem::path folder;
    std::unique_ptr<adstest::AdsWorld> w;
    sim::VendorSettings vendors;
    std::vector<double> starts;  // InitializationStartEvent, real time
    std::vector<std::string> videoOutcomes;
};

}  // namespace facadetest
