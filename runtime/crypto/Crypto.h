#pragma once
// Hashing, symmetric encryption, base64 and random bytes on OpenSSL.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

using Bytes = std::vector<uint8_t>;

std::array<uint8_t, 16> Md5(std::span<const uint8_t> data);
// 32 lower-case hexadecimal digits of the digest of the bytes of `text`.
std::string Md5Hex(std::string_view text);
std::string Md5Hex(std::span<const uint8_t> data);

std::string ToHex(std::span<const uint8_t> data);

// AES-128 in CBC mode with PKCS#7 padding. Key and IV must be 16 bytes each;
// anything else gives nullopt, as does a ciphertext with a bad length or padding.
std::optional<Bytes> Aes128CbcEncrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                      std::span<const uint8_t> plaintext);
std::optional<Bytes> Aes128CbcDecrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                      std::span<const uint8_t> ciphertext);

// Standard alphabet with '=' padding, no line breaks.
std::string Base64Encode(std::span<const uint8_t> data);
// Accepts only canonical standard base64 (padding required); nullopt otherwise.
std::optional<Bytes> Base64Decode(std::string_view text);

// Bytes from the system's cryptographic generator; throws std::runtime_error
// when it cannot deliver.
Bytes RandomBytes(size_t count);

inline std::span<const uint8_t> AsBytes(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace rt
