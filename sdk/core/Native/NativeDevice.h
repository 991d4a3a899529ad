#pragma once
// Connects the SDK to the device's Java side: the stand-in's messages go to
// the SDK log, its records to the user data folder, its settings come from
// "android/device.yaml" in the data folder (when present), and messages from
// Java reach engine objects on the main thread.

#include <string>

namespace Quorvane::Native {

struct NativeDevice {
    static void Connect();
    // "consent=pp:granted,analytics:granted,adid:denied" for the consent
    // types the configuration asks for; "consent=absent" without the service.
    static std::string ConsentSummaryField();
    // "remote_config=loaded|empty|failed|absent" and "analytics_events=N".
    static std::string RemoteConfigSummaryField();
    static std::string AnalyticsSummaryField();
    // Lets the device's pending answers arrive: waits for the Java thread and
    // runs what it handed to the main thread, until both are idle or the
    // time-out passes.
    static void Settle(int timeoutMs = 2000);
};

}  // namespace Quorvane::Native
