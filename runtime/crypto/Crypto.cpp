/*
 * Wraps OpenSSL's EVP interface in functions that take byte spans and return owned buffers. Both
 * AES entry points go through RunCipher, and both Md5Hex overloads go through Md5 and ToHex.
 * Failures are reported in two ways: ciphers and base64 decoding return nullopt, while a failed
 * digest or random draw throws. OpenSSL contexts are held in unique_ptr with the deleters below,
 * so early returns and exceptions release them.
 */
#include "runtime/crypto/Crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

namespace rt {

namespace {
struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

std::optional<Bytes> RunCipher(bool encrypt, std::span<const uint8_t> key,
                               std::span<const uint8_t> iv, std::span<const uint8_t> in) {
    if (key.size() != 16 || iv.size() != 16) return std::nullopt;
    // Padding adds at least one byte, so even an empty plaintext encrypts to a full block; a
    // ciphertext is therefore a non-zero multiple of 16.
    if (!encrypt && (in.empty() || in.size() % 16 != 0)) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return std::nullopt;
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv.data(),
                          encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // Leaves room for a whole extra block: 16 bytes of plaintext become 32 of ciphertext. The
    // final resize trims the buffer to what was written.
    Bytes out(in.size() + 16);
    int len1 = 0, len2 = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &len1, in.data(), int(in.size())) != 1)
        return std::nullopt;
    // Writes the last block after the len1 bytes already produced. When decrypting, this is where
    // bad padding shows up, and the output so far is dropped with it.
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + len1, &len2) != 1) return std::nullopt;
    out.resize(size_t(len1) + size_t(len2));
    return out;
}
}  // namespace

std::array<uint8_t, 16> Md5(std::span<const uint8_t> data) {
    std::array<uint8_t, 16> digest{};
    std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
    unsigned int len = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest.data(), &len) != 1 || len != 16)
        throw std::runtime_error("MD5 digest failed");
    return digest;
}

std::string ToHex(std::span<const uint8_t> data) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(data.size() * 2);
    for (uint8_t b : data) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

std::string Md5Hex(std::span<const uint8_t> data) {
    return ToHex(Md5(data));
}
std::string Md5Hex(std::string_view text) {
    return Md5Hex(AsBytes(text));
}

std::optional<Bytes> Aes128CbcEncrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                      std::span<const uint8_t> plaintext) {
    return RunCipher(true, key, iv, plaintext);
}

std::optional<Bytes> Aes128CbcDecrypt(std::span<const uint8_t> key, std::span<const uint8_t> iv,
                                      std::span<const uint8_t> ciphertext) {
    return RunCipher(false, key, iv, ciphertext);
}

std::string Base64Encode(std::span<const uint8_t> data) {
    // Four characters per started group of three bytes, so 5 bytes give 8. EVP_EncodeBlock also
    // writes a terminating zero, which lands on the string's own terminator.
    std::string out(4 * ((data.size() + 2) / 3), '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(),
                            int(data.size()));
    out.resize(size_t(n));
    return out;
}

std::optional<Bytes> Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    // The alphabet is checked here because EVP_DecodeBlock by itself tolerates surrounding white
    // space.
    auto valid = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '+' || c == '/';
    };
    size_t pad = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '=') {
            // Padding only in the last two places, and nothing after it.
            if (i + 2 < text.size()) return std::nullopt;
            // Once padding has been seen, another letter is refused: "AB=C" fails.
            ++pad;
        } else if (pad || !valid(c)) {
            return std::nullopt;
        }
    }
    // Sized for undivided groups of three: "QQ==" decodes to 41 00 00, and taking off the two
    // padding places leaves 41.
    Bytes out(text.size() / 4 * 3);
    if (text.empty()) return out;
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                            int(text.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock keeps the padding's zero bytes.
    out.resize(size_t(n) - pad);
    return out;
}

Bytes RandomBytes(size_t count) {
    Bytes out(count);
    if (count && RAND_bytes(out.data(), int(count)) != 1)
        throw std::runtime_error("random bytes unavailable");
    return out;
}

}  // namespace rt
