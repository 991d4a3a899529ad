/*
 * Declares three services that send calls to Java and the two proxies through which Java calls
 * back. Analytics and remote configuration each share a ServiceLink with their proxy and clear it
 * on destruction, because the proxy can outlive the service; crash reports receive no callbacks.
 * State touched by callbacks is guarded by a mutex, an atomic or the dictionary's own lock, since
 * they run on a Java thread. Calls into Java depend on InitializeService having run.
 */
#pragma once
// The Android implementations of analytics, remote configuration and crash
// reports, each forwarding to the publisher's Java class.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "android/AndroidJava.h"
#include "sdk/core/Consent/ConsentTypes.h"
#include "sdk/core/Firebase/IFirebaseService.h"
#include "sdk/core/Native/JavaClassHandle.h"
#include "sdk/core/Native/ServiceLink.h"
#include "sdk/core/Services/CoreService.h"

namespace Quorvane::Firebase::Android {

// Sends events through static Java methods; a Java instance is needed only at start, to set the
// listener and request the app instance id.
class AndroidFirebaseService : public CoreService, public virtual IFirebaseService {
public:
    // Detaches the proxy from this object, whose address the link holds.
    ~AndroidFirebaseService() override { link_->Clear(); }
    static constexpr const char* FirebaseAnalyticsJavaClass =
        "com.vantorp.sdk.firebase.core.Analytics";

    void LogEvent(const std::string& eventName) override;
    void LogEvent(const std::string& eventName, const AnalyticsParameters& parameters) override;
    void LogEventOnce(const std::string& eventName) override;
    void SetConsent(bool hasConsent) override;
    void SetUserId(const std::string& userID) override;
    void SetUserPropertyString(const std::string& name, const std::string& propertyString) override;
    std::optional<std::string> AppInstanceId() const override;
    void SetAppInstanceId(std::optional<std::string> id) override;

    // A Bundle with one typed entry per supported value, in order.
    static android::AndroidJavaObject CreateAndroidBundleFromDictionary(
        const AnalyticsParameters& parameters);

protected:
    bool InitializeService() override;
    void DeinitializeService() override;

private:
    // Valid between InitializeService, which opens the handle, and DeinitializeService, which
    // closes it.
    const android::AndroidJavaClass& JavaClass() const { return javaClass_.Get(); }
    Native::JavaClassHandle javaClass_;
    mutable std::mutex idMutex_;  // written on the Java thread
    std::optional<std::string> appInstanceId_;
    // The handler captures this, so it must not outlive the object. Being declared after
    // javaClass_, the subscription is destroyed before the handle its handler uses.
    rt::ScopedSubscription consentSubscription_;
    // Shared with the proxy made in InitializeService. It holds the service without owning it,
    // hence the Clear() in the destructor.
    std::shared_ptr<Native::ServiceLink<IFirebaseService>> link_ =
        std::make_shared<Native::ServiceLink<IFirebaseService>>(this);
};

// Receives the app instance id from Java and stores it in the analytics service.
class AndroidFirebaseNativeProxy : public android::JavaProxy {
public:
    // Without a link the id goes to the registry's analytics service.
    explicit AndroidFirebaseNativeProxy(
        std::shared_ptr<Native::ServiceLink<IFirebaseService>> link = {});
    android::Value Invoke(const std::string& method, const android::Args& args) override;

private:
    std::shared_ptr<Native::ServiceLink<IFirebaseService>> link_;
};

// None lasts until a first fetch has ended. Starting another fetch does not reset the value, so
// during it the previous outcome is still shown.
enum class FetchOutcome { None, Succeeded, Failed };

// Works in two stages, each finished by a callback: initialization, then any number of fetches.
// Calls go to a wrapper instance rather than to static methods.
class AndroidFirebaseRemoteConfigService : public CoreService,
                                           public virtual IFirebaseRemoteConfigService {
public:
    static constexpr const char* FirebaseRemoteConfigJavaClass =
        "com.quorvane.firebase.remoteconfig.FirebaseRemoteConfigWrapper";
    static constexpr int64_t MinimumFetchInterval = 3600;
    ~AndroidFirebaseRemoteConfigService() override;

    rt::Event<>& FirebaseRemoteConfigInitializedSuccessful() override { return initialized_; }
    // Handlers get the live dictionary, not a copy, so its content changes with the next
    // successful fetch. A handler that needs fixed values takes a Snapshot().
    rt::Event<RemoteConfigDictionary&>& RemoteConfigLoadingSucceeded() override {
        return succeeded_;
    }
    rt::Event<>& RemoteConfigLoadingFailed() override { return failed_; }
    bool IsRemoteConfigInitialized() const override { return isInitialized_.load(); }
    // Tells about content, not about the last fetch: it stays true after a failed fetch that
    // follows a good one, and is false after a successful fetch without entries.
    bool IsRemoteConfigLoaded() const override { return remoteConfig_.Count() > 0; }
    RemoteConfigDictionary& RemoteConfig() override { return remoteConfig_; }
    void FetchRemoteConfig() override;
    // How the last fetch ended (for the run's figures).
    FetchOutcome LastFetchOutcome() const { return lastOutcome_.load(); }

    // The wrapper's callbacks, on the Java thread.
    void OnInitializeSucceeded();
    // Reads and checks the entries first, and ends in OnFetchFailed if they cannot be used.
    void OnFetchSucceeded();
    void OnFetchFailed();

protected:
    bool InitializeService() override;
    void DeinitializeService() override;

private:
    void LogStep(const char* step);
    // The wrapper instance; guarded, since callbacks read it on the Java thread.
    android::AndroidJavaObject Wrapper() const;
    // Guards remoteConfigJava_ alone; the members below it that callbacks write have their own
    // protection.
    mutable std::mutex mutex_;
    android::AndroidJavaObject remoteConfigJava_;
    // Atomic because the Java thread sets it while other threads ask.
    std::atomic<bool> isInitialized_{false};
    std::atomic<FetchOutcome> lastOutcome_{FetchOutcome::None};
    // Stays the same object throughout, so references from RemoteConfig() hold for the life of the
    // service.
    RemoteConfigDictionary remoteConfig_;
    rt::Event<> initialized_;
    rt::Event<RemoteConfigDictionary&> succeeded_;
    rt::Event<> failed_;
    // Kept so that the destructor can reach the link and clear it.
    std::shared_ptr<class AndroidFirebaseRemoteConfigNativeProxy> proxy_;
};

// Turns the wrapper's three callback names into calls of the service's On methods, on the thread
// Java calls from.
class AndroidFirebaseRemoteConfigNativeProxy : public android::JavaProxy {
public:
    AndroidFirebaseRemoteConfigNativeProxy();
    android::Value Invoke(const std::string& method, const android::Args& args) override;
    // Set right after creation; the callbacks do nothing without it.
    std::shared_ptr<Native::ServiceLink<AndroidFirebaseRemoteConfigService>> Service;
};

// Forwards to static Java methods. Collection is switched by the analytics consent, as there is no
// separate answer for crash reports here.
class AndroidFirebaseCrashlyticsService : public CoreService,
                                          public virtual IFirebaseCrashlyticsService {
public:
    static constexpr const char* CrashlyticsJavaClass = "com.vantorp.sdk.firebase.FCrashlytics";
    using IFirebaseCrashlyticsService::SetCustomKey;
    void SetCustomKey(const std::string& key, const std::string& value) override;
    void SetCustomKey(const std::string& key, int32_t value) override;
    void SetCustomKey(const std::string& key, float value) override;
    void SetCustomKey(const std::string& key, bool value) override;
    void LogMessage(const std::string& message) override;
    void SetUserId(const std::string& identifier) override;
    void LogException(const std::exception_ptr& ex) override;
    void SetCrashlyticsCollectionEnabled(bool enabled) override;

protected:
    bool InitializeService() override;
    void DeinitializeService() override;

private:
    const android::AndroidJavaClass& JavaClass() const { return javaClass_.Get(); }
    Native::JavaClassHandle javaClass_;
    // Set last in InitializeService and not reset by DeinitializeService; its handler captures
    // this, so it is held as a member.
    rt::ScopedSubscription consentSubscription_;
};

// Follows the analytics consent: the decided status now, and every later
// change of the analytics answer.
rt::ScopedSubscription FollowAnalyticsConsent(std::function<void(bool granted)> apply);

}  // namespace Quorvane::Firebase::Android
