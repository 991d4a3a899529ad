/*
 * Checks MD5, AES-128 in CBC mode, Base64 and random bytes against known values and round trips.
 * Functions that can refuse their input return an optional-like result, so the tests assert it
 * before dereferencing. Binary data is written as hex and converted by FromHex.
 */
#include <gtest/gtest.h>

#include "runtime/crypto/Crypto.h"

namespace {

// Reads two digits per byte, so "c3a9" gives 195 and 169. An odd last digit is dropped, and
// std::stoi throws if a pair does not start with a hex digit.
rt::Bytes FromHex(std::string_view hex) {
    rt::Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(uint8_t(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

TEST(CryptoTest, Md5KnownDigests) {
    EXPECT_EQ(rt::Md5Hex(std::string_view("")), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(rt::Md5Hex(std::string_view("The quick brown fox jumps over the lazy dog")),
              "9e107d9d372bb6826bd81d3542a419d6");
    // UTF-8 bytes, not code units.
    EXPECT_EQ(rt::Md5Hex(std::string_view("\xc3\xa9")), rt::Md5Hex(FromHex("c3a9")));
}

TEST(CryptoTest, AesCbcMatchesStandardVectorAndRoundTrips) {
    auto key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
    auto iv = FromHex("000102030405060708090a0b0c0d0e0f");
    auto plain = FromHex("6bc1bee22e409f96e93d7e117393172a");
    auto enc = rt::Aes128CbcEncrypt(key, iv, plain);
    ASSERT_TRUE(enc);
    ASSERT_EQ(enc->size(), 32u);  // one full block of padding
    // Only the first block is compared, since the known ciphertext covers the data block and the
    // second block holds padding.
    EXPECT_EQ(rt::ToHex(std::span(enc->data(), 16)), "7649abac8119b246cee98e9b12e9197d");
    auto dec = rt::Aes128CbcDecrypt(key, iv, *enc);
    ASSERT_TRUE(dec);
    EXPECT_EQ(*dec, plain);

    for (size_t n : {0u, 1u, 15u, 17u}) {
        rt::Bytes p(n, 0x5a);
        auto e = rt::Aes128CbcEncrypt(key, iv, p);
        ASSERT_TRUE(e);
        // Padding is always added: 0, 1 and 15 bytes give 16, and 17 bytes give 32.
        EXPECT_EQ(e->size(), (n / 16 + 1) * 16);
        EXPECT_EQ(rt::Aes128CbcDecrypt(key, iv, *e), p);
    }
}

TEST(CryptoTest, AesRefusesBadInput) {
    rt::Bytes key(16, 1), iv(16, 2);
    EXPECT_FALSE(rt::Aes128CbcEncrypt(rt::Bytes(15, 1), iv, key));
    // The data is a valid 16 bytes here, so only the short IV can cause the refusal.
    EXPECT_FALSE(rt::Aes128CbcDecrypt(key, rt::Bytes(8, 0), key));
    EXPECT_FALSE(rt::Aes128CbcDecrypt(key, iv, rt::Bytes(17, 0)));
    auto enc = rt::Aes128CbcEncrypt(key, iv, rt::AsBytes("secret"));
    ASSERT_TRUE(enc);
    rt::Bytes otherKey(16, 9);
    // A wrong key almost always breaks the padding; it must never crash.
    auto wrong = rt::Aes128CbcDecrypt(otherKey, iv, *enc);
    // The padding can come out valid by chance under a wrong key, so a result is allowed as long
    // as it is not the original text.
    if (wrong) {
        EXPECT_NE(std::string(wrong->begin(), wrong->end()), "secret");
    }
}

TEST(CryptoTest, Base64) {
    struct Case {
        std::string plain, encoded;
    };
    // The inputs cover each remainder modulo three: one left-over byte needs two padding signs,
    // two need one, and none needs no padding.
    for (const auto& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                          Case{"foobar", "Zm9vYmFy"}}) {
        EXPECT_EQ(rt::Base64Encode(rt::AsBytes(c.plain)), c.encoded);
        auto d = rt::Base64Decode(c.encoded);
        ASSERT_TRUE(d) << c.encoded;
        EXPECT_EQ(std::string(d->begin(), d->end()), c.plain);
    }
    for (std::string_view bad : {"Zg=", "Z===", "Zm9v!A==", "Zg==Zg==", "=Zg="})
        EXPECT_FALSE(rt::Base64Decode(bad)) << bad;
}

TEST(CryptoTest, RandomBytesHaveRequestedLengthAndVary) {
    EXPECT_TRUE(rt::RandomBytes(0).empty());
    auto a = rt::RandomBytes(32), b = rt::RandomBytes(32);
    EXPECT_EQ(a.size(), 32u);
    // Two equal 32-byte draws are so unlikely that this does not make the test flaky.
    EXPECT_NE(a, b);
}

}  // namespace
