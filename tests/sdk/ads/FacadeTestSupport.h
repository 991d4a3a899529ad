#pragma once
// The facade over a core of scripted consent, remote-configuration and
// crash-report services, a local property list written by the test, and the
// stand-in SDKs on a manual clock.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AdsTestSupport.h"
#include "android/Java.h"
#include "engine/platform/Application.h"
#include "engine/prefs/Prefs.h"
#include "sdk/ads/MOXTA.h"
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
                   bool remote = true);
    // The facade as the game starts it, then one frame.
    void StartFacade();
    // A later launch of the same install: everything but the preferences and
    // the local files is new.
    void Relaunch();

    std::shared_ptr<FakeConsent> Consent() { return Core::GetService<FakeConsent>(); }
    std::shared_ptr<FakeRemoteConfig> Remote() { return Core::GetService<FakeRemoteConfig>(); }
    void GrantAll();

    std::filesystem::path folder;
    std::unique_ptr<adstest::AdsWorld> w;
    sim::VendorSettings vendors;
    std::vector<double> starts;  // InitializationStartEvent, real time
    std::vector<std::string> videoOutcomes;
};

}  // namespace facadetest
