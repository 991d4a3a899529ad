#pragma once
// Analytics, remote configuration and crash reports as the SDK sees them.

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "runtime/core/Event.h"
#include "sdk/core/Services/ICoreService.h"

namespace Quorvane::Firebase {

// A parameter value of any kind. Only bool, 32- and 64-bit integers, 32- and
// 64-bit floats and text reach analytics; other kinds are carried so that
// they can be left out. An enumeration counts as its underlying integer.
class AnalyticsValue {
public:
    struct Null {};
    struct Other {
        std::string kind;  // for messages
    };
    using Storage = std::variant<Null, bool, int32_t, int64_t, float, double, std::string, int8_t,
                                 int16_t, uint8_t, uint16_t, uint32_t, uint64_t, char, Other>;

    AnalyticsValue(std::nullptr_t) : v_(Null{}) {}
    AnalyticsValue(const char* s) : v_(std::string(s)) {}
    AnalyticsValue(std::string s) : v_(std::move(s)) {}
    template <class T>
    requires(std::is_arithmetic_v<T> || std::is_enum_v<T>) AnalyticsValue(T x) {
        if constexpr (std::is_enum_v<T>)
            v_ = Storage(std::in_place_type<std::underlying_type_t<T>>,
                         std::underlying_type_t<T>(x));
        else if constexpr (std::is_same_v<T, long> || std::is_same_v<T, long long>)
            v_ = Storage(std::in_place_type<int64_t>, int64_t(x));
        else if constexpr (std::is_same_v<T, unsigned long> ||
                           std::is_same_v<T, unsigned long long>)
            v_ = Storage(std::in_place_type<uint64_t>, uint64_t(x));
        else if constexpr (std::is_same_v<T, signed char>)
            v_ = Storage(std::in_place_type<int8_t>, x);
        else if constexpr (std::is_same_v<T, long double>)
            v_ = Other{"decimal"};
        else
            v_ = Storage(std::in_place_type<T>, x);
    }
    static AnalyticsValue Unsupported(std::string kind) {
        AnalyticsValue v(nullptr);
        v.v_ = Other{std::move(kind)};
        return v;
    }
    const Storage& Get() const { return v_; }
    bool IsNull() const { return std::holds_alternative<Null>(v_); }

private:
    Storage v_;
};

using AnalyticsParameters = std::vector<std::pair<std::string, AnalyticsValue>>;

class IFirebaseService : public virtual ICoreService {
public:
    virtual void LogEvent(const std::string& eventName) = 0;
    // A null value is an ArgumentNullException before anything is sent.
    virtual void LogEvent(const std::string& eventName, const AnalyticsParameters& parameters) = 0;
    // At most once per installation (a preference marker).
    virtual void LogEventOnce(const std::string& eventName) = 0;
    virtual void SetConsent(bool hasConsent) = 0;
    virtual void SetUserId(const std::string& userID) = 0;
    virtual void SetUserPropertyString(const std::string& name,
                                       const std::string& propertyString) = 0;
    // Null until the device reports it. Thread-safe.
    virtual std::optional<std::string> AppInstanceId() const = 0;
    virtual void SetAppInstanceId(std::optional<std::string> id) = 0;
};

// The remote values: one object for the life of the service whose content
// each successful fetch replaces at once, so readers on any thread see
// either the old or the new values, never a mix.
class RemoteConfigDictionary {
public:
    using Map = std::map<std::string, std::string>;
    std::shared_ptr<const Map> Snapshot() const;
    bool TryGetValue(const std::string& key, std::string& value) const;
    std::optional<std::string> Get(const std::string& key) const;
    bool ContainsKey(const std::string& key) const;
    size_t Count() const;
    void Replace(Map values);

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const Map> values_ = std::make_shared<Map>();
};

class IFirebaseRemoteConfigService : public virtual ICoreService {
public:
    // Raised on the thread the device reports on (a Java thread).
    virtual rt::Event<>& FirebaseRemoteConfigInitializedSuccessful() = 0;
    virtual rt::Event<RemoteConfigDictionary&>& RemoteConfigLoadingSucceeded() = 0;
    virtual rt::Event<>& RemoteConfigLoadingFailed() = 0;
    virtual bool IsRemoteConfigInitialized() const = 0;
    // True when the dictionary holds at least one value.
    virtual bool IsRemoteConfigLoaded() const = 0;
    virtual RemoteConfigDictionary& RemoteConfig() = 0;
    // The outcome arrives later as one of the two loading events.
    virtual void FetchRemoteConfig() = 0;
};

class IFirebaseCrashlyticsService : public virtual ICoreService {
public:
    virtual void SetCustomKey(const std::string& key, const std::string& value) = 0;
    void SetCustomKey(const std::string& key, const char* value) {
        SetCustomKey(key, std::string(value));
    }
    virtual void SetCustomKey(const std::string& key, int32_t value) = 0;
    virtual void SetCustomKey(const std::string& key, float value) = 0;
    virtual void SetCustomKey(const std::string& key, bool value) = 0;
    virtual void LogMessage(const std::string& message) = 0;
    virtual void SetUserId(const std::string& identifier) = 0;
    virtual void LogException(const std::exception_ptr& ex) = 0;
    virtual void SetCrashlyticsCollectionEnabled(bool enabled) = 0;
};

}  // namespace Quorvane::Firebase
