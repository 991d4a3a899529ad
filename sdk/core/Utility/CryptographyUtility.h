#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Quorvane::Utility {

struct CryptographyUtility {
    // 32 lower-case hexadecimal digits of the MD5 digest of the text's UTF-8 bytes.
    static std::string MD5(std::string_view text);
    static std::string MD5(std::span<const uint8_t> bytes);
};

}  // namespace Quorvane::Utility
