#pragma once
// Number settings as the ads subsystem reads them. Stored and sent texts use
// the invariant form, whatever the device's language.

#include <optional>
#include <string_view>

namespace Vantorp::HyperCasual {

// A decimal 32-bit integer, white space around it allowed; nothing otherwise.
std::optional<int> ParseInt32(std::string_view text);
// A decimal number, "2.5" on every device: the invariant form first, then
// the device's own ("2,5" where the comma is the decimal separator).
std::optional<float> ParseSeconds(std::string_view text);

}  // namespace Vantorp::HyperCasual
