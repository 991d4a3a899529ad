#pragma once

#include <cstdint>

namespace Quorvane::FilteredLogger {

// A flag set; every log call carries exactly one of Info, Warning, Error.
enum class Severity : int32_t {
    None = 0,
    Info = 1,
    Warning = 2,
    Error = 4,
    All = 7,
};

// The default of every filter: every bit but the sign, not All.
inline constexpr Severity DefaultSeverityMask = Severity(0x7FFFFFFF);

constexpr Severity operator|(Severity a, Severity b) {
    return Severity(int32_t(a) | int32_t(b));
}
constexpr Severity operator&(Severity a, Severity b) {
    return Severity(int32_t(a) & int32_t(b));
}
// True when the mask lets the severity through.
constexpr bool Passes(Severity mask, Severity severity) {
    return (int32_t(mask) & int32_t(severity)) != 0;
}

}  // namespace Quorvane::FilteredLogger
