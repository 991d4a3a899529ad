#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "sdk/core/FilteredLogger/Severity.h"

namespace Quorvane::FilteredLogger::Config {

// One per-category rule; the fields are also its JSON members, in this order.
struct CategoryConfig {
    std::string category;  // dotted name, compared exactly
    Severity logTypeFilter = DefaultSeverityMask;
    uint32_t minimumPriority = 0;
    bool readOnlyCategory = false;  // carried, never read by the logger

    static Severity EvaluateSeverityFilter(bool logInfo, bool logWarning, bool logError) {
        return Severity((logInfo ? 1 : 0) | (logWarning ? 2 : 0) | (logError ? 4 : 0));
    }
    // Elements 0, 1 and 2 stand for Info, Warning and Error.
    static Severity EvaluateSeverityFilter(std::span<const bool> severityStates) {
        return EvaluateSeverityFilter(severityStates.size() > 0 && severityStates[0],
                                      severityStates.size() > 1 && severityStates[1],
                                      severityStates.size() > 2 && severityStates[2]);
    }
};

}  // namespace Quorvane::FilteredLogger::Config
