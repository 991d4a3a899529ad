/*
 * Writes objects and other values as JSON and compares the text, or the property tree behind it,
 * with exact expectations. It covers which fields appear and in what order, number formats, type
 * tags, escaping, and the fallbacks for values that cannot be written. Where the text must also
 * survive reading, the test parses it again. Failures inside a value are logged and leave null in
 * its place, so the output stays well formed and a LogCapture opened beforehand shows the cause.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "JsonTestTypes.h"
#include "engine/core/Debug.h"
#include "runtime/format/Culture.h"
#include "sdk/core/Serialization/Json/Json.h"
#include "sdk/core/Serialization/Json/JsonParser.h"
#include "sdk/core/Serialization/Json/JsonUtility.h"

namespace {

using namespace Quorvane::Serialization::Json;
using namespace jsontest;
using Quorvane::PropertyTree;

class JsonWriterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterTypes(); }
};

TEST_F(JsonWriterTest, PublicFieldsOnlyUnlessMarked) {
    Simple s;
    EXPECT_EQ(Json::SerializeToString(s), R"({"a":"x"})");
}

TEST_F(JsonWriterTest, EveryKindOfField) {
    Record r;
    r.grid = {{1, 2}, {3, 4}};
    r.counts = {{"1", 10}, {"2", 20}};
    r.at = {3, -4};
    // The number 2 stands for Mode::High, while named is written as text. The field skipped is
    // absent, and empty pointers and the empty optional appear as null instead of being left out.
    EXPECT_EQ(Json::SerializeToString(r),
              R"({"text":"x","note":null,"count":5,"big":-9000000000,"small":4000000000,)"
              R"("single":0.1,"precise":0.1,"flag":true,"mode":2,"named":"Low","list":[1,2],)"
              R"("grid":[[1,2],[3,4]],"counts":{"1":10,"2":20},"shape":null,"shapes":[],)"
              R"("at":{"x":3,"y":-4},"hidden":"h","alias":"al","extra":null})");
}

TEST_F(JsonWriterTest, NumbersInInvariantForm) {
    struct Case {
        float f;
        double d;
        const char* fText;
        const char* dText;
    };
    // A float gets up to 7 significant digits and a double up to 15. The exponent form starts at
    // 1e7 for a float, at 1e15 for a double, and below 1e-4 for both, so each limit is tested from
    // either side.
    const Case cases[] = {
        {1.0f / 3, 1.0 / 3, "0.3333333", "0.333333333333333"},
        {1e7f, 1e15, "1E+07", "1E+15"},
        {1e6f, 1e14, "1000000", "100000000000000"},
        {1e-5f, 1e-5, "1E-05", "1E-05"},
        {1e-4f, 1e-4, "0.0001", "0.0001"},
        {-2.5f, -2.5, "-2.5", "-2.5"},
    };
    // German uses a comma as the decimal separator, so formatting with the current culture would
    // give -2,5 and break the JSON.
    rt::ScopedCulture german("de-DE");  // never the current culture's separators
    for (const auto& c : cases) {
        Record r;
        r.single = c.f;
        r.precise = c.d;
        auto tree = Json::SerializeToPropertyTree(r);
        EXPECT_EQ(tree->GetProperty("single")->Value(), c.fText);
        EXPECT_EQ(tree->GetProperty("precise")->Value(), c.dText);
    }
}

TEST_F(JsonWriterTest, NotANumberIsNeverWrittenBare) {
    Record r;
    r.single = std::numeric_limits<float>::quiet_NaN();
    r.precise = -std::numeric_limits<double>::infinity();
    std::string json = Json::SerializeToString(r);
    // JSON has no literal for these values, so they are written as quoted text, which the reader
    // accepts for a number.
    EXPECT_NE(json.find(R"("single":"NaN")"), std::string::npos);
    EXPECT_NE(json.find(R"("precise":"-Infinity")"), std::string::npos);
    auto back = Json::DeserializeFromString<Record>(json);
    ASSERT_TRUE(back);
    // NaN is unequal to itself, so an equality check could not pass here.
    EXPECT_TRUE(std::isnan(back->single));
    EXPECT_EQ(back->precise, -std::numeric_limits<double>::infinity());
}

TEST_F(JsonWriterTest, TypeTagsForAbstractDeclaredTypes) {
    Record r;
    auto sq = std::make_shared<Square>();
    sq->side = 2;
    r.shape = sq;
    r.shapes = {std::make_shared<Circle>()};
    auto tree = Json::SerializeToPropertyTree(r);
    auto shape = tree->GetPropertyTree("shape");
    ASSERT_TRUE(shape);
    // The tag has to be the first property of the nested object, ahead of the fields it applies
    // to.
    EXPECT_EQ(shape->Properties()[0].first, "core_InstanceType");
    EXPECT_EQ(shape->GetProperty("core_InstanceType")->Value(), "Test.Json.Square, JsonTests");
    EXPECT_EQ(shape->GetProperty("side")->Value(), "2");
    // Elements are written without their field, so without a tag.
    EXPECT_EQ(tree->GetProperty("shapes/0/core_InstanceType"), nullptr);
    // The root object carries none either.
    EXPECT_EQ(Json::SerializeToString(*sq), R"({"side":2})");
}

TEST_F(JsonWriterTest, OwnFieldsFirstThenTheBase) {
    Derived d;
    std::string json = Json::SerializeToString(d);
    // The first 16 characters run exactly to the colon after "text", enough to show own ahead of
    // the first inherited field.
    EXPECT_EQ(json.substr(0, 16), R"({"own":1,"text":)");
}

TEST_F(JsonWriterTest, TreesAndCustomWritersAreWrittenAsTrees) {
    Record r;
    // The tree is embedded as it is: the number and the boolean inside it stay bare instead of
    // becoming quoted text.
    r.extra = Json::GetPropertyTreeFromJson(R"({"k":[1,true]})");
    EXPECT_NE(Json::SerializeToString(r).find(R"("extra":{"k":[1,true]})"), std::string::npos);
    Custom c;
    EXPECT_EQ(Json::SerializeToString(c), R"({"payload":"p"})");
}

TEST_F(JsonWriterTest, AValueThatCannotBeWrittenBecomesNull) {
    engine::LogCapture log;
    WithOpaque w;
    std::string json = Json::SerializeToString(w);
    // Null takes the place of the value, because a key with nothing after its colon would make the
    // whole text unreadable.
    EXPECT_EQ(json, R"({"opaque":null,"after":3})");
    EXPECT_TRUE(log.Contains(engine::LogType::Error,
                             "Unable to parse object opaque of type opaque "
                             "with key opaque"));
    EXPECT_NO_THROW(Json::GetPropertyTreeFromJson(json));
}

TEST_F(JsonWriterTest, CyclesEndInsteadOfOverflowing) {
    auto a = std::make_shared<Node>();
    // The node owns itself, so following next never reaches an end and only the depth limit stops
    // the writer.
    a->next = a;
    engine::LogCapture log;
    std::string json = Json::SerializeToString(*a);
    // Breaks the cycle once the text is made; otherwise the node would keep itself alive for good.
    a->next.reset();
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "nests too deeply"));
    EXPECT_NE(json.find("null"), std::string::npos);
    // The cut puts null at the deepest level, and every object opened above it is still closed.
    EXPECT_EQ(json.back(), '}');
}

TEST_F(JsonWriterTest, GenericDataFillsWhatARootProviderLacks) {
    Provided p;
    // Leaves in generic data are wrapped in core_InstanceValue. The marked field takes 42 in place
    // of its member's 0, the null shape is built from the tag and its side, and plain is written
    // from the object itself.
    p.data = Json::GetPropertyTreeFromJson(
        R"({"generic":{"core_InstanceValue":"42"},)"
        R"("absent":{"core_InstanceType":"Test.Json.Square, JsonTests",)"
        R"("side":{"core_InstanceValue":"5"}}})");
    EXPECT_EQ(Json::SerializeToString(p),
              R"({"plain":1,"generic":42,"absent":{"core_InstanceType":"Test.Json.Square, )"
              R"(JsonTests","side":5}})");

    // Generic data may not pick a type the field cannot hold.
    engine::LogCapture log;
    p.data = Json::GetPropertyTreeFromJson(
        R"({"absent":{"core_InstanceType":"Test.Json.Unrelated, JsonTests"}})");
    // The data has no entry for generic, so the member's own 0 is written, and the refused type
    // leaves absent as null.
    EXPECT_EQ(Json::SerializeToString(p), R"({"plain":1,"generic":0,"absent":null})");
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "names no registered type assignable"));

    // Without a provider at the root a generic field has nothing to come from.
    log.Clear();
    Record holder;
    std::string inner = JsonSerializer::Serialize(std::vector<std::shared_ptr<rt::Reflected>>{});
    EXPECT_EQ(inner, "[]");
    auto provided = std::make_shared<Provided>();
    Node wrapper;  // not a provider itself
    // Written through Serialize, the object is the root and so acts as its own provider.
    EXPECT_EQ(JsonSerializer::Serialize(*provided).substr(0, 10), R"({"plain":1)");
    // Empty arguments name no provider, and AppendObject does not take one from the object it is
    // given. The generic field therefore becomes null with an error, where a provider that merely
    // lacked the entry gave 0 above.
    JsonSerializationArgs noProvider;
    std::string out;
    JsonSerializer::AppendObject(out, *provided, noProvider);
    EXPECT_EQ(out, R"({"plain":1,"generic":null,"absent":null})");
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "Could not serialize generic data of the "));
}

TEST_F(JsonWriterTest, EscapeAndEnquote) {
    // The three bytes e2 80 a8 are U+2028, a line separator, which is escaped although JSON allows
    // it; the slash is left alone.
    EXPECT_EQ(Json::Escape("a\tb\"c\xe2\x80\xa8/d\\"), "a\\tb\\\"c\\u2028/d\\\\");
    EXPECT_EQ(Json::Escape("\x01\x7f\xc2\x85\xc2\xad\xef\xbb\xbf\xef\xbf\xbd"),
              "\\u0001\\u007f\\u0085\\u00ad\\ufeff\\ufffd");
    // Other text outside ASCII passes through as its UTF-8 bytes, including a four-byte character,
    // which is not split into surrogates.
    EXPECT_EQ(Json::Escape("\xc3\xa9\xf0\x9f\x98\x80"), "\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(Json::Escape(""), "");
    // Enquote only adds the outer quotes. The inner one stays bare, so text has to go through
    // Escape first to become a valid JSON string.
    EXPECT_EQ(Json::Enquote("a\"b"), "\"a\"b\"");
}

TEST_F(JsonWriterTest, TextThatIsNotUtf8IsWrittenAsValidJson) {
    // The first literal is split in two because b is a hex digit and would otherwise be read as
    // part of the \xff escape.
    const std::pair<const char*, const char*> cases[] = {
        {"a\xff"
         "b",
         "a\\ufffdb"},                              // a byte that starts nothing
        {"\xc3", "\\ufffd"},                        // cut before its end
        {"\xe2\x82x", "\\ufffdx"},                  // one part, one replacement
        {"\xed\xa0\x80", "\\ufffd\\ufffd\\ufffd"},  // an encoded surrogate
        {"\xc0\xaf", "\\ufffd\\ufffd"},             // an overlong form
    };
    for (const auto& [text, escaped] : cases) {
        EXPECT_EQ(Json::Escape(text), escaped) << escaped;
        // What the writer makes, its reader takes back.
        auto tree = std::make_shared<PropertyTree>();
        tree->AddProperty("k", std::string(text));
        std::string json = JsonParser::GetJsonFromPropertyTree(*tree);
        auto back = JsonParser::ParseJsonToPropertyTree(json);
        EXPECT_EQ(back->GetProperty("k")->Value().find('\xff'), std::string::npos);
        EXPECT_NE(back->GetProperty("k")->Value().find("\xef\xbf\xbd"), std::string::npos);
    }
}

TEST_F(JsonWriterTest, PrettyPrint) {
    EXPECT_EQ(JsonUtility::PrettyPrintJson(R"({"a":[1,2]})"),
              "{\n\t\"a\": [\n\t\t1,\n\t\t2\n\t]\n}");
    // An empty object still gets its line breaks and the indentation of one level.
    EXPECT_EQ(JsonUtility::PrettyPrintJson("{}"), "{\n\t\n}");
    // Brackets, commas and colons inside strings stay as they are.
    EXPECT_EQ(JsonUtility::PrettyPrintJson(R"({"k":"a,{b}:\"c,"})"),
              "{\n\t\"k\": \"a,{b}:\\\"c,\"\n}");
    Simple s;
    EXPECT_EQ(Json::SerializeToString(s, true), "{\n\t\"a\": \"x\"\n}");
}

TEST_F(JsonWriterTest, ValuesOtherThanObjects) {
    EXPECT_EQ(JsonSerializer::Serialize(std::vector<int32_t>{}), "[]");
    // A vector<bool> hands out proxies instead of references to bool, so its elements need a check
    // of their own.
    EXPECT_EQ(JsonSerializer::Serialize(std::vector<bool>{true, false}), "[true,false]");
    // Keys are escaped in the same way as values.
    EXPECT_EQ(JsonSerializer::Serialize(rt::OrderedMap<std::string>{{"q\"k", "v"}}),
              R"({"q\"k":"v"})");
    EXPECT_EQ(JsonSerializer::Serialize(Point{1, 2}), R"({"x":1,"y":2})");
    JsonHttpContent body(Simple{});
    EXPECT_EQ(body.Body(), R"({"a":"x"})");
    EXPECT_EQ(body.MediaType(), "application/json");
    // The charset belongs only to the full content type; the media type above stays without it.
    EXPECT_EQ(body.ContentType(), "application/json; charset=utf-8");
}

}  // namespace
