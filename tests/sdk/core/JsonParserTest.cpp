/*
 * Checks the JSON parser by reading short texts into property trees and comparing values, kinds,
 * keys, error messages and written output. Small helpers parse a text, fetch one leaf by a
 * slash-separated path, or turn a format exception into its message. Later tests write trees back
 * to text, which shows order and quoting in a single comparison. Two tests look at how parses
 * relate to each other: one starts a parse from the logger while another is under way, and one
 * reads the same documents by both reading paths and expects equal trees.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "runtime/core/TypeRegistry.h"
#include "sdk/core/FilteredLogger/Config/ILoggerOutputConfig.h"
#include "sdk/core/FilteredLogger/Output/ILoggerOutput.h"
#include "sdk/core/Log.h"
#include "sdk/core/RegisterCoreTypes.h"
#include "sdk/core/Serialization/Json/JsonParser.h"
#include "sdk/core/Serialization/Json/JsonProperty.h"
#include "sdk/core/Serialization/Json/JsonUtility.h"

namespace {

using Quorvane::PropertyTree;
using namespace Quorvane::Serialization::Json;

std::shared_ptr<PropertyTree> Parse(std::string_view text) {
    return JsonParser::ParseJsonToPropertyTree(text, 0);
}

// The result refers to a leaf held by the tree, so the tree has to live as long as the reference
// is used. In Leaf(*Parse(text), key).Value() the temporary tree lasts until the end of the full
// expression.
const JsonProperty& Leaf(const PropertyTree& t, std::string_view path) {
    auto p = t.GetProperty(path);
    EXPECT_TRUE(p) << path;
    // Stands in for a missing or differently typed leaf. The EXPECT has already failed the test,
    // and the caller can go on without dereferencing null.
    static JsonProperty none;
    if (!p) return none;
    auto* j = dynamic_cast<const JsonProperty*>(p.get());
    EXPECT_TRUE(j);
    return j ? *j : none;
}

// Catches only the format exception; another type would escape and fail the test. The fallback
// text matches no expected message, so a text that is accepted by mistake shows up as a mismatch.
std::string ParseError(std::string_view text) {
    try {
        Parse(text);
    } catch (const InvalidJsonFormatException& e) {
        return e.Message();
    }
    return "(no error)";
}

// Blank text is not an error: it gives the same empty, non-sequential tree as "{}". Only "[]" sets
// the sequential flag.
TEST(JsonParserTest, EmptyBodiesAndBlankText) {
    auto obj = Parse("{}");
    EXPECT_TRUE(obj->Properties().empty() && obj->PropertyTrees().empty());
    EXPECT_FALSE(obj->HasSequentialLayout);
    EXPECT_TRUE(Parse("[]")->HasSequentialLayout);
    for (std::string_view blank : {"", "   ", "\n\t "}) {
        auto t = Parse(blank);
        EXPECT_TRUE(t->Properties().empty() && !t->HasSequentialLayout) << blank;
    }
}

TEST(JsonParserTest, ValuesKeepTheirTextAndKind) {
    auto t = Parse(R"( { "s" : "text" , "n": -0.5e3, "t": true, "f":false, "z": null,
                         "a": [1, "two", {"x": 3}], "o": {"p": {"q": "deep"}} } )");
    EXPECT_EQ(Leaf(*t, "s").Value(), "text");
    EXPECT_EQ(Leaf(*t, "s").ObjectType, JsonObjectType::String);
    EXPECT_TRUE(Leaf(*t, "s").EnquoteValue);
    // The number keeps its spelling and is not rewritten as -500.
    EXPECT_EQ(Leaf(*t, "n").Value(), "-0.5e3");
    EXPECT_EQ(Leaf(*t, "n").ObjectType, JsonObjectType::Number);
    EXPECT_FALSE(Leaf(*t, "n").EnquoteValue);
    EXPECT_EQ(Leaf(*t, "t").ObjectType, JsonObjectType::Boolean);
    EXPECT_EQ(Leaf(*t, "f").Value(), "false");
    EXPECT_EQ(Leaf(*t, "z").ObjectType, JsonObjectType::Null);
    EXPECT_EQ(Leaf(*t, "z").Value(), "null");
    auto a = t->GetPropertyTree("a");
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->HasSequentialLayout);
    EXPECT_EQ(Leaf(*a, "0").Value(), "1");
    EXPECT_EQ(Leaf(*a, "1").Value(), "two");
    // An array is a subtree whose keys are its indexes, so "a/2/x" goes to the third element of a
    // and then to its member x.
    EXPECT_EQ(Leaf(*t, "a/2/x").Value(), "3");
    EXPECT_EQ(Leaf(*t, "o/p/q").Value(), "deep");
}

// One counter numbers both kinds of element. In [1,{"x":2},3] the leaves get the keys "0" and "2"
// and the subtree "1", so a leaf's position in Properties() can differ from its key.
TEST(JsonParserTest, ArrayIndexesAreSharedByLeavesAndSubtrees) {
    auto t = Parse("[1,2,3]");
    ASSERT_EQ(t->Properties().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t->Properties()[i].first, std::to_string(i));
        EXPECT_EQ(Leaf(*t, std::to_string(i)).ObjectType, JsonObjectType::Number);
    }
    auto mixed = Parse(R"([1,{"x":2},3])");
    EXPECT_EQ(mixed->Properties()[0].first, "0");
    EXPECT_EQ(mixed->Properties()[1].first, "2");
    EXPECT_EQ(mixed->PropertyTrees()[0].first, "1");
    auto nested = Parse("[[1,2],[3,4]]");
    EXPECT_TRUE(nested->ContainsPropertyKey("1/0"));
    EXPECT_EQ(Leaf(*nested, "1/1").Value(), "4");
}

TEST(JsonParserTest, Escapes) {
    auto t = Parse(R"({"a":"\u0041\/\"\\\b\f\n\r\t","k\u00e9y":"\ud83d\ude00","lone":"\ud83dx"})");
    EXPECT_EQ(Leaf(*t, "a").Value(), "A/\"\\\b\f\n\r\t");
    // The pair d83d, de00 gives 0x10000 + (0x3d << 10) + 0x200 = 0x1f600, which takes four bytes
    // in UTF-8.
    EXPECT_EQ(Leaf(*t, "k\xc3\xa9y").Value(), "\xf0\x9f\x98\x80");  // a pair joins to one character
    // The bytes ef bf bd are U+FFFD, the replacement character; the x after the lone half is kept.
    EXPECT_EQ(Leaf(*t, "lone").Value(), "\xef\xbf\xbdx");           // a lone half has no UTF-8 form
    // Text without escapes is taken as it stands, multi-byte characters included.
    EXPECT_EQ(Leaf(*Parse("{\"g\":\"gr\xc3\xbc\xc3\x9f\"}"), "g").Value(), "gr\xc3\xbc\xc3\x9f");
}

// Such a word does not stop the parse: it is logged as an error and stored with the kind String,
// while its neighbours are read as usual.
TEST(JsonParserTest, UnquotedTextThatIsNoValueIsLoggedAndKeptAsString) {
    engine::LogCapture log;
    auto t = Parse(R"({"a": tru, "b": 1e5, "c": ab cd})");
    EXPECT_EQ(Leaf(*t, "a").Value(), "tru");
    EXPECT_EQ(Leaf(*t, "a").ObjectType, JsonObjectType::String);
    EXPECT_TRUE(log.Contains(engine::LogType::Error,
                             "The value tru is not a proper unescaped value in JSON. This will "
                             "throw exceptions in future updates"));
    EXPECT_EQ(Leaf(*t, "b").ObjectType, JsonObjectType::Number);
    EXPECT_EQ(Leaf(*t, "c").Value(), "ab");  // a value ends at white space
}

// A leading zero is allowed only as the whole integer part, a point needs digits on both sides,
// and an exponent needs at least one digit. The whole text has to match, so "1 " fails on its
// trailing space.
TEST(JsonParserTest, NumberGrammar) {
    for (std::string_view good : {"0", "-0", "1e5", "-0.5", "12.25E-3", "7E+2", "10"})
        EXPECT_TRUE(JsonUtility::IsValidJsonNumber(good)) << good;
    for (std::string_view bad : {"", "01", "+1", "1.", ".5", "1e", "-", "1e+", "0x1", "1 "})
        EXPECT_FALSE(JsonUtility::IsValidJsonNumber(bad)) << bad;
}

// Positions count from zero: in {"a"::1} the first colon is at 4 and the second, which has no key
// before it, at 5.
TEST(JsonParserTest, ErrorTextsCarryPositionAndExcerpt) {
    EXPECT_EQ(
        ParseError(R"({"a"::1})"),
        "JSON error at '5' '{\"a\"::1}': Read a ':' character, but there is no key before it.");
    EXPECT_EQ(ParseError("{:1}"),
              "JSON error at '1' '{:1}': Read a ':' character, but there is no key before it.");
    EXPECT_EQ(ParseError(R"({"a":ab"c"})"),
              "JSON error at '7' '{\"a\":ab\"c\"}': Read a '\"' character, but currently parsing "
              "unenquoted value, this is not allowed!");
    EXPECT_EQ(ParseError("{x}"),
              "JSON error at '1' '{x}': Read a 'x' character, but because currently not parsing "
              "neither key, nor value, this is not allowed.");
    EXPECT_EQ(ParseError("5"),
              "JSON error at '0' '5': Read a '5' character, but because currently not parsing "
              "neither key, nor value, this is not allowed.");
    // Errors from inside an escape carry no position or excerpt; 113 is the character code of q.
    EXPECT_EQ(ParseError(R"({"a":"\q"})"),
              "The incoming character 'q' (113) is not a valid escaped character!");
    EXPECT_EQ(ParseError(R"({"a":"\u12g4"})"),
              "The incoming unicode sequence '0x12g4' can not be parsed to an integer!");
    // The excerpt starts ten characters before the position and holds at most 30.
    std::string longer = R"({"aaaaaaaaaaaaaaaaaaaa": 1, "b" :: 2, "cccccccccccccccccccccc": 3})";
    // The second colon is at 33, so the excerpt begins at 23 and ends at 52, after 14 of the c
    // characters.
    EXPECT_EQ(ParseError(longer),
              "JSON error at '33' ': 1, \"b\" :: 2, \"cccccccccccccc': Read a ':' character, but "
              "there is no key before it.");
}

TEST(JsonParserTest, MalformedOutsideInputAlwaysFailsCleanly) {
    // The message is a fragment to be found in the full text, which may have a position and
    // excerpt in front of it.
    struct Case {
        std::string text;
        std::string message;
    };
    // None of these brackets is closed, so the expected message shows that the depth limit is
    // reported before the end of the text is reached.
    std::string deep(300, '[');
    // Among the UTF-8 rows, ff can never start a character, and c3 announces a second byte but is
    // followed by the closing quote. The duplicate rows cover value after value, value after
    // object and object after value.
    const std::vector<Case> cases = {
        {R"({"a":"\u12)", "The incoming unicode sequence '0x12' can not be parsed to an integer!"},
        {R"({"a":"\u)", "The incoming unicode sequence '0x' can not be parsed to an integer!"},
        {R"({"a":1,"a":2})", "The key 'a' appears more than once."},
        {R"({"a":{},"a":3})", "The key 'a' appears more than once."},
        {R"({"a":1,"a":{}})", "The key 'a' appears more than once."},
        {"{\"a\":\"\xff\"}", "Invalid UTF-8 sequence."},
        {"{\"a\":\"\xc3\"}", "Invalid UTF-8 sequence."},
        {"{\"a\":\"\xed\xa0\x80\"}", "Invalid UTF-8 sequence."},  // an encoded surrogate
        {"{\"\xc0\xaf\":1}", "Invalid UTF-8 sequence."},          // an overlong form
        {"{\"a\":x\xfe}", "Invalid UTF-8 sequence."},
        {R"({"a":1)", "The text ended before the document was complete."},
        {R"({"a":{"b":1})", "The text ended before the document was complete."},
        {R"({"a":"unterminated)", "The text ended before the document was complete."},
        {R"([1,2)", "The text ended before the document was complete."},
        {R"({"a":"x\)", "The text ended before the document was complete."},
        {R"("lonely")", "The text ended before the document was complete."},
        {deep, "Nesting deeper than 256 levels is not allowed."},
        {"[1,,2]", "Read a ',' character, but there is no value before it."},
        {R"({"a":})", "Read a '}' character, but there is no value before it."},
        {R"({"a":[1,2}})", "Read a '}' character, but the open bracket was '['."},
        {R"([{"a":1]])", "Read a ']' character, but the open bracket was '{'."},
        // A closing bracket that nothing opened: not an empty or a valid document.
        {"]", "Read a ']' character, but there is no open bracket before it."},
        {" }", "Read a '}' character, but there is no open bracket before it."},
        {R"("a":1})", "Read a '}' character, but there is no open bracket before it."},
        {R"("a":[1]])", "Read a ']' character, but there is no open bracket before it."},
    };
    for (const auto& c : cases) {
        std::string message = ParseError(c.text);
        EXPECT_NE(message.find(c.message), std::string::npos) << c.text << " -> " << message;
    }
}

// An output that reads a document of its own for every message, as the
// logger's first line does when it loads its settings.
std::shared_ptr<PropertyTree> innerTree;
class ParsingOutput : public rt::Reflected, public Quorvane::FilteredLogger::Output::ILoggerOutput {
public:
    void Log(std::string_view m, uint32_t p, Quorvane::FilteredLogger::Severity s,
             const engine::Object*) override {
        Log(m, p, s);
    }
    void Log(std::string_view, uint32_t, Quorvane::FilteredLogger::Severity) override {
        // Kept in a global because the logger is given only the output's type and the test never
        // holds the instance. Each message replaces the tree with an equal one.
        innerTree = Parse(R"({"inner":1,"deeper":{"x":[1,2]}})");
    }
};
class ParsingConfig : public Quorvane::FilteredLogger::Config::ILoggerOutputConfig {
public:
    std::optional<std::vector<Quorvane::FilteredLogger::Config::CategoryConfig>> Categories()
        const override {
        return std::nullopt;
    }
    Quorvane::FilteredLogger::Severity TypeFilter() const override {
        return Quorvane::FilteredLogger::DefaultSeverityMask;
    }
    // Looks the output up by type, so ParsingOutput has to be registered before this config is
    // used.
    const rt::TypeInfo* OutputProviderType() const override {
        return rt::TypeRegistry::Instance().Of<ParsingOutput>();
    }
    bool DisableBuiltInOutput() const override { return false; }
};

// Where duplicates are let through, the later member stands, whichever kinds
// the two are; long keys included.
TEST(JsonParserTest, KeptDuplicatesLeaveTheLaterMember) {
    const std::string longKey = "aKeyMuchLongerThanSixteenBytes";
    // In the third row a goes from value to object and back to value: it ends as 4 and still
    // stands ahead of b. In the fourth it ends as an object and comes after b, because values are
    // written before subtrees.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"a":{"x":1},"a":3})", R"({"a":3})"},
        {R"({"a":3,"a":{"x":1}})", R"({"a":{"x":1}})"},
        {R"({"a":1,"b":2,"a":{"x":1},"a":4})", R"({"a":4,"b":2})"},
        {R"({"a":{"x":1},"b":2,"a":3,"a":{"y":2}})", R"({"b":2,"a":{"y":2}})"},
        {R"({"a":1,"a":2,"a":3})", R"({"a":3})"},
        {"{\"" + longKey + "\":[1],\"" + longKey + "\":\"v\"}", "{\"" + longKey + "\":\"v\"}"},
    };
    for (const auto& [text, written] : cases) {
        auto tree =
            JsonParser::ParseJsonToPropertyTree(text, JsonParser::DuplicateKeys::LogAndKeepLast);
        // The duplicate handling is passed explicitly, since the default rejects these same texts
        // with an exception.
        ASSERT_NE(tree, nullptr) << text;
        EXPECT_EQ(JsonParser::GetJsonFromPropertyTree(*tree), written) << text;
    }
}

TEST(JsonParserTest, AParseStartedInsideAnotherLeavesTheOuterWhole) {
    Quorvane::RegisterCoreTypes();
    // Registration comes before AddConfig, because the config finds its output through the
    // registry.
    rt::TypeRegistry::Instance()
        .Register<ParsingOutput>("Test.Json.ParsingOutput", "JsonTests")
        .Interface<Quorvane::FilteredLogger::Output::ILoggerOutput>();
    auto config = std::make_shared<ParsingConfig>();
    Quorvane::Log::AddConfig(config);
    // "tru" is logged in the middle of each level, while members are pending.
    auto outer = Parse(R"({"a":1,"b":tru,"c":{"d":2,"e":tru,"f":[3,tru,4]},"g":5})");
    // Removed straight after the parse, so that messages logged by later tests do not start inner
    // parses.
    Quorvane::Log::RemoveConfig(config.get());

    // Each "tru" comes back quoted because it was kept as a string, and g moves ahead of c because
    // values are written before subtrees. A member lost to or gained from the inner parse would
    // show here.
    EXPECT_EQ(JsonParser::GetJsonFromPropertyTree(*outer),
              R"({"a":1,"b":"tru","g":5,"c":{"d":2,"e":"tru","f":[3,"tru",4]}})");
    // Proves that the inner parse really ran; without it the comparison above would say nothing
    // about nesting.
    ASSERT_NE(innerTree, nullptr);
    EXPECT_EQ(JsonParser::GetJsonFromPropertyTree(*innerTree),
              R"({"inner":1,"deeper":{"x":[1,2]}})");
}

TEST(JsonParserTest, NestingUpToTheLimitIsRead) {
    std::string doc = std::string(256, '[') + std::string(256, ']');
    auto t = Parse(doc);
    int depth = 0;
    // The root is already the outermost bracket pair, so 256 levels take 255 steps down to the
    // innermost, empty array.
    for (auto cur = t; cur && !cur->PropertyTrees().empty(); cur = cur->PropertyTrees()[0].second)
        ++depth;
    EXPECT_EQ(depth, 255);
}

TEST(JsonParserTest, EndPositionAndTrailingText) {
    size_t end = 0;
    auto t = JsonParser::ParseJsonToPropertyTree(R"( {"a":1} trailing)", 0, &end);
    // The end position is the index of the closing bracket, not one past it: the space is at 0,
    // the opening bracket at 1 and the closing one at 7. The text after it is ignored.
    EXPECT_EQ(end, 7u);
    EXPECT_EQ(Leaf(*t, "a").Value(), "1");
}

TEST(JsonParserTest, TreeWriterRoundTrip) {
    std::string text =
        R"({"s":"a\"b\\c\n\u2028/","n":12.5,"b":true,"z":null,"arr":[1,"x"],"o":{"k":[]}})";
    auto t = Parse(text);
    // The output equals the input: U+2028 is escaped again, the slash is not, and 12.5 keeps its
    // spelling.
    EXPECT_EQ(JsonParser::GetJsonFromPropertyTree(*t),
              R"({"s":"a\"b\\c\n\u2028/","n":12.5,"b":true,"z":null,"arr":[1,"x"],"o":{"k":[]}})");
    // A sequential tree writes its values first, then its objects.
    auto seq = std::make_shared<PropertyTree>();
    // The flag makes the writer use square brackets and leave the keys out. The keys 0, 1 and 2 do
    // not decide the order either, so 3 comes before the object stored under "1".
    seq->HasSequentialLayout = true;
    seq->AddProperty("0", std::make_shared<JsonProperty>("1", JsonObjectType::Number));
    auto obj = std::make_shared<PropertyTree>();
    obj->AddProperty("x", "y");
    seq->AddPropertyTree("1", obj);
    seq->AddProperty("2", std::make_shared<JsonProperty>("3", JsonObjectType::Number));
    EXPECT_EQ(JsonParser::GetJsonFromPropertyTree(*seq), R"([1,3,{"x":"y"}])");
}

}  // namespace

namespace {
// Every leaf with its kind and quoting, every subtree with its layout, in order.
std::string Dump(const PropertyTree& t) {
    std::string out = t.HasSequentialLayout ? "[" : "{";
    for (const auto& [key, leaf] : t.Properties()) {
        // The result may be null for a leaf that is not a JsonProperty; such a leaf is dumped as
        // unquoted.
        const auto* j = AsJsonProperty(*leaf);
        out += key + "=" + std::to_string(int(KindOf(*leaf))) +
               (j && j->EnquoteValue ? "q:" : ":") + leaf->Value() + ";";
    }
    // Subtrees follow the leaves, each as its key and its own dump: a tree holding only an empty
    // object under a gives "{a{};}".
    for (const auto& [key, sub] : t.PropertyTrees()) out += key + Dump(*sub) + ";";
    return out + (t.HasSequentialLayout ? "]" : "}");
}
}  // namespace

// Plain documents are read by a quicker path; read from a position inside
// the text they take the full scanner, and both must give the same tree.
TEST(JsonParserTest, PlainDocumentsReadAlikeByBothPaths) {
    // The first three literals have no comma between them and form one document. The others mix
    // white space, escapes, multi-byte text, keys that contain the path separator, and keys both
    // short and long.
    const char* docs[] = {
        R"({"id":"ad-1","campaignId":10007,"title":"Rally Smash \u00e9dition 1","d":"Race.\nFree",)"
        R"("urls":["https://track.example.invalid/imp?ad=1","https://partner.example.invalid/p/1"],)"
        R"("bid":0.0117,"rewarded":false,"expires":null,"frequency":{"cap":3,"windowHours":24}})",
        "[]",
        "{}",
        " \t\r\n\v\f{ \"a\" :\n[ 1 , [ ] , { } , \"x\" ] , \"b\" : { \"c\" : true } }  trailing",
        R"({"a/b":1,"a":{"b":2},"k\"q":"\\\/\b\f\n\r\t","\u0041":"\ud83d\ude00\ud800x\udc00"})",
        "{\"caf\xc3\xa9\":\"\xe2\x82\xac 100 \xf0\x9f\x9a\x97\",\"raw\":\"tab\there\"}",
        R"([-0,1e5,1.5E-3,-12.25e+2,0,true,false,null,"",[[[]]],{"x":[{"y":[1]}]}])",
        R"({"long key that needs more than fifteen bytes":"and a value that does as well, surely"})",
        R"({"0":"zero","1":{"one":1},"2":[2]})",
        R"({"an escaped\tkey over fifteen bytes":{"k\u00e9":[1]},"e\u0301":2,"q\"":"v\"w"})",
    };
    for (const char* doc : docs) {
        size_t quickEnd = 0, fullEnd = 0;
        auto quick = JsonParser::ParseJsonToPropertyTree(doc, 0, &quickEnd);
        // The added space changes nothing but the offset: starting at 1 reads the same document,
        // now from inside a text.
        auto full = JsonParser::ParseJsonToPropertyTree(std::string(" ") + doc, 1, &fullEnd);
        // The dump also compares kind, quoting and layout, and so can catch differences between
        // the trees that the written text might not show.
        EXPECT_EQ(Dump(*quick), Dump(*full)) << doc;
        // End positions count from the start of the whole text, so the shifted document ends
        // exactly one later.
        EXPECT_EQ(quickEnd + 1, fullEnd) << doc;
        EXPECT_EQ(JsonParser::GetJsonFromPropertyTree(*quick),
                  JsonParser::GetJsonFromPropertyTree(*full))
            << doc;
    }
}
