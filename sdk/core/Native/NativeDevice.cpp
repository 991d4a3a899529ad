/*
 * Wires the device bridge to the SDK and reports its state as short key=value fields. Connect sets
 * the log sink and folders, loads the optional device settings and installs message delivery to
 * engine objects. The summary methods read the consent service, the remote config service and the
 * device's records at the moment of the call. Settle alternates between waiting for Java and
 * running main-thread callbacks, because each side can hand work to the other.
 */
#include "sdk/core/Native/NativeDevice.h"

#include <chrono>
#include <filesystem>
#include <mutex>

#include "android/Classes.h"
#include "android/Device.h"
#include "android/Java.h"
#include "android/JavaThread.h"
#include "engine/platform/Application.h"
#include "runtime/core/Threads.h"
#include "sdk/core/Consent/ConsentService.h"
#include "sdk/core/Firebase/FirebaseServices.h"
#include "sdk/core/Log.h"
#include "sdk/core/Native/NativeProxyUtility.h"
#include "sdk/core/Services/Core.h"
#include "sdk/core/Threading/ThreadUtility.h"

namespace Quorvane::Native {

void NativeDevice::Connect() {
    android::Bridge::SetLogSink([](int level, const std::string& text) {
        if (level >= 4)
            Log::Error(text);
        else if (level >= 2)
            Log::Warning(text);
        else
            Log::Info(text);
    });
    std::string data = engine::Application::DataPath();
    android::Device::Update([&](android::DeviceSettings& s) {
        s.dataFolder = data;
        s.userDataFolder = engine::Application::PersistentDataPath();
    });
    // Once per process: a later call must not undo what was scripted since.
    static std::once_flag once;
    std::call_once(once, [&] {
        // With an error code, a path that cannot be examined counts as not existing instead of
        // throwing out of Connect.
        std::error_code ec;
        auto settings = std::filesystem::path(data) / "android" / "device.yaml";
        if (std::filesystem::exists(settings, ec))
            android::Device::LoadSettingsFile(settings.string());
    });
    NativeMessages::Install();
}

std::string NativeDevice::ConsentSummaryField() {
    auto consent = Core::GetService<Privacy::ConsentService>();
    if (!consent) return "consent=absent";
    static const std::pair<Privacy::ConsentType, const char*> shortNames[] = {
        {Privacy::ConsentType::PrivacyPolicy, "pp"},
        {Privacy::ConsentType::Analytics, "analytics"},
        {Privacy::ConsentType::Profiling, "profiling"},
        {Privacy::ConsentType::AdvertisingIdentifier, "adid"},
        {Privacy::ConsentType::Over16YearsOld, "over16"}};
    std::string out;
    for (const auto& [type, name] : shortNames) {
        // Types the service does not support are left out, so a missing name differs from a denied
        // one. When none remain the field reads "consent=none".
        if (!Privacy::HasAny(consent->SupportedConsentTypes(), type)) continue;
        std::string status = Privacy::ToString(consent->GetConsentStatus(type));
        // The cast matters because tolower is undefined for a negative char other than EOF.
        for (char& c : status) c = char(std::tolower(static_cast<unsigned char>(c)));
        out += (out.empty() ? "" : ",") + std::string(name) + ":" + status;
    }
    return "consent=" + (out.empty() ? std::string("none") : out);
}

std::string NativeDevice::RemoteConfigSummaryField() {
    auto remote = Core::GetService<Firebase::Android::AndroidFirebaseRemoteConfigService>();
    if (!remote) return "remote_config=absent";
    switch (remote->LastFetchOutcome()) {
        case Firebase::Android::FetchOutcome::Succeeded:
            return remote->IsRemoteConfigLoaded() ? "remote_config=loaded" : "remote_config=empty";
        case Firebase::Android::FetchOutcome::Failed:
            // Values that are already loaded count for more than the failed fetch, so "failed"
            // means there is nothing loaded to use.
            return remote->IsRemoteConfigLoaded() ? "remote_config=loaded" : "remote_config=failed";
        case Firebase::Android::FetchOutcome::None:
            break;
    }
    return "remote_config=absent";
}

std::string NativeDevice::AnalyticsSummaryField() {
    return "analytics_events=" + std::to_string(android::DeviceRecords::AnalyticsEvents());
}

void NativeDevice::Settle(int timeoutMs) {
    // The steady clock keeps the limit right when the system time is changed. The limit is checked
    // between passes, so a long callback can overrun it, and a time-out of 0 runs nothing.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        bool javaIdle = android::JavaThread::WaitIdle(left);
        // Sampled before the queue is run, because those callbacks may start new Java work. A pass
        // that found any is followed by another while time remains, even if the queue is empty
        // afterwards.
        bool ran = rt::MainThreadQueue::Main().HasPending();
        Threading::ThreadUtility::InvokeAwaitingCallbacks();
        if (javaIdle && !ran && !rt::MainThreadQueue::Main().HasPending()) return;
    }
}

}  // namespace Quorvane::Native
