#pragma once
// Stand-in for the attribution SDK: a device id that stays the same for an
// install, initialisation and start, conversion data after a scripted delay
// (or never, or a failure), purchase validation answered from a script, and
// recorded events, additional data and ad revenue. Process-wide.

#include <deque>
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

// Receives the answer to a purchase validation, as the SDK's text.
class IValidationListener {
public:
    virtual ~IValidationListener() = default;
    virtual void didFinishValidateReceipt(const std::string& result) = 0;
    virtual void didFinishValidateReceiptWithError(const std::string& error) = 0;
};

struct ConversionScript {
    enum class Kind { Organic, NonOrganic, Malformed, Fail, Never };
    Kind kind = Kind::Organic;
    double delay = 1.0;  // seconds after StartSdk
    // Non-organic data carries these when they are not empty.
    std::string mediaSource = "sim_network";
    std::string campaign = "sim_campaign";
};

// One answer of the validation service.
struct ValidationAnswer {
    bool success = true;
    double delay = 1.0;  // seconds after the request
};

struct AttributionSettings {
    ConversionScript conversion;
    // Answers for the validations to come, in order; once used up, every
    // validation succeeds after `validationDelay`.
    std::deque<ValidationAnswer> validation;
    double validationDelay = 1.0;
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
    void StartAdRevenue();
    void SetAdditionalData(const std::map<std::string, std::string>& data);
    void LogAdRevenue(const std::string& network, const std::string& mediationNetwork,
                      double revenue, const std::string& currency,
                      const std::map<std::string, std::string>& extra);
    // Validates with the store and reports the purchase; the answer goes to
    // the listener after the scripted delay (unless it was removed).
    void ValidateAndSendInAppPurchase(const std::string& publicKey, const std::string& signature,
                                      const std::string& purchaseData, const std::string& price,
                                      const std::string& currency,
                                      const std::map<std::string, std::string>& extra,
                                      IValidationListener* listener);
    void RemoveValidationListener(IValidationListener* listener);
    void AttributeAndOpenStore(const std::string& appId, const std::string& campaign,
                               const std::map<std::string, std::string>& parameters);
    void UpdateServerUninstallToken(const std::string& token);
    static std::string Version() { return "6.12.1-sim"; }

    Timeline& Time() { return timeline_; }
    CallLog& Calls() { return calls_; }

private:
    mutable std::mutex mutex_;
    AttributionSettings settings_;
    IConversionListener* listener_ = nullptr;
    std::vector<IValidationListener*> validationListeners_;
    std::filesystem::path folder_;
    std::string deviceId_;
    bool started_ = false;
    uint64_t generation_ = 0;
    Timeline timeline_;
    CallLog calls_;
};

}  // namespace sim
