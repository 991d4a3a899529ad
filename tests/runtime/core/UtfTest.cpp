/*
 * Checks conversion between UTF-8 and UTF-16 in both directions. Well-formed text must survive a
 * round trip unchanged, while ill-formed input never fails but yields U+FFFD in place of each bad
 * piece. The expected counts of replacements matter as much as their presence.
 */
#include <gtest/gtest.h>

#include "runtime/core/Utf.h"

namespace {

TEST(UtfTest, RoundTripsWellFormedText) {
    const std::string samples[] = {"",
                                   "plain",
                                   "caf\xC3\xA9",
                                   "\xE2\x82\xAC 5",
                                   "\xF0\x9F\x98\x80 smile",
                                   "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"};
    for (const auto& s : samples) EXPECT_EQ(rt::Utf16ToUtf8(rt::Utf8ToUtf16(s)), s);
    // U+1F600 minus 0x10000 is 0xF600; its upper ten bits, 0x3D, give D83D and its lower ten,
    // 0x200, give DE00.
    EXPECT_EQ(rt::Utf8ToUtf16("\xF0\x9F\x98\x80"), (std::u16string{0xD83D, 0xDE00}));
    // One unit each for the first three characters and a surrogate pair for the last: 1 + 1 + 1 +
    // 2 = 5.
    EXPECT_EQ(rt::Utf16Length("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 5u);
}

TEST(UtfTest, LoneSurrogatesBecomeReplacementCharacters) {
    const std::string fffd = "\xEF\xBF\xBD";
    EXPECT_EQ(rt::Utf16ToUtf8(std::u16string{u'a', 0xD800, u'b'}), "a" + fffd + "b");
    // Both halves are present but in the wrong order, so they do not pair and each is replaced
    // separately.
    EXPECT_EQ(rt::Utf16ToUtf8(std::u16string{0xDC00, 0xD83D}), fffd + fffd);
    EXPECT_EQ(rt::Utf16ToUtf8(std::u16string{0xDE00, 0xD83D, 0xDE00}), fffd + "\xF0\x9F\x98\x80");
    std::string out;
    rt::AppendUtf8(out, 0x110000);
    rt::AppendUtf8(out, 0xDFFF);
    EXPECT_EQ(out, fffd + fffd);
}

TEST(UtfTest, IllFormedUtf8DecodesToOneReplacementPerMaximalSubpart) {
    struct Case {
        std::string in;
        std::u16string out;
    };
    // A prefix that could still have become valid counts as one piece, so E2 82 gives one
    // replacement. After E0 the byte 80 is not allowed, so E0 80 80 gives three.
    const Case cases[] = {
        {"\xC0\x80", u"\uFFFD\uFFFD"},            // overlong: C0 is never valid
        {"\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},  // overlong three-byte form
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
        {"\xE2\x82", u"\uFFFD"},                  // truncated: one subpart
        {"\xE2\x82x", u"\uFFFDx"},
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"\xF5", u"\uFFFD"},
        {"a\x80z", u"a\uFFFDz"},  // a stray continuation byte
    };
    for (const auto& c : cases) EXPECT_EQ(rt::Utf8ToUtf16(c.in), c.out) << c.in;
}

}  // namespace
