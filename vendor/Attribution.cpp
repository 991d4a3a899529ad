#include "vendor/Attribution.h"

#include <chrono>
#include <fstream>

#include "runtime/crypto/Crypto.h"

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

void Attribution::Reset(AttributionSettings settings) {
    timeline_.Clear();
    {
        std::lock_guard lock(mutex_);
        settings_ = settings;
        listener_ = nullptr;
        deviceId_.clear();
        started_ = false;
        ++generation_;
    }
    calls_.Clear();
}

void Attribution::Configure(AttributionSettings settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
}

void Attribution::SetInstallFolder(std::filesystem::path folder) {
    std::lock_guard lock(mutex_);
    folder_ = std::move(folder);
    deviceId_.clear();
}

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
        std::error_code ec;
        std::filesystem::create_directories(folder_, ec);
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
            listener = listener_;
        }
        if (!listener) return;
        switch (script.kind) {
            case ConversionScript::Kind::Organic:
                listener->onConversionDataSuccess(
                    R"({"af_status":"Organic","is_first_launch":true})");
                break;
            case ConversionScript::Kind::NonOrganic:
                listener->onConversionDataSuccess(
                    R"({"af_status":"Non-organic","media_source":")" + script.mediaSource +
                    R"(","campaign":")" + script.campaign + R"(","is_first_launch":true})");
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
    std::vector<std::string> args{name};
    for (const auto& [k, v] : values) args.push_back(k + "=" + v);
    calls_.Record("SendEvent", std::move(args));
}

}  // namespace sim
