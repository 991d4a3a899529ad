#pragma once
// The device's culture and region, read once at load time from the device's
// default locale. Thread-safe reads.

#include <memory>
#include <string>

#include "runtime/format/Culture.h"

namespace Quorvane::Metadata {

// A region by its two-letter ISO 3166 code.
class RegionInfo {
public:
    explicit RegionInfo(std::string code) : code_(std::move(code)) {}
    const std::string& TwoLetterISORegionName() const { return code_; }
    // Null when no region has that code (letter case ignored).
    static std::shared_ptr<const RegionInfo> Find(const std::string& code);
    // The process's region: the country of its locale, else US.
    static std::shared_ptr<const RegionInfo> CurrentRegion();

private:
    std::string code_;
};

struct SystemLocaleProvider {
    // Invariant ("iv") until Initialize has run.
    static std::shared_ptr<const rt::Culture> CultureInfo();
    static std::shared_ptr<const Metadata::RegionInfo> RegionInfo();
    // The load-time step: java.util.Locale's default, its country and language.
    static void Initialize();
    // Back to the state before Initialize (tests).
    static void Reset();
};

}  // namespace Quorvane::Metadata
