/*
 * Checks how numbered items in a format text are replaced by arguments, and how the culture in
 * force shapes the result. Most cases go through a helper that fixes the invariant culture, so
 * they do not depend on the current one; the later tests change the current culture and read it
 * back. Enum names and type names come from a process-wide registry that has to be filled before
 * arguments of those types are formatted. The current culture is shared between threads too, so
 * tests that change it also put it back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "runtime/core/Exceptions.h"
#include "runtime/format/CompositeFormat.h"

namespace FormatTestTypes {
// Severity has no member for zero and Mode has one, which is why zero prints as "0" for the first
// and as "None" for the second.
enum class Severity { Info = 1, Warning = 2, Error = 4 };
enum class Mode { None = 0, Fast = 1, Safe = 2 };
enum class Plain { A = 0, B = 5 };
// Left out of Register on purpose of the test: with no names known, a value prints as its number.
enum class Unregistered { X = 3 };

struct Named : rt::Reflected {};
struct Anonymous : rt::Reflected {};
// Has both a type name and a text of its own; the text from ToString is the one that must be
// shown.
struct Shown : rt::Reflected, rt::Formattable {
    std::string ToString() const override { return "shown"; }
};
struct Throwing : rt::Formattable {
    std::string ToString() const override { throw std::runtime_error("to-string failed"); }
};

void Register() {
    auto& r = rt::TypeRegistry::Instance();
    r.Register<Severity>("Test.Format.Severity")
        .Flags(rt::TypeFlags::FlagsEnum)
        .Values({{"Info", 1}, {"Warning", 2}, {"Error", 4}});
    r.Register<Mode>("Test.Format.Mode")
        .Flags(rt::TypeFlags::FlagsEnum)
        .Values({{"None", 0}, {"Fast", 1}, {"Safe", 2}});
    r.Register<Plain>("Test.Format.Plain").Values({{"A", 0}, {"B", 5}});
    r.Register<Named>("Test.Format.Named");
}
}  // namespace FormatTestTypes

namespace {

using namespace FormatTestTypes;

// The array behind the braces lives until the caller's full expression ends, so the span stays
// valid for the whole call. The result is a string of its own and may be kept.
std::string Inv(std::string_view f, std::initializer_list<rt::FormatArg> args) {
    return rt::CompositeFormat(rt::Culture::Invariant(), f,
                               std::span<const rt::FormatArg>(args.begin(), args.size()));
}

TEST(CompositeFormatTest, Grammar) {
    // A doubled brace is a literal one, so "{{{0}}}" reads as an open brace, item 0 and a close
    // brace. The format part is applied before the width: 42 with D3 becomes 042, and width 4 then
    // adds one space on the left. A negative width pads on the right.
    const struct {
        const char* format;
        const char* text;
    } cases[] = {
        {"plain", "plain"},          {"{{}}", "{}"},
        {"{{{0}}}", "{42}"},         {"a{0}b{1}c{0}", "a42bxc42"},
        {"[{0,5}]", "[   42]"},      {"[{0,-5}]", "[42   ]"},
        {"[{0,1}]", "[42]"},  // nothing is cut
        {"[{0 , 4 :D3}]", "[ 042]"}, {"[{0:D3}]", "[042]"},
        {"[{1,3}]", "[  x]"},        {"{0:}", "42"},  // an empty format part is the default
        {"[{0 }]", "[42]"},          {"{1}{0}{1}", "x42x"},
    };
    for (const auto& c : cases) EXPECT_EQ(Inv(c.format, {42, "x"}), c.text) << c.format;
    // The smallest and largest integers of each kind, appended without a string of their own.
    EXPECT_EQ(Inv("{0}|{1}|{2}", {INT64_MIN, UINT64_MAX, int8_t(-8)}),
              "-9223372036854775808|18446744073709551615|-8");
}

TEST(CompositeFormatTest, MalformedTextAndBadIndexThrow) {
    const char* bad = "Input string was not in a correct format.";
    const char* range =
        "Index (zero based) must be greater than or equal to zero and less than the size of "
        "the argument list.";
    // Two arguments are passed, so index 2 is the first one out of range. An index that is well
    // formed but too large gets the range message, not the one for bad syntax.
    const struct {
        const char* format;
        const char* message;
    } cases[] = {
        {"}", bad},     {"a } b", bad}, {"{", bad},     {"{0", bad},    {"{a}", bad},
        {"{ 0}", bad},  {"{-1}", bad},  {"{0,}", bad},  {"{0,-}", bad}, {"{0,x}", bad},
        {"{0:F2", bad}, {"{0 x}", bad}, {"{0:{}", bad}, {"{2}", range}, {"{1000000}", range},
    };
    for (const auto& c : cases) {
        // A plain try block is used because the message is compared as well as the exception type.
        try {
            Inv(c.format, {1, 2});
            ADD_FAILURE() << "no exception for " << c.format;
        } catch (const rt::FormatException& e) {
            EXPECT_EQ(e.Message(), c.message) << c.format;
        }
    }
    EXPECT_THROW(Inv("{0}", {}), rt::FormatException);
}

TEST(CompositeFormatTest, ArgumentTextForms) {
    Register();
    Named named;
    Anonymous anonymous;
    Shown shown;
    // A null pointer with a type prints as empty text, as do nullptr, an empty shared_ptr and an
    // empty optional.
    const Named* none = nullptr;
    auto sharedShown = std::make_shared<Shown>();
    std::shared_ptr<Named> sharedNone;
    std::optional<std::string> absent;
    // FormatArg is a view: the values it shows must outlive the table.
    const std::string text = "text";
    const rt::ArgumentNullException nullError("x");
    const std::runtime_error plainError("boom");
    // Severity(6) is 2 + 4, so both names are listed; 0x7FFFFFFF holds bits that no member covers,
    // so the whole value falls back to its number. The single byte 0xC3 is an incomplete UTF-8
    // sequence and prints as the replacement character, while the UTF-16 unit 00E9 is encoded in
    // two bytes.
    const struct {
        rt::FormatArg arg;
        const char* text;
    } cases[] = {
        {nullptr, ""},
        {true, "True"},
        {false, "False"},
        {'A', "A"},
        {u'\u00E9', "\xC3\xA9"},
        {char(0xC3), "\xEF\xBF\xBD"},
        {int8_t(-5), "-5"},
        {uint8_t(200), "200"},
        {short(-3), "-3"},
        {text, "text"},
        {absent, ""},
        {static_cast<const char*>(nullptr), ""},
        {Severity::Warning, "Warning"},
        {Severity(6), "Warning, Error"},
        {Severity(0x7FFFFFFF), "2147483647"},
        {Severity(0), "0"},
        {Mode::None, "None"},
        {Mode(3), "Fast, Safe"},
        {Plain::B, "B"},
        {Plain(7), "7"},
        {Unregistered::X, "3"},
        {&named, "Test.Format.Named"},
        {named, "Test.Format.Named"},
        {&anonymous, "FormatTestTypes.Anonymous"},
        {&shown, "shown"},
        {none, ""},
        {sharedShown, "shown"},
        {sharedNone, ""},
        {nullError, "System.ArgumentNullException: Value cannot be null. (Parameter 'x')"},
        {plainError, "System.Exception: boom"},
    };
    for (const auto& c : cases) EXPECT_EQ(Inv("{0}", {c.arg}), c.text) << c.text;
    EXPECT_EQ(Inv("{0:D}", {Plain::B}), "5");
    // An exception from an argument's ToString reaches the caller as it is, not wrapped in a
    // FormatException.
    EXPECT_THROW(Inv("{0}", {Throwing{}}), std::runtime_error);
}

TEST(CompositeFormatTest, AlignmentCountsUtf16Units) {
    // The first text is two bytes but one UTF-16 unit, so width 3 adds two spaces. The second is
    // four bytes and a surrogate pair, two units, so it adds one.
    EXPECT_EQ(Inv("[{0,3}]", {"\xC3\xA9"}), "[  \xC3\xA9]");
    EXPECT_EQ(Inv("[{0,3}]", {"\xF0\x9F\x98\x80"}), "[ \xF0\x9F\x98\x80]");
}

TEST(CompositeFormatTest, FormatUsesTheCurrentCulture) {
    {
        rt::ScopedCulture german("de-DE");
        EXPECT_EQ(rt::Format("{0} / {1:N1} / {2}", 3.5, 1234.56, 7), "3,5 / 1.234,6 / 7");
        // A culture passed in takes precedence over the current one.
        EXPECT_EQ(rt::Format(rt::Culture::Invariant(), "{0}", 3.5), "3.5");
    }
    EXPECT_EQ(rt::Format("{0} {1} {2}", 2.5f, "s", true), "2.5 s True");
    // Doubled braces are reduced even when there are no arguments, so a literal brace has to be
    // doubled here as well.
    EXPECT_EQ(rt::Format("no args {{}}"), "no args {}");
}

TEST(CultureTest, LookupAndCurrent) {
    // The lookup ignores case, and Name gives the canonical spelling, not the one asked for.
    EXPECT_EQ(rt::Culture::Find("pt-br")->Name(), "pt-BR");
    EXPECT_EQ(rt::Culture::Find("pt-BR")->TwoLetterISOLanguageName(), "pt");
    EXPECT_EQ(rt::Culture::Find("pt")->Name(), "pt");
    // An unknown name gives null, so a caller has to check before using the result.
    EXPECT_EQ(rt::Culture::Find("xx-YY"), nullptr);
    EXPECT_TRUE(rt::Culture::Find("")->IsInvariant());
    EXPECT_EQ(rt::Culture::Invariant().TwoLetterISOLanguageName(), "iv");
    EXPECT_TRUE(rt::Culture::Current()->IsInvariant());
    {
        rt::ScopedCulture french("fr-FR");
        EXPECT_EQ(rt::Culture::Current()->Name(), "fr-FR");
        // Setting null selects the invariant culture even inside a scope. Leaving the block then
        // brings back what was current before it.
        rt::Culture::SetCurrent(nullptr);
        EXPECT_TRUE(rt::Culture::Current()->IsInvariant());
    }
    EXPECT_TRUE(rt::Culture::Current()->IsInvariant());
}

// Readers format on other threads while the current culture changes.
TEST(CultureTest, CurrentCanChangeWhileOtherThreadsFormat) {
    std::atomic<bool> stop{false};
    std::atomic<int> odd{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop.load()) {
                auto s = rt::Format("{0}", 1.5);
                // Either separator is right, as the switch can fall before or after the call;
                // other text would mean a culture seen half changed.
                if (s != "1.5" && s != "1,5") odd.fetch_add(1);
            }
        });
    for (int i = 0; i < 500; ++i)
        rt::Culture::SetCurrent(rt::Culture::Find(i % 2 ? "de-DE" : "en-US"));
    // The readers loop until this is set, so it has to come before the joins.
    stop = true;
    for (auto& t : readers) t.join();
    // The last pass, i = 499, left de-DE current, which later tests would otherwise inherit.
    rt::Culture::SetCurrent(nullptr);
    EXPECT_EQ(odd.load(), 0);
}

}  // namespace
