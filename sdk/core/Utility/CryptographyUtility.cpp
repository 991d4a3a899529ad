/*
 * Passes text or raw bytes to the runtime's MD5 function and returns the hexadecimal digest.
 */
#include "sdk/core/Utility/CryptographyUtility.h"

#include "runtime/crypto/Crypto.h"

namespace Quorvane::Utility {

std::string CryptographyUtility::MD5(std::string_view text) {
    return rt::Md5Hex(text);
}
std::string CryptographyUtility::MD5(std::span<const uint8_t> bytes) {
    return rt::Md5Hex(bytes);
}

}  // namespace Quorvane::Utility
