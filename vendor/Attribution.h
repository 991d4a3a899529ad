#pragma once
// Stand-in for the attribution SDK: a device id that stays the same for an
// install, initialisation and start, conversion data after a scripted delay
// (or never, or a failure), and recorded events. Process-wide.

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "vendor/CallLog.h"
#include "vendor/Timeline.h"

namespace sim {

// Receives the conversion data as the SDK's JSON text.
class IConversionListener {
public:
    virtual ~IConversionListener() = default;
    virtual void onConversionDataSuccess(const std::string& json) = 0;
    virtual void onConversionDataFail(const std::string& error) = 0;
};

struct ConversionScript {
    enum class Kind { Organic, NonOrganic, Malformed, Fail, Never };
    Kind kind = Kind::Organic;
    double delay = 1.0;  // seconds after StartSdk
    std::string mediaSource = "sim_network";
    std::string campaign = "sim_campaign";
};

struct AttributionSettings {
    ConversionScript conversion;
    CallbackThread thread = CallbackThread::Caller;
};

class Attribution {
public:
    static Attribution& Instance();
    Attribution();

    // A fresh SDK: scripts, listener, call log and the in-memory id dropped;
    // the install folder is kept.
    void Reset(AttributionSettings settings = {});
    void Configure(AttributionSettings settings);
    // Where the device id is kept across runs; empty: in memory only.
    void SetInstallFolder(std::filesystem::path folder);

    // The same text for every call of one install.
    std::string GetDeviceId();

    void InitSdk(const std::string& devKey, const std::string& appId,
                 IConversionListener* listener);
    // A listener that is going away: nothing more is reported to it.
    void RemoveListener(IConversionListener* listener);
    void SetCustomerUserId(const std::string& id);
    void StartSdk();
    void SendEvent(const std::string& name, const std::map<std::string, std::string>& values);

    Timeline& Time() { return timeline_; }
    CallLog& Calls() { return calls_; }

private:
    mutable std::mutex mutex_;
    AttributionSettings settings_;
    IConversionListener* listener_ = nullptr;
    std::filesystem::path folder_;
    std::string deviceId_;
    bool started_ = false;
    uint64_t generation_ = 0;
    Timeline timeline_;
    CallLog calls_;
};

}  // namespace sim
