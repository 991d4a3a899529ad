/*
 * Plays an attribution SDK in memory: calls such as events and purchases are logged as text, and
 * the two that have an answer, the start and the purchase validation, put it on a timeline for
 * later delivery. Both copy what they need from the settings under the mutex and call the listener
 * from the timeline callback with the mutex free. A generation number taken with the request tells
 * the callback whether a reset came in between. The device id stands apart: it is cached, and kept
 * in a file when an install folder is set.
 */
#include "vendor/Attribution.h"

#include <algorithm>
#include <chrono>
#include <fstream>

#include "runtime/crypto/Crypto.h"
#include "runtime/format/NumberFormat.h"

namespace sim {

namespace {
constexpr const char* kIdFile = "attribution_device_id";

// The SDK's id shape: milliseconds of the install, a dash, 19 digits.
std::string NewDeviceId() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    auto bytes = rt::RandomBytes(19);
    std::string digits;
    for (uint8_t b : bytes) digits += char('0' + b % 10);
    return std::to_string(ms) + "-" + digits;
}

// A JSON string of the text.
std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        // Control characters are dropped, not escaped, because JSON does not allow them raw in a
        // string. The cast matters where char is signed: without it the bytes of non-ASCII UTF-8
        // text would be negative and be dropped too.
        if (static_cast<unsigned char>(c) < 0x20) continue;
        out += c;
    }
    return out + "\"";
}

// The first literal leaves the object open so that each optional field can follow with its own
// leading comma. With an empty media source and the campaign "c" the result is
// {"af_status":"Non-organic","campaign":"c","is_first_launch":true}.
std::string NonOrganicJson(const ConversionScript& script) {
    std::string json = R"({"af_status":"Non-organic")";
    if (!script.mediaSource.empty()) json += R"(,"media_source":)" + Quote(script.mediaSource);
    if (!script.campaign.empty()) json += R"(,"campaign":)" + Quote(script.campaign);
    return json + R"(,"is_first_launch":true})";
}

// Appends the map to the fixed arguments as key=value texts. A std::map iterates in key order, so
// b=2 inserted before a=1 is still logged after it.
std::vector<std::string> WithValues(std::vector<std::string> args,
                                    const std::map<std::string, std::string>& values) {
    for (const auto& [k, v] : values) args.push_back(k + "=" + v);
    return args;
}

// Checks the length and the characters, but not where the dash stands. An id file with an empty
// first line fails here, and GetDeviceId then makes a new id.
bool ValidId(const std::string& id) {
    if (id.size() < 3 || id.size() > 64) return false;
    for (char c : id)
        if (!(c >= '0' && c <= '9') && c != '-') return false;
    return true;
}
}  // namespace

Attribution& Attribution::Instance() {
    static Attribution instance;
    return instance;
}

Attribution::Attribution() : timeline_("sim-attribution") {}

// The timeline is emptied first; raising the generation covers a callback that was already taken
// from it, which then finds another number and returns without a report.
void Attribution::Reset(AttributionSettings settings) {
    timeline_.Clear();
    {
        std::lock_guard lock(mutex_);
        settings_ = settings;
        listener_ = nullptr;
        validationListeners_.clear();
        deviceId_.clear();
        started_ = false;
        ++generation_;
    }
    calls_.Clear();
}

// Counts for requests made afterwards: an answer already on the timeline keeps its script and
// thread, and started_ is left as it is.
void Attribution::Configure(AttributionSettings settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
}

void Attribution::SetInstallFolder(std::filesystem::path folder) {
    std::lock_guard lock(mutex_);
    folder_ = std::move(folder);
    deviceId_.clear();
}

// Looks in memory, then in the file, and only then makes an id. The mutex is held throughout, so
// two threads asking at once cannot get two different ids.
std::string Attribution::GetDeviceId() {
    std::lock_guard lock(mutex_);
    if (!deviceId_.empty()) return deviceId_;
    std::filesystem::path file = folder_.empty() ? std::filesystem::path() : folder_ / kIdFile;
    if (!file.empty()) {
        std::ifstream in(file);
        std::string stored;
        if (in && std::getline(in, stored) && ValidId(stored)) return deviceId_ = stored;
    }
    deviceId_ = NewDeviceId();
    if (!file.empty()) {
        // File errors are swallowed: the id then lives in memory until Reset or SetInstallFolder
        // clears it.
        std::error_code ec;
        std::filesystem::create_directories(folder_, ec);
        // The id is written beside the target and renamed over it, so a run that stops halfway
        // leaves no partial id under the real name. The inner block closes the stream, and so
        // flushes it, before the rename.
        auto temp = file;
        temp += ".tmp";
        {
            std::ofstream out(temp, std::ios::trunc);
            out << deviceId_ << '\n';
        }
        std::filesystem::rename(temp, file, ec);
    }
    return deviceId_;
}

void Attribution::InitSdk(const std::string& devKey, const std::string& appId,
                          IConversionListener* listener) {
    // The developer key is a credential: recorded only by whether it is set.
    calls_.Record("InitSdk", {devKey.empty() ? "" : "<set>", appId});
    std::lock_guard lock(mutex_);
    listener_ = listener;
}

void Attribution::RemoveListener(IConversionListener* listener) {
    std::lock_guard lock(mutex_);
    // Compared first, so that an old listener going away does not unregister a newer one set by
    // InitSdk.
    if (listener_ == listener) listener_ = nullptr;
}

void Attribution::SetCustomerUserId(const std::string& id) {
    calls_.Record("SetCustomerUserId", {id});
}

void Attribution::StartSdk() {
    calls_.Record("StartSdk");
    ConversionScript script;
    CallbackThread thread;
    uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        if (started_) return;
        started_ = true;
        script = settings_.conversion;
        thread = settings_.thread;
        generation = generation_;
    }
    if (script.kind == ConversionScript::Kind::Never) return;
    timeline_.After(script.delay, thread, [this, script, generation] {
        IConversionListener* listener;
        {
            std::lock_guard lock(mutex_);
            if (generation != generation_) return;
            // Read at delivery, not at StartSdk: a listener set during the delay gets the data,
            // and one removed during it does not.
            listener = listener_;
        }
        // The mutex is free from here on. It is not recursive, so a listener that called back into
        // this class would otherwise deadlock.
        if (!listener) return;
        switch (script.kind) {
            case ConversionScript::Kind::Organic:
                listener->onConversionDataSuccess(
                    R"({"af_status":"Organic","is_first_launch":true})");
                break;
            case ConversionScript::Kind::NonOrganic:
                listener->onConversionDataSuccess(NonOrganicJson(script));
                break;
            case ConversionScript::Kind::Malformed:
                listener->onConversionDataSuccess("{\"af_status\":");
                break;
            case ConversionScript::Kind::Fail:
                listener->onConversionDataFail("network error");
                break;
            case ConversionScript::Kind::Never:
                break;
        }
    });
}

void Attribution::SendEvent(const std::string& name,
                            const std::map<std::string, std::string>& values) {
    calls_.Record("SendEvent", WithValues({name}, values));
}

void Attribution::StartAdRevenue() { calls_.Record("StartAdRevenue"); }

void Attribution::SetAdditionalData(const std::map<std::string, std::string>& data) {
    calls_.Record("SetAdditionalData", WithValues({}, data));
}

void Attribution::LogAdRevenue(const std::string& network, const std::string& mediationNetwork,
                               double revenue, const std::string& currency,
                               const std::map<std::string, std::string>& extra) {
    calls_.Record("LogAdRevenue", WithValues({network, mediationNetwork,
                                              rt::InvariantToStringRoundTrip(revenue), currency},
                                             extra));
}

void Attribution::ValidateAndSendInAppPurchase(const std::string& publicKey,
                                               const std::string& signature,
                                               const std::string& purchaseData,
                                               const std::string& price,
                                               const std::string& currency,
                                               const std::map<std::string, std::string>& extra,
                                               IValidationListener* listener) {
    calls_.Record("ValidateAndSendInAppPurchase",
                  WithValues({publicKey, signature, purchaseData, price, currency}, extra));
    ValidationAnswer answer;
    CallbackThread thread;
    uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        // A scripted answer is used up even when no listener was passed. With an empty queue the
        // default answer stands, a success, and only its delay comes from the settings.
        if (!settings_.validation.empty()) {
            answer = settings_.validation.front();
            settings_.validation.pop_front();
        } else {
            answer.delay = settings_.validationDelay;
        }
        thread = settings_.thread;
        generation = generation_;
        // One entry for each request: a listener passed twice is listed twice, and each delivered
        // answer takes one entry away, while RemoveValidationListener takes them all.
        if (listener) validationListeners_.push_back(listener);
    }
    if (!listener) return;
    timeline_.After(answer.delay, thread, [this, answer, generation, listener] {
        {
            std::lock_guard lock(mutex_);
            if (generation != generation_) return;
            auto it = std::find(validationListeners_.begin(), validationListeners_.end(), listener);
            if (it == validationListeners_.end()) return;
            validationListeners_.erase(it);
        }
        if (answer.success)
            listener->didFinishValidateReceipt(R"({"result":true})");
        else
            listener->didFinishValidateReceiptWithError("validation failed");
    });
}

void Attribution::RemoveValidationListener(IValidationListener* listener) {
    std::lock_guard lock(mutex_);
    std::erase(validationListeners_, listener);
}

void Attribution::AttributeAndOpenStore(const std::string& appId, const std::string& campaign,
                                        const std::map<std::string, std::string>& parameters) {
    calls_.Record("AttributeAndOpenStore", WithValues({appId, campaign}, parameters));
}

void Attribution::UpdateServerUninstallToken(const std::string& token) {
    calls_.Record("UpdateServerUninstallToken", {token.empty() ? "" : "<set>"});
}

}  // namespace sim
