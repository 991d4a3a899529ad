/*
 * Turns setting texts into numbers and answers nothing when a text is unusable, so that the
 * fallback stays with the caller.
 */
#include "sdk/ads/ParseParameters.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "runtime/format/Culture.h"
#include "runtime/format/NumberParse.h"

namespace Vantorp::HyperCasual {

std::optional<int> ParseInt32(std::string_view text) {
    int64_t v = 0;
    // Parsed as 64-bit first, so that "3000000000" is seen to exceed the 32-bit range and refused,
    // not wrapped to a negative number.
    if (!rt::TryParseInt64(rt::TrimNumberWhite(text), v)) return std::nullopt;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return int(v);
}

std::optional<float> ParseSeconds(std::string_view text) {
    double v = 0;
    if (!rt::TryParseDouble(rt::TrimNumberWhite(text), v) &&
        !rt::TryParseNumberAny(text, *rt::Culture::Current(), v))
        return std::nullopt;
    // Not a number or endless would keep the start waiting for ever.
    if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) return std::nullopt;
    return float(v);
}

}  // namespace Vantorp::HyperCasual
