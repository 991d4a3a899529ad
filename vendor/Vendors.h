#pragma once
// The three stand-in SDKs together: the settings file that shapes a run, and
// the one call through which the host moves their time lines.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vendor/Attribution.h"
#include "vendor/Mediation.h"
#include "vendor/Social.h"

namespace sim {

struct VendorSettings {
    MediationSettings mediation;
    SocialSettings social;
    AttributionSettings attribution;
};

// YAML text; nothing (and the reason in `error`) when it is not valid. Keys
// that are absent keep their defaults.
std::optional<VendorSettings> ParseVendorSettings(std::string_view yaml, std::string* error);
std::optional<VendorSettings> LoadVendorSettings(const std::filesystem::path& file,
                                                 std::string* error);

struct Vendors {
    // Gives each stand-in its settings; state and subscriptions stay.
    static void Apply(const VendorSettings& settings);
    // Runs what is due on every stand-in by `now` (seconds of the host's
    // real-time clock).
    static void Pump(double now);
    // Waits until every stand-in's own thread has run what it was given.
    static void WaitIdle();
    // Fresh stand-ins (tests).
    static void ResetAll(const VendorSettings& settings = {});
};

}  // namespace sim
