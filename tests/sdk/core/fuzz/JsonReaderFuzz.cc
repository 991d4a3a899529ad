// Outside text must never crash the reader: each input is parsed; a parse
// error is a fine outcome, anything else that escapes is a finding. What
// parses must write back to text that parses to the same text again, and
// must read into typed objects without harm.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Debug.h"
#include "runtime/core/Exceptions.h"
#include "runtime/core/TypeRegistry.h"
#include "sdk/core/RegisterCoreTypes.h"
#include "sdk/core/Serialization/Json/Json.h"

namespace Fuzz::Json {

enum class Mode { Low = 0, High = 1 };
struct Point {
    int32_t x = 0, y = 0;
};
class Shape : public rt::Reflected {};
class Leaf : public Shape {
public:
    int64_t value = 0;
};
class Branch : public Shape {
public:
    std::vector<std::shared_ptr<Shape>> children;
};
class Record : public rt::Reflected {
public:
    std::string text;
    std::optional<std::string> note;
    int32_t count = 0;
    uint64_t big = 0;
    double ratio = 0;
    float single = 0;
    bool flag = false;
    Mode mode = Mode::Low;
    std::vector<int32_t> list;
    std::vector<bool> bits;
    std::vector<Point> points;
    rt::OrderedMap<std::string> map;
    std::shared_ptr<Shape> shape;
    std::shared_ptr<Record> next;
};

void Register() {
    using rt::FieldMarks;
    auto& r = rt::TypeRegistry::Instance();
    r.Register<Mode>("Fuzz.Json.Mode", "Fuzz").Values({{"Low", 0}, {"High", 1}});
    r.Register<Point>("Fuzz.Json.Point", "Fuzz").Field("x", &Point::x).Field("y", &Point::y);
    r.Register<Shape>("Fuzz.Json.Shape", "Fuzz").Abstract();
    r.Register<Leaf>("Fuzz.Json.Leaf", "Fuzz").Base<Shape>().Field("value", &Leaf::value);
    r.Register<Branch>("Fuzz.Json.Branch", "Fuzz")
        .Base<Shape>()
        .Field("children", &Branch::children);
    r.Register<Record>("Fuzz.Json.Record", "Fuzz")
        .Field("text", &Record::text)
        .Field("note", &Record::note)
        .Field("count", &Record::count)
        .Field("big", &Record::big)
        .Field("ratio", &Record::ratio)
        .Field("single", &Record::single, FieldMarks::Public | FieldMarks::AsString)
        .Field("flag", &Record::flag)
        .Field("mode", &Record::mode)
        .Field("list", &Record::list)
        .Field("bits", &Record::bits)
        .Field("points", &Record::points)
        .Field("map", &Record::map)
        .Field("shape", &Record::shape)
        .Field("next", &Record::next);
}

}  // namespace Fuzz::Json

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Quorvane::Serialization::Json;
    static const bool ready = [] {
        engine::Debug::SetEnabled(false);  // the reader logs what it refuses
        Quorvane::RegisterCoreTypes();
        Fuzz::Json::Register();
        return true;
    }();
    (void)ready;

    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::shared_ptr<Quorvane::PropertyTree> tree;
    try {
        tree = JsonParser::ParseJsonToPropertyTree(text);
    } catch (const rt::InvalidJsonFormatException&) {
        return 0;
    }

    // Written text is valid JSON and writing is stable from there on.
    std::string once = JsonParser::GetJsonFromPropertyTree(*tree);
    auto again = JsonParser::ParseJsonToPropertyTree(once);
    if (JsonParser::GetJsonFromPropertyTree(*again) != once) __builtin_trap();

    DeserializationArgs args;
    auto record = JsonDeserializer::DeserializeFromPropertyTree(
        rt::TypeRegistry::Instance().Of<Fuzz::Json::Record>(), tree, args);
    if (record) {
        std::string written = JsonSerializer::Serialize(*record);
        JsonParser::ParseJsonToPropertyTree(written);  // throws (a finding) if invalid
        // Unlink the chain iteratively; a long one would recurse in its destructor.
        auto* r = static_cast<Fuzz::Json::Record*>(record.get());
        for (auto next = std::move(r->next); next;) next = std::move(next->next);
    }
    JsonDeserializer::DeserializeUntyped(*tree);
    return 0;
}
