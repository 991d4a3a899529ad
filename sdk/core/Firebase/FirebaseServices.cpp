/*
 * Carries analytics, crash report and remote configuration calls from C++ to Java and brings
 * Java's answers back. Most outgoing calls run through Guarded, which turns a Java exception into
 * a log line. Answers reach a proxy's Invoke as a method name, and a ServiceLink leads from there
 * to the service object. A service must be initialized before it forwards anything, since that
 * step opens the Java class or obtains the wrapper; analytics and crash reports then follow the
 * analytics consent. Fetched remote values are gathered in a new map and swapped in whole, so
 * readers search without holding a lock.
 */
#include "sdk/core/Firebase/FirebaseServices.h"

#include <set>

#include "android/Classes.h"
#include "engine/prefs/Prefs.h"
#include "runtime/core/Exceptions.h"
#include "sdk/core/Consent/IConsentService.h"
#include "sdk/core/Log.h"
#include "sdk/core/Services/Core.h"

namespace Quorvane::Firebase {

// The lock covers just the copy of the pointer. The map behind it is const, so a caller may read
// it for as long as it keeps the pointer, even after Replace has put another map in place. The
// result is not null: values_ starts as an empty map and Replace stores a freshly made one.
std::shared_ptr<const RemoteConfigDictionary::Map> RemoteConfigDictionary::Snapshot() const {
    std::lock_guard lock(mutex_);
    return values_;
}
// Leaves value as it was when the key is absent. The local s keeps the searched map alive until
// the text is copied, even if Replace runs meanwhile.
bool RemoteConfigDictionary::TryGetValue(const std::string& key, std::string& value) const {
    auto s = Snapshot();
    auto it = s->find(key);
    if (it == s->end()) return false;
    value = it->second;
    return true;
}
std::optional<std::string> RemoteConfigDictionary::Get(const std::string& key) const {
    std::string v;
    if (TryGetValue(key, v)) return v;
    return std::nullopt;
}
// Takes a snapshot of its own, so ContainsKey followed by Get may look at two different maps.
// Answers that must agree have to come from one Snapshot().
bool RemoteConfigDictionary::ContainsKey(const std::string& key) const {
    return Snapshot()->count(key) > 0;
}
size_t RemoteConfigDictionary::Count() const {
    return Snapshot()->size();
}
void RemoteConfigDictionary::Replace(Map values) {
    // Built before the lock is taken, so readers do not wait for its construction. Nothing is
    // merged: if {a, b} is replaced by {b, c}, a is gone.
    auto next = std::make_shared<const Map>(std::move(values));
    std::lock_guard lock(mutex_);
    values_ = std::move(next);
}

}  // namespace Quorvane::Firebase

namespace Quorvane::Firebase::Android {

using Privacy::ConsentStatus;
using Privacy::ConsentType;

// May call apply before it returns, on the caller's thread, so whatever apply uses must be ready
// by then. Without a consent service apply is not called and the result is an empty subscription.
rt::ScopedSubscription FollowAnalyticsConsent(std::function<void(bool granted)> apply) {
    auto consent = Core::GetService<Privacy::IConsentService>();
    if (!consent) return {};
    ConsentStatus now = consent->GetConsentStatus(ConsentType::Analytics);
    // Unknown is not taken as a refusal: nothing is applied until an answer comes.
    if (now != ConsentStatus::Unknown) apply(now == ConsentStatus::Granted);
    // Every later answer is forwarded too, so a withdrawn consent stops
    // collection.
    return consent->ConsentStatusChanged().SubscribeScoped(
        [apply](ConsentType type, ConsentStatus status) {
            // A change to Unknown matches neither test below, so the answer applied last stays in
            // force.
            if (type != ConsentType::Analytics) return;
            if (status == ConsentStatus::Granted) apply(true);
            if (status == ConsentStatus::Denied) apply(false);
        });
}

namespace {
// Runs the call at once and logs a Java exception under the name given in what, so the caller does
// not learn of the failure. Exceptions of other types pass through.
template <class F>
void Guarded(const char* what, F&& call) {
    try {
        call();
    } catch (const android::JavaException& e) {
        Log::ErrorFormat("{0} failed: {1}", what, e.what());
    }
}
}  // namespace

// ---- analytics -------------------------------------------------------------------

bool AndroidFirebaseService::InitializeService() {
    // Opened first because following the consent, the last step here, can call SetConsent at once,
    // and that needs JavaClass().
    javaClass_.Open(FirebaseAnalyticsJavaClass);
    auto instance = javaClass_.Get().CallStatic<android::AndroidJavaObject>("getInstance");
    // The listener is set before the id is requested, so the answer has somewhere to arrive. It
    // comes through AndroidFirebaseNativeProxy::Invoke, not as the result of getAppInstanceId.
    instance.Call("setEngineProxyListener", std::make_shared<AndroidFirebaseNativeProxy>(link_));
    instance.Call("getAppInstanceId");
    instance.Dispose();
    consentSubscription_ = FollowAnalyticsConsent([this](bool granted) { SetConsent(granted); });
    return true;
}

void AndroidFirebaseService::DeinitializeService() {
    // The consent handler stays, as the service object does.
    javaClass_.Close();
}

void AndroidFirebaseService::LogEvent(const std::string& eventName) {
    Guarded("logEvent", [&] { JavaClass().CallStatic("logEvent", eventName); });
}

android::AndroidJavaObject AndroidFirebaseService::CreateAndroidBundleFromDictionary(
    const AnalyticsParameters& parameters) {
    // A separate pass ahead of the Bundle's creation, so one null among the values stops the call
    // before any Java object is made.
    for (const auto& [name, value] : parameters)
        if (value.IsNull()) throw rt::ArgumentNullException("value");
    auto bundle = android::AndroidJavaObject::New("android.os.Bundle");
    for (const auto& [name, value] : parameters) {
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                // The type must match exactly, and a kind without a branch is skipped silently.
                // With level as int32_t 5 and count as uint32_t 7, the Bundle gets putInt for
                // level and no entry for count. If a name occurs twice with supported kinds, the
                // later value replaces the earlier one.
                if constexpr (std::is_same_v<T, bool>)
                    bundle.Call("putBoolean", name, v);
                else if constexpr (std::is_same_v<T, int32_t>)
                    bundle.Call("putInt", name, v);
                else if constexpr (std::is_same_v<T, int64_t>)
                    bundle.Call("putLong", name, v);
                else if constexpr (std::is_same_v<T, float>)
                    bundle.Call("putFloat", name, v);
                else if constexpr (std::is_same_v<T, double>)
                    bundle.Call("putDouble", name, v);
                else if constexpr (std::is_same_v<T, std::string>)
                    bundle.Call("putString", name, v);
            },
            value.Get());
    }
    return bundle;
}

void AndroidFirebaseService::LogEvent(const std::string& eventName,
                                      const AnalyticsParameters& parameters) {
    // Built outside Guarded, which covers just the send: an exception raised while filling the
    // Bundle reaches the caller.
    auto bundle = CreateAndroidBundleFromDictionary(parameters);
    Guarded("logEvent", [&] { JavaClass().CallStatic("logEvent", eventName, bundle); });
}

void AndroidFirebaseService::LogEventOnce(const std::string& eventName) {
    // One marker per event name: level_up is kept under event_level_up_tracked. A missing marker
    // reads as 0 and lets the event through; the 1 stored before the send stops every later call
    // with that name.
    const std::string key = "event_" + eventName + "_tracked";
    if (engine::Prefs::GetInt(key, 0) != 0) return;
    engine::Prefs::SetInt(key, 1);
    // Written at once, so a crash cannot send the event a second time.
    engine::Prefs::Save();
    LogEvent(eventName);
}

// Called by the consent subscription as well as directly, so a later analytics answer overrides a
// value passed by hand.
void AndroidFirebaseService::SetConsent(bool hasConsent) {
    Guarded("setConsent", [&] { JavaClass().CallStatic("setConsent", hasConsent); });
}

void AndroidFirebaseService::SetUserId(const std::string& userID) {
    Guarded("setUserId", [&] { JavaClass().CallStatic("setUserId", userID); });
}

void AndroidFirebaseService::SetUserPropertyString(const std::string& name,
                                                   const std::string& propertyString) {
    Guarded("setUserProperty",
            [&] { JavaClass().CallStatic("setUserProperty", name, propertyString); });
}

std::optional<std::string> AndroidFirebaseService::AppInstanceId() const {
    // The copy is made under the lock, because the Java thread may be storing a new id at the same
    // moment.
    std::lock_guard lock(idMutex_);
    return appInstanceId_;
}

void AndroidFirebaseService::SetAppInstanceId(std::optional<std::string> id) {
    std::lock_guard lock(idMutex_);
    appInstanceId_ = std::move(id);
}

AndroidFirebaseNativeProxy::AndroidFirebaseNativeProxy(
    std::shared_ptr<Native::ServiceLink<IFirebaseService>> link)
    : JavaProxy(android::names::AnalyticsListener), link_(std::move(link)) {}

android::Value AndroidFirebaseNativeProxy::Invoke(const std::string& method,
                                                  const android::Args& args) {
    // The listener has a single method; another name is answered with the error Java itself uses
    // for a missing method.
    if (method != "AppInstanceIdReceived")
        throw android::JavaException("java.lang.NoSuchMethodError", InterfaceName() + "." + method);
    const std::string& id = android::StringArg(args, 0);
    // The choice depends on whether a link was given, not on whether it still leads to a service.
    // A proxy whose link has been cleared does not turn to the registry.
    if (link_)
        link_->With([&](IFirebaseService& s) { s.SetAppInstanceId(id); });
    else if (auto service = Core::GetService<IFirebaseService>())
        service->SetAppInstanceId(id);
    return {};
}

// ---- remote configuration ------------------------------------------------------

namespace {
constexpr const char* kRemoteService = "AndroidFirebaseRemoteConfigService";
}

void AndroidFirebaseRemoteConfigService::LogStep(const char* step) {
    Log::InfoFormat("{0} {1}.", kRemoteService, step);
}

bool AndroidFirebaseRemoteConfigService::InitializeService() {
    android::AndroidJavaClass cls(FirebaseRemoteConfigJavaClass);
    auto wrapper = cls.CallStatic<android::AndroidJavaObject>("getInstance");
    cls.Dispose();
    {
        // The lock ends before the calls into Java below, so a callback that needs mutex_ through
        // Wrapper() is not held up by them.
        std::lock_guard lock(mutex_);
        remoteConfigJava_ = wrapper;
    }
    proxy_ = std::make_shared<AndroidFirebaseRemoteConfigNativeProxy>();
    // The link must be in place before Java gets the proxy, or an early callback would be dropped.
    proxy_->Service =
        std::make_shared<Native::ServiceLink<AndroidFirebaseRemoteConfigService>>(this);
    wrapper.Call("setEngineProxyListener", proxy_);
    // Comes after the listener, which receives the outcome. Returning true means just that the
    // start was requested; isInitialized_ stays false until OnInitializeSucceeded.
    wrapper.Call("initialize", MinimumFetchInterval);
    return true;
}

AndroidFirebaseRemoteConfigService::~AndroidFirebaseRemoteConfigService() {
    // proxy_ is null if the service was never initialized. Clearing the link detaches the proxy,
    // which may live longer than this object.
    if (proxy_ && proxy_->Service) proxy_->Service->Clear();
}

void AndroidFirebaseRemoteConfigService::DeinitializeService() {
    // Only the flag and the wrapper are reset. The fetched values and the last outcome stay
    // readable.
    isInitialized_ = false;
    std::lock_guard lock(mutex_);
    remoteConfigJava_.Dispose();
}

android::AndroidJavaObject AndroidFirebaseRemoteConfigService::Wrapper() const {
    std::lock_guard lock(mutex_);
    // Hands out a copy of the handle, so the Java call that follows runs without the lock.
    return remoteConfigJava_;
}

void AndroidFirebaseRemoteConfigService::FetchRemoteConfig() {
    LogStep("FetchRemoteConfig");
    Guarded("fetch", [&] { Wrapper().Call("fetch"); });
}

void AndroidFirebaseRemoteConfigService::OnInitializeSucceeded() {
    // Set before the event, so a handler that asks IsRemoteConfigInitialized() gets true.
    isInitialized_ = true;
    Log::InfoFormat("{0} {1}.", kRemoteService, "OnFirebaseRemoteConfigInitializedSuccessful");
    initialized_.Raise();
}

void AndroidFirebaseRemoteConfigService::OnFetchSucceeded() {
    LogStep("OnFetchSucceeded");
    LogStep("GetRemoteConfigData");
    // Entries are collected here, away from the live dictionary, so a list that fails halfway
    // changes nothing readers can see.
    RemoteConfigDictionary::Map values;
    std::string error;
    android::AndroidJavaObject list;
    try {
        list = Wrapper().Call<android::AndroidJavaObject>("getConfigEntries");
        // A null list counts as empty. That is still a success: the dictionary is replaced by an
        // empty map.
        int32_t size = list.IsNull() ? 0 : list.Call<int32_t>("size");
        for (int32_t i = 0; i < size && error.empty(); ++i) {
            auto entry = list.Call<android::AndroidJavaObject>("get", i);
            auto key = entry.Get<std::string>("key");
            auto value = entry.Get<std::string>("value");
            // Released within its own turn, so a long list does not pile up Java references.
            entry.Dispose();
            // emplace keeps the first value and reports false for a repeat. With (a, 1) and (a,
            // 2), the second sets error, the loop condition ends the reading, and the whole list
            // is refused.
            if (!values.emplace(key, value).second) error = "the key '" + key + "' occurs twice";
        }
    } catch (const std::exception& e) {
        error = e.what();
    }
    // Stands after the try block so that the list is released whether or not the reading failed.
    list.Dispose();
    if (!error.empty()) {
        // The earlier values stay whole, and the fetch ends in a failure
        // rather than in no outcome at all.
        Log::ErrorFormat("{0} remote config refused: {1}.", kRemoteService, error);
        return OnFetchFailed();
    }
    // The order matters to handlers: when the event is raised, the dictionary and the outcome
    // already show the new fetch.
    remoteConfig_.Replace(std::move(values));
    lastOutcome_ = FetchOutcome::Succeeded;
    LogStep("OnFirebaseRemoteConfigFetchedSuccessful");
    succeeded_.Raise(remoteConfig_);
}

// Reached from Java and from OnFetchSucceeded when a list is refused. The dictionary is left
// alone, so values of an earlier fetch remain usable.
void AndroidFirebaseRemoteConfigService::OnFetchFailed() {
    LogStep("OnFetchFailed");
    LogStep("OnFirebaseRemoteConfigFetchFailed");
    lastOutcome_ = FetchOutcome::Failed;
    failed_.Raise();
}

AndroidFirebaseRemoteConfigNativeProxy::AndroidFirebaseRemoteConfigNativeProxy()
    : JavaProxy(android::names::RemoteConfigListener) {}

android::Value AndroidFirebaseRemoteConfigNativeProxy::Invoke(const std::string& method,
                                                              const android::Args&) {
    using Service_t = AndroidFirebaseRemoteConfigService;
    // Takes the callback as a member pointer, so the three names below share one check of the
    // link.
    auto call = [&](void (Service_t::*callback)()) {
        if (Service) Service->With([&](Service_t& s) { (s.*callback)(); });
    };
    if (method == "InitializeSucceeded") {
        call(&Service_t::OnInitializeSucceeded);
    } else if (method == "FetchSucceeded") {
        call(&Service_t::OnFetchSucceeded);
    } else if (method == "FetchFailed") {
        call(&Service_t::OnFetchFailed);
    } else {
        throw android::JavaException("java.lang.NoSuchMethodError", InterfaceName() + "." + method);
    }
    return {};
}

// ---- crash reports ---------------------------------------------------------------

bool AndroidFirebaseCrashlyticsService::InitializeService() {
    // As in analytics, the class has to be open before the consent is followed, since a decided
    // answer is applied at once.
    javaClass_.Open(CrashlyticsJavaClass);
    consentSubscription_ =
        FollowAnalyticsConsent([this](bool granted) { SetCrashlyticsCollectionEnabled(granted); });
    return true;
}

void AndroidFirebaseCrashlyticsService::DeinitializeService() {
    javaClass_.Close();
}

// The overloads differ just in the type of value, which is passed on unconverted.
void AndroidFirebaseCrashlyticsService::SetCustomKey(const std::string& key,
                                                     const std::string& value) {
    Guarded("setCustomKey", [&] { JavaClass().CallStatic("setCustomKey", key, value); });
}
void AndroidFirebaseCrashlyticsService::SetCustomKey(const std::string& key, int32_t value) {
    Guarded("setCustomKey", [&] { JavaClass().CallStatic("setCustomKey", key, value); });
}
void AndroidFirebaseCrashlyticsService::SetCustomKey(const std::string& key, float value) {
    Guarded("setCustomKey", [&] { JavaClass().CallStatic("setCustomKey", key, value); });
}
void AndroidFirebaseCrashlyticsService::SetCustomKey(const std::string& key, bool value) {
    Guarded("setCustomKey", [&] { JavaClass().CallStatic("setCustomKey", key, value); });
}
void AndroidFirebaseCrashlyticsService::LogMessage(const std::string& message) {
    Guarded("logMessage", [&] { JavaClass().CallStatic("logMessage", message); });
}
void AndroidFirebaseCrashlyticsService::SetUserId(const std::string& identifier) {
    Guarded("setUserId", [&] { JavaClass().CallStatic("setUserId", identifier); });
}
// A null pointer is reported as well, with the text null.
void AndroidFirebaseCrashlyticsService::LogException(const std::exception_ptr& ex) {
    // Java receives the exception as its description (type and message).
    std::string text = ex ? rt::DescribeException(ex) : std::string("null");
    Guarded("logException", [&] { JavaClass().CallStatic("logException", text); });
}
// The consent subscription calls this too, so a later analytics answer replaces a setting made by
// hand.
void AndroidFirebaseCrashlyticsService::SetCrashlyticsCollectionEnabled(bool enabled) {
    Guarded("setCrashlyticsCollectionEnabled",
            [&] { JavaClass().CallStatic("setCrashlyticsCollectionEnabled", enabled); });
}

}  // namespace Quorvane::Firebase::Android
