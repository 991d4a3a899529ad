#pragma once
// Short identifiers over 62 characters whose alphabet order is also their
// order of succession, so NextGuid gives the identifier that sorts next.

#include <cstddef>
#include <string>
#include <string_view>

namespace Quorvane::Utility {

struct SimpleGuid {
    static constexpr std::string_view Chars =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

    // `length` characters drawn uniformly from the alphabet.
    static std::string NewGuid(size_t length);
    static std::string FirstGuid(size_t length);
    // The identifier that follows; "0" for an empty one. Past all "z" it grows
    // by one character, unless `maximumLength` (at least 1) forbids it: then
    // it throws "Unable to create next guid within provided length.".
    static std::string NextGuid(std::string_view guid, int maximumLength = 0);
    // FirstGuid(length) for an identifier shorter than `length`.
    static std::string NextGuidOfLength(std::string_view guid, size_t length);
};

}  // namespace Quorvane::Utility
