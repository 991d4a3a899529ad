#pragma once
// Locale-free number parsing (from_chars; never strtod or the C locale).
// Every function answers false on failure and then sets the value to 0.

#include <cstdint>
#include <string_view>

#include "runtime/format/Culture.h"

namespace rt {

// Strips the white space the platform's number styles allow (tab, line feed,
// vertical tab, form feed, carriage return, space).
std::string_view TrimNumberWhite(std::string_view text);

// Strict: an optional sign ('+' or '-') and decimal digits, nothing else (no
// white space, no grouping). Out of range fails.
bool TryParseInt64(std::string_view text, int64_t& value);
// As TryParseInt64; a minus sign is accepted only for zero ("-0").
bool TryParseUInt64(std::string_view text, uint64_t& value);
// Strict invariant form: [sign] digits [. digits] [e|E [sign] digits], with
// "5." and ".5" allowed, or exactly "NaN", "Infinity", "+Infinity",
// "-Infinity". A value too large for a double fails; one too small reads as 0.
bool TryParseDouble(std::string_view text, double& value);

// The platform's "any" number style in the given culture: surrounding white
// space, a leading or trailing sign, parentheses for a negative value, group
// separators in the integer part, the culture's decimal separator, an
// exponent and the culture's currency symbol at either end; or the culture's
// NaN and infinity symbols.
bool TryParseNumberAny(std::string_view text, const Culture& culture, double& value);

}  // namespace rt
