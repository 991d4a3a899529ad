/*
 * Pins down case conversion, right-to-left detection and font fallback by exact expected results.
 * The calls depend on shared settings: the current culture, the gate that chooses between throwing
 * and logging, and the default font. Scoped objects handle the first two, and the font test puts
 * the default font back itself, so the tests do not affect one another.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/core/Debug.h"
#include "engine/render/Font.h"
#include "runtime/core/Exceptions.h"
#include "runtime/format/Culture.h"
#include "sdk/core/Text/FontUtility.h"
#include "sdk/core/Text/TextUtility.h"

namespace {

using Quorvane::Utility::FontUtility;
using Quorvane::Utility::TextCaseFormat;
using Quorvane::Utility::TextUtility;

TEST(TextUtilityTest, SentenceCaseSplitsAtTheDelimiter) {
    struct Case {
        const char* in;
        const char* delimiter;
        const char* out;
    };
    // Each piece between delimiters is lowered and its first letter raised. "a. . b" splits into
    // "a", " " and " b": the blank piece vanishes while the space before b stays, giving "A.. B".
    // Whitespace at the ends of the text goes, but the double space before "wow" is kept.
    for (Case c : std::vector<Case>{
             {"hello WORLD. this IS. ", ".", "Hello world. This is."},
             {"a. . b", ".", "A.. B"},
             {"   ", ".", ""},
             {"", ".", ""},
             {"one.two", ".", "One.Two"},
             {"x.", ".", "X."},
             {"  ÉCOLE élève!  wow", "!", "École élève!  Wow"},
             {"first -- SECOND", "--", "First -- Second"},
         })
        EXPECT_EQ(TextUtility::ToSentenceCase(c.in, c.delimiter), c.out) << c.in;
}

TEST(TextUtilityTest, CaseFormatsFollowTheCulture) {
    auto turkish = rt::Culture::Find("tr-TR");
    ASSERT_NE(turkish, nullptr);
    // Calls without a culture use this one, so "DIŞ" lowers to "diş", but to "dış" with Turkish
    // passed in. ToTitleCase lowers "IZMIR" to "ızmır" in Turkish and then raises the first
    // letter; English lowering would end in "Izmir".
    rt::ScopedCulture english(rt::Culture::Find("en-US"));
    EXPECT_EQ(TextUtility::ToCase("Straße ist", TextCaseFormat::UpperCase), "STRASSE IST");
    EXPECT_EQ(TextUtility::ToCase("istanbul", TextCaseFormat::UpperCase, turkish), "İSTANBUL");
    EXPECT_EQ(TextUtility::ToCase("DIŞ", TextCaseFormat::LowerCase, turkish), "dış");
    EXPECT_EQ(TextUtility::ToCase("DIŞ", TextCaseFormat::LowerCase), "diş");
    EXPECT_EQ(TextUtility::ToCase("mIxEd CaSe", TextCaseFormat::Raw), "mIxEd CaSe");
    EXPECT_EQ(TextUtility::ToCase("the GREAT gatsby", TextCaseFormat::TitleCase),
              "The Great Gatsby");
    EXPECT_EQ(TextUtility::ToCase("hi. BYE", TextCaseFormat::SentenceCase), "Hi. Bye");
    EXPECT_EQ(TextUtility::GetNonWrappedVisualStringFromBdiString("שלום x", true,
                                                                  TextCaseFormat::UpperCase),
              "שלום X");  // never reordered
    // The given culture lowers; the current one capitalises.
    EXPECT_EQ(TextUtility::ToTitleCase("IZMIR", turkish), "Izmır");
    try {
        TextUtility::ToCase("x", TextCaseFormat(7));
        FAIL() << "no error";
    } catch (const rt::ArgumentOutOfRangeException& e) {
        // "TextCaseFormat" has a capital F, so it does not satisfy the second search: the message
        // must hold the lower-case "format" as well.
        EXPECT_NE(std::string(e.what()).find("Unsupported TextCaseFormat"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("format"), std::string::npos);
    }
}

TEST(TextUtilityTest, RightToLeftDetectionFollowsTheRangeTable) {
    struct Case {
        char32_t cp;
        bool rtl;
    };
    // Many values sit in pairs on both sides of a range edge, such as 0x05EA true and 0x05EB
    // false. 0x1E900 is a right-to-left letter in Unicode yet expected false, since the range
    // table decides.
    for (Case c : std::vector<Case>{{0x05BD, false}, {0x05BE, true},   {0x05CF, false},
                                    {0x05D0, true},  {0x05EA, true},   {0x05EB, false},
                                    {0x0627, true},  {0x0660, false},  {0x200F, true},
                                    {0x0860, false}, {0xFEFC, true},   {0xFEFD, false},
                                    {0x10800, true}, {0x10B7F, true},  {0x10B80, false},
                                    {0x1E900, false}, {'A', false}})
        EXPECT_EQ(TextUtility::IsRightToLeftCodePoint(c.cp), c.rtl) << std::hex << uint32_t(c.cp);

    EXPECT_FALSE(TextUtility::IsAnyCharacterRightToLeft(""));
    EXPECT_TRUE(TextUtility::IsAnyCharacterRightToLeft("Hello א world"));
    EXPECT_FALSE(TextUtility::IsAnyCharacterRightToLeft("\xF0\x90\xAE\x80\xF0\x9E\xA4\x80"));
    EXPECT_TRUE(TextUtility::IsAnyCharacterRightToLeft(u"x\U00010800"));  // a surrogate pair

    // Positions count UTF-16 units; a pair is read whole; outside the text is false.
    std::u16string text = u"a\U00010800\u05D0";
    // The text has four units: "a" at 0, the pair at 1 and 2, and U+05D0 at 3. Position 4 is
    // therefore the first one past the end.
    EXPECT_FALSE(TextUtility::IsCharacterRAndAlCat(text, 0));
    EXPECT_TRUE(TextUtility::IsCharacterRAndAlCat(text, 1));
    EXPECT_TRUE(TextUtility::IsCharacterRAndAlCat(text, 3));
    EXPECT_FALSE(TextUtility::IsCharacterRAndAlCat(text, 4));
    EXPECT_FALSE(TextUtility::IsCharacterRAndAlCat(u"", 0));
}

TEST(TextUtilityTest, AnUnpairedSurrogateIsReportedWithADumpAndAnswersFalse) {
    const std::u16string broken = {u'a', char16_t(0xD800), u'b'};
    // The lone surrogate shows as U+FFFD in the text and as D800 in the dump. The literal is split
    // before "b" because a hex escape would take that letter as another digit.
    const std::string expected =
        "Exception in Right-To-Left text validation.\nOriginal string:\na\xEF\xBF\xBD" "b"
        "\nHex string dump:\n61 D800 62\nInner exception:\n";
    {
        // The end of this block sets the gate back to logging, so the same call below returns
        // false and logs the dump instead of throwing.
        sdktest::ExceptionsMode throwing(true);
        try {
            TextUtility::IsAnyCharacterRightToLeft(broken);
            FAIL() << "no error";
        } catch (const rt::Exception& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected);
        }
    }
    engine::LogCapture log;
    EXPECT_FALSE(TextUtility::IsAnyCharacterRightToLeft(broken));
    EXPECT_TRUE(log.Contains("Hex string dump:\n61 D800 62"));
}

TEST(FontUtilityTest, FallsBackToTheBuiltInFontForAMissingCharacter) {
    auto light = engine::Font::Load("DejaVuSans-ExtraLight.ttf");
    ASSERT_NE(light, nullptr);
    ASSERT_TRUE(light->IsValid());
    auto builtin = FontUtility::DefaultFont();
    ASSERT_NE(builtin, nullptr);
    EXPECT_EQ(builtin->Name(), "Arial.ttf");
    // The fallback checks need a letter that the built-in font has and the light one lacks;
    // otherwise the results below would prove nothing.
    ASSERT_TRUE(builtin->HasCharacter(U'א'));
    ASSERT_FALSE(light->HasCharacter(U'א'));

    engine::LogCapture log;
    EXPECT_EQ(FontUtility::ValidateText(light, "Plain words."), light);
    // Tab, line feed, carriage return, delete, no-break space and U+2019 always pass.
    EXPECT_EQ(FontUtility::ValidateText(light, "\t\n\r\x7F\xC2\xA0\xE2\x80\x99"), light);
    // A character outside the basic plane is not asked.
    EXPECT_EQ(FontUtility::ValidateText(light, "\xF0\x9F\x98\x80"), light);
    EXPECT_EQ(log.Count(engine::LogType::Warning), 0u);

    // The first missing letter is U+05E9, which is 1513 in decimal. The capture held no warnings
    // before this call, so the count of 1 below belongs to it alone.
    EXPECT_EQ(FontUtility::ValidateText(light, "Shalom שלום"), builtin);
    EXPECT_TRUE(log.Contains(engine::LogType::Warning,
                             "Unsupported character \xD7\xA9 (1513) in text \"Shalom שלום\""));
    EXPECT_EQ(log.Count(engine::LogType::Warning), 1u);  // the first missing one only

    // A set default font replaces the built-in one; none goes back to it.
    auto serif = engine::Font::Load("DejaVuSerif.ttf");
    // A null font argument falls back to this shared default. Passing null to SetDefaultFont
    // afterwards brings back the same built-in object, which keeps the serif font from leaking
    // into other tests.
    FontUtility::SetDefaultFont(serif);
    EXPECT_EQ(FontUtility::ValidateText(nullptr, "x"), serif);
    FontUtility::SetDefaultFont(nullptr);
    EXPECT_EQ(FontUtility::DefaultFont(), builtin);
    EXPECT_EQ(engine::Font::Load("../DejaVuSans.ttf"), nullptr);
}

}  // namespace
