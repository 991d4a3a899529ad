/*
 * Turns JSON text, and trees built by hand, into objects and checks what ends up in their fields.
 * Typed reads go through the Json entry points, and single leaf conversions call JsonDeserializer
 * directly. Some bad input throws, while other bad input is only logged and leaves a zero, an old
 * value or a null result, so those tests open a LogCapture before the read and look for the
 * message. The fixture registers the types first, because fields, aliases and type tags are all
 * resolved through that registry.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <optional>

#include <any>
#include <cmath>

#include "JsonTestTypes.h"
#include "TestSupport.h"
#include "engine/core/Debug.h"
#include "sdk/core/Serialization/Json/Json.h"

namespace {

using namespace Quorvane::Serialization::Json;
using namespace jsontest;

class JsonReaderTest : public ::testing::Test {
protected:
    // Runs once before the first test. RegisterTypes returns early on a second call, so another
    // suite in the same program can call it too.
    static void SetUpTestSuite() { RegisterTypes(); }
};

// The object is constructed before it is filled, so keys that are absent leave the member
// initialisers of Record as they were.
TEST_F(JsonReaderTest, EmptyObjectKeepsConstructorDefaults) {
    auto r = Json::DeserializeFromString<Record>("{}");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, "x");
    EXPECT_EQ(r->count, 5);
    EXPECT_EQ(r->list, (std::vector<int32_t>{1, 2}));
}

TEST_F(JsonReaderTest, FieldsByNameOrAliasOthersIgnored) {
    // Leaves may come quoted or bare: "42" fills an int, "1e-3" a double and "FALSE" a bool
    // despite its case. The type tag here names no type, and the read still yields a Record.
    auto r = Json::DeserializeFromString<Record>(
        R"({"text":"t","note":"n","count":"42","big":-1,"small":7,"single":2.5,"precise":"1e-3",
            "flag":"FALSE","mode":1,"named":"High","list":[3,4,5],"grid":[[1,2],[3,4]],
            "counts":{"a":1,"b":2},"at":{"x":3,"y":4},"hidden":"H","alias":"A","skipped":"S",
            "unknown":1,"core_InstanceType":"ignored","extra":{"k":"v"}})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, "t");
    EXPECT_EQ(r->note, "n");
    EXPECT_EQ(r->count, 42);
    EXPECT_EQ(r->big, -1);
    EXPECT_EQ(r->small, 7u);
    EXPECT_EQ(r->single, 2.5f);
    EXPECT_EQ(r->precise, 1e-3);
    EXPECT_FALSE(r->flag);
    EXPECT_EQ(r->mode, Mode::Low);
    EXPECT_EQ(r->named, Mode::High);
    // The three elements replace the default {1, 2} instead of being appended to it.
    EXPECT_EQ(r->list, (std::vector<int32_t>{3, 4, 5}));
    EXPECT_EQ(r->grid, (std::vector<std::vector<int32_t>>{{1, 2}, {3, 4}}));
    ASSERT_EQ(r->counts.size(), 2u);
    // The index is a position in insertion order, not a key, so [1] is the second pair.
    EXPECT_EQ(r->counts[1], (std::pair<std::string, int32_t>{"b", 2}));
    EXPECT_EQ(r->at.x, 3);
    EXPECT_EQ(r->at.y, 4);
    EXPECT_EQ(r->hidden, "H");
    // The field is found under its registered alias; the JSON key is "alias", not the member's
    // name.
    EXPECT_EQ(r->aliased, "A");
    // The text does offer "S" for this key, but the field is marked DontSerializeToJson and keeps
    // its default.
    EXPECT_EQ(r->skipped, "skip");
    ASSERT_TRUE(r->extra);
    EXPECT_EQ(r->extra->GetProperty("k")->Value(), "v");
}

TEST_F(JsonReaderTest, ConversionFailuresAreLoggedAndNullClears) {
    engine::LogCapture log;
    auto r = Json::DeserializeFromString<Record>(
        R"({"count":"abc","note":null,"mode":7,"named":"Bogus","text":null,"list":null})");
    ASSERT_TRUE(r);
    // A failed conversion writes zero over the default 5, unlike the enum read by name below,
    // which keeps its value.
    EXPECT_EQ(r->count, 0);
    EXPECT_TRUE(log.Contains(engine::LogType::Error,
                             "Can't parse and match type for field: count with value 'abc'"));
    EXPECT_FALSE(r->note);
    EXPECT_EQ(int(r->mode), 7);      // any integer, member or not
    EXPECT_EQ(r->named, Mode::Low);  // an unknown name leaves the field
    EXPECT_TRUE(log.Contains("Can't parse and match type for field: named with value 'Bogus'"));
    // Null empties a string or a list, since neither can hold null; only the optional note can
    // show that it was absent.
    EXPECT_EQ(r->text, "");
    EXPECT_TRUE(r->list.empty());
    // Exactly two entries, for count and named. The nulls and the undefined enum number 7 must add
    // none.
    EXPECT_EQ(log.Count(), 2u);

    log.Clear();
    // Null gives the same 0 as unreadable text but is not an error, so nothing is logged.
    auto quiet = Json::DeserializeFromString<Record>(R"({"count":null})");
    EXPECT_EQ(quiet->count, 0);
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(JsonReaderTest, LeafConversionTable) {
    // The result is written through an untyped pointer, so out must point at an object of exactly
    // the type that vt describes.
    auto parse = [](const rt::ValueType& vt, std::string_view text, void* out) {
        return JsonDeserializer::TryParseValueType(vt, text, out, JsonObjectType::String);
    };
    bool b = false;
    EXPECT_TRUE(parse(rt::ValueTypeOf<bool>(), " TRUE ", &b));
    EXPECT_TRUE(b);
    // The previous parse left b true, so finding false afterwards shows that a failed parse writes
    // the default value too.
    EXPECT_FALSE(parse(rt::ValueTypeOf<bool>(), "yes", &b));
    EXPECT_FALSE(b);
    int32_t i = 1;
    EXPECT_TRUE(parse(rt::ValueTypeOf<int32_t>(), " -12 ", &i));
    EXPECT_EQ(i, -12);
    // A fraction, one more than the largest int32_t (2147483647), no text, and an exponent. The
    // reset to 1 before each makes the 0 afterwards proof that the failing call wrote it.
    for (std::string_view bad : {"1.5", "2147483648", "", "1e3"}) {
        i = 1;
        EXPECT_FALSE(parse(rt::ValueTypeOf<int32_t>(), bad, &i)) << bad;
        EXPECT_EQ(i, 0);
    }
    uint32_t u = 1;
    EXPECT_FALSE(parse(rt::ValueTypeOf<uint32_t>(), "-1", &u));
    double d = 0;
    // Parentheses mean a negative number and the comma groups thousands, so the result is -1234.5.
    EXPECT_TRUE(parse(rt::ValueTypeOf<double>(), "(1,234.5)", &d));
    EXPECT_EQ(d, -1234.5);
    EXPECT_TRUE(parse(rt::ValueTypeOf<double>(), "NaN", &d));
    EXPECT_TRUE(std::isnan(d));
    // The range is the float's after rounding: the shortest text of the
    // largest float reads back as it.
    const std::pair<const char*, std::optional<float>> floats[] = {
        {"3.4028235e38", FLT_MAX},      {"-3.4028235e38", -FLT_MAX}, {"3.40282356e38", FLT_MAX},
        {"3.4028236e38", std::nullopt}, {"1e39", std::nullopt},      {"1.17549435e-38", FLT_MIN},
    };
    // The midpoint between FLT_MAX and the next step up is about 3.40282357e38. The text
    // 3.40282356e38 lies just below it and rounds down to FLT_MAX, while 3.4028236e38 lies above
    // it, so it is refused and leaves 0.
    for (const auto& [text, expected] : floats) {
        float f = 1;
        EXPECT_EQ(parse(rt::ValueTypeOf<float>(), text, &f), expected.has_value()) << text;
        EXPECT_EQ(f, expected.value_or(0.0f)) << text;
    }
    std::shared_ptr<Square> sq = std::make_shared<Square>();
    EXPECT_FALSE(parse(rt::ValueTypeOf<std::shared_ptr<Square>>(), "text", &sq));
    EXPECT_TRUE(sq);  // text cannot stand for an object: the field keeps it
    // A token kind the parser does not handle throws, whereas text it cannot convert only returns
    // false.
    EXPECT_THROW(
        JsonDeserializer::TryParseValueType(rt::ValueTypeOf<int32_t>(), "1", &i, JsonObjectType(6)),
        rt::ArgumentOutOfRangeException);
}

TEST_F(JsonReaderTest, TypeTagsPickOnlyRegisteredAssignableTypes) {
    auto r = Json::DeserializeFromString<Record>(
        R"({"shape":{"core_InstanceType":"Test.Json.Square, JsonTests","side":3}})");
    // The field is declared as IShape, which cannot be constructed, so a Square here can only come
    // from the tag.
    auto* sq = dynamic_cast<Square*>(r->shape.get());
    ASSERT_TRUE(sq);
    EXPECT_EQ(sq->side, 3);

    // A former name, stored with or without its module.
    for (const char* tag : {"Test.Json.OldCircle, JsonTests", "Test.Json.OldCircle",
                            "Test.Json.Circle, JsonTests, Version=1.0.0.0, Culture=neutral, "
                            "PublicKeyToken=null"}) {
        auto c = Json::DeserializeFromString<Record>(
            std::string(R"({"shape":{"core_InstanceType":")") + tag + R"(","radius":5}})");
        auto* circle = dynamic_cast<Circle*>(c->shape.get());
        ASSERT_TRUE(circle) << tag;
        // The default radius is 2, so 5 shows that the fields beside the tag are still read after
        // the type is chosen.
        EXPECT_EQ(circle->radius, 5);
    }

    engine::LogCapture log;
    // Three separate grounds for refusal: a registered type that is not an IShape, a name nobody
    // registered, and a known name paired with the wrong module.
    for (const char* tag : {"Test.Json.Unrelated, JsonTests", "Nobody.Knows, Anywhere",
                            "Test.Json.Square, OtherModule"}) {
        auto refused = Json::DeserializeFromString<Record>(
            std::string(R"({"shape":{"core_InstanceType":")") + tag + R"(","hits":1}})");
        EXPECT_EQ(refused->shape, nullptr) << tag;  // the interface itself cannot be made
        EXPECT_TRUE(log.Contains(engine::LogType::Error, std::string("The type tag '") + tag +
                                                             "' names no registered type "
                                                             "assignable to Test.Json.IShape"));
    }
    // At the top, a refused tag leaves the requested type.
    auto top = Json::DeserializeFromString<Square>(
        R"({"core_InstanceType":"Test.Json.Circle, JsonTests","side":4})");
    ASSERT_TRUE(top);
    // An exact typeid comparison, because the tag must not have changed the type at all.
    EXPECT_EQ(typeid(*top), typeid(Square));
    EXPECT_EQ(top->side, 4);
}

TEST_F(JsonReaderTest, RoundTripThroughTheWriter) {
    // The text holds a quote and a newline to exercise escaping, and the shape comes back as a
    // Circle only because the writer tags fields of an abstract declared type.
    Derived d;
    d.own = 9;
    d.text = "q\"uote\n";
    d.shape = std::make_shared<Circle>();
    d.counts = {{"k", 1}};
    d.at = {5, 6};
    auto back = Json::DeserializeFromString<Derived>(Json::SerializeToString(d));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->own, 9);
    EXPECT_EQ(back->text, d.text);
    EXPECT_TRUE(dynamic_cast<Circle*>(back->shape.get()));
    EXPECT_EQ(back->counts, d.counts);
    EXPECT_EQ(back->at.y, 6);
    // Comparing both texts also covers the written fields that are not checked one by one above.
    EXPECT_EQ(Json::SerializeToString(*back), Json::SerializeToString(d));
}

TEST_F(JsonReaderTest, ListsTakeLeavesBeforeObjects) {
    engine::LogCapture log;
    auto list = Json::DeserializeFromString<std::vector<std::string>>(R"([1,{"x":2},3])");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0], "1");
    // Leaves are taken before nested objects, so "3" moves up from index 2 to 1 and the object's
    // element comes last.
    EXPECT_EQ((*list)[1], "3");
    auto ints = Json::DeserializeFromString<std::vector<int32_t>>("[1,2,3]");
    EXPECT_EQ(*ints, (std::vector<int32_t>{1, 2, 3}));
    // With nothing but objects in the array, the elements keep their order.
    auto points = Json::DeserializeFromString<std::vector<Point>>(R"([{"x":1},{"y":2}])");
    ASSERT_EQ(points->size(), 2u);
    EXPECT_EQ((*points)[1].y, 2);
}

TEST_F(JsonReaderTest, UntypedReadGivesTextsMapsAndLists) {
    // Leaves become strings, null an empty any, objects an ordered map and arrays a vector. Within
    // a map the leaves come first, so the order here is a, n, b, l.
    auto any = Json::DeserializeUntyped(R"({"a":1,"b":{"c":true},"n":null,"l":[1,{"x":"y"},"z"]})");
    // The pointer form of any_cast gives null on a type mismatch, which the assertion can report;
    // the reference forms further down would throw.
    auto* map = std::any_cast<rt::OrderedMap<std::any>>(&any);
    ASSERT_TRUE(map);
    ASSERT_EQ(map->size(), 4u);
    EXPECT_EQ(std::any_cast<std::string>((*map)[0].second), "1");
    EXPECT_FALSE((*map)[1].second.has_value());  // leaves first: "n"
    auto& b = std::any_cast<const rt::OrderedMap<std::any>&>((*map)[2].second);
    EXPECT_EQ(std::any_cast<std::string>(b[0].second), "true");
    auto& l = std::any_cast<const std::vector<std::any>&>((*map)[3].second);
    ASSERT_EQ(l.size(), 3u);  // an array keeps its index order
    EXPECT_EQ(std::any_cast<std::string>(l[2]), "z");
    EXPECT_TRUE(std::any_cast<rt::OrderedMap<std::any>>(&l[1]));
}

TEST_F(JsonReaderTest, HooksAndSpecialTypes) {
    auto c = Json::DeserializeFromString<Custom>(R"({"payload":"q"})");
    // Custom registers no fields, so the value can only have come through its own Deserialize,
    // which adds the prefix.
    EXPECT_EQ(c->payload, "custom:q");
    auto done = Json::DeserializeFromString<Completed>(R"({"value":3})");
    EXPECT_EQ(done->value, 3);
    // The callback must run once per object, after which value already holds its JSON number.
    EXPECT_EQ(done->calls, 1);
    EXPECT_TRUE(done->senderWasNull);
    auto tree = Json::DeserializeFromString<Quorvane::PropertyTree>(R"({"a":"b"})");
    EXPECT_EQ(tree->GetProperty("a")->Value(), "b");
    EXPECT_THROW(JsonDeserializer::DeserializeFromContainer(), rt::NotSupportedException);
}

TEST_F(JsonReaderTest, BlankTextAndMissingArguments) {
    engine::LogCapture log;
    // Blank text, a null tree and a null type each give a null result and a log entry while
    // exceptions are off.
    EXPECT_EQ(Json::DeserializeFromString<Record>("  "), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "Can't deserialize as object"));
    EXPECT_EQ(Json::DeserializeFromPropertyTree<Record>(nullptr), nullptr);
    EXPECT_TRUE(log.Contains(
        "Exception has not been thrown! Property tree cannot be null (Parameter 'propertyTree')"));
    EXPECT_EQ(Json::DeserializeFromString(nullptr, "{}"), nullptr);
    EXPECT_TRUE(log.Contains("Type cannot be null when deserializing object"));
    // Malformed JSON throws even before the throwing mode is switched on below.
    EXPECT_THROW(Json::DeserializeFromString<Record>(R"({"a":)"), InvalidJsonFormatException);
    sdktest::ExceptionsMode throwing(true);
    // The same null tree that was only logged above now throws.
    EXPECT_THROW(Json::DeserializeFromPropertyTree<Record>(nullptr), rt::ArgumentException);
}

TEST_F(JsonReaderTest, DeepObjectGraphsAreCutOff) {
    // A chain deeper than the reader follows, built as a tree by hand.
    auto root = std::make_shared<Quorvane::PropertyTree>();
    auto cur = root;
    for (int i = 0; i < 300; ++i) {
        auto next = std::make_shared<Quorvane::PropertyTree>();
        // The new tree is attached while still empty and filled on the next pass, so the chain
        // relies on the parent sharing this pointer.
        cur->AddPropertyTree("next", next);
        cur = next;
    }
    engine::LogCapture log;
    auto node = Json::DeserializeFromPropertyTree<Node>(root);
    ASSERT_TRUE(node);
    int depth = 0;
    // Reading the whole chain would give 301 nodes, the root and its 300 descendants; fewer than
    // 300 shows that the reader stopped early and still returned what it had built.
    for (auto n = node; n; n = n->next) ++depth;
    EXPECT_LT(depth, 300);
    EXPECT_TRUE(log.Contains("nests too deeply"));
    // Unlink iteratively so the destructor chain stays short.
    while (node) node = std::exchange(node->next, nullptr);
}

}  // namespace
