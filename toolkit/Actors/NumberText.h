#pragma once
// Invariant number text as stat expressions need it: the platform's default
// text of a 32-bit float (7 significant digits) and of a 64-bit float (15),
// and strict parsing back. Never depends on the process locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Gearkit::Actors {

// "{0}" of an int: plain digits, leading minus when negative.
std::string IntText(int32_t v);
// "{0}" of a float: "1.5", "0.1", "1E+07", "1.234568E+07", "1E-05".
std::string FloatText(float v);
// Default text of a double: "7.5", "3", "1E+15", "0.3".
std::string DoubleText(double v);

// Whole text as a 32-bit int: optional minus, digits, nothing else.
std::optional<int32_t> ParseInt32(std::string_view text);
// Whole text as a finite 32-bit float; out-of-range and non-finite fail.
std::optional<float> ParseFloat(std::string_view text);

// Rounds half to even in the precision of the argument.
float RoundHalfEven(float v);
double RoundHalfEven(double v);
// Half-to-even to int; nothing when the result is outside the 32-bit range
// or not a number.
std::optional<int32_t> RoundHalfEvenToInt(double v);

}  // namespace Gearkit::Actors
