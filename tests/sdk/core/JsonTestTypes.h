/*
 * Supplies small classes that each isolate one JSON behaviour, together with the registration that
 * makes them visible to the serializer. Member initialisers give the values expected when a key is
 * missing, while RegisterTypes decides the key names, their order and which fields take part. It
 * must run before any of these types is read or written. Expected texts in the tests repeat both
 * the defaults and the field order, so a change to either has to be made in both places.
 */
#pragma once
// Registered types the JSON tests write and read.

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/core/TypeRegistry.h"
#include "sdk/core/PropertyTree.h"
#include "sdk/core/RegisterCoreTypes.h"
#include "sdk/core/Serialization/Json/JsonInterfaces.h"

namespace jsontest {

enum class Mode { Off = 0, Low = 1, High = 2 };

// A pure virtual method keeps this from being constructed, so a field declared with it needs a
// type tag to be read back.
class IShape : public rt::Reflected {
public:
    virtual double Area() const = 0;
};
class Square : public IShape {
public:
    double side = 1;
    double Area() const override { return side * side; }
};
class Circle : public IShape {
public:
    double radius = 2;
    double Area() const override { return 3 * radius * radius; }
};
// Registered like the shapes but not one of them, so its name is known and must still be refused
// for an IShape field.
class Unrelated : public rt::Reflected {
public:
    int32_t hits = 0;
};

// A plain value without the Reflected base. It is held by value, so it is written as a nested
// object and has no null state.
struct Point {
    int32_t x = 0;
    int32_t y = 0;
};

class Simple : public rt::Reflected {
public:
    std::string a = "x";
    int32_t secret = 7;  // registered without any marker: never in JSON
};

class Record : public rt::Reflected {
public:
    std::string text = "x";
    // Keeps null apart from empty text: null clears this, whereas it turns the plain string above
    // into "".
    std::optional<std::string> note;
    int32_t count = 5;
    // Below the int32_t minimum of -2147483648, so any narrowing on the way would show.
    int64_t big = -9000000000;
    // Above the int32_t maximum of 2147483647, so treating it as signed 32-bit would show.
    uint32_t small = 4000000000u;
    // Must be formatted as a float: widened to double first, 0.1f would print as
    // 0.100000001490116.
    float single = 0.1f;
    double precise = 0.1;
    bool flag = true;
    // The same enum appears twice because mode is written as its number and named, marked
    // AsString, as its member name.
    Mode mode = Mode::High;
    Mode named = Mode::Low;
    // Not empty by default, so a test can tell a list left alone from one that was replaced or
    // cleared.
    std::vector<int32_t> list{1, 2};
    std::vector<std::vector<int32_t>> grid;
    rt::OrderedMap<int32_t> counts;
    // As a field this carries a type tag when written; the elements of shapes below do not.
    std::shared_ptr<IShape> shape;
    std::vector<std::shared_ptr<IShape>> shapes;
    Point at;
    std::string hidden = "h";      // non-public, marked to take part
    std::string aliased = "al";    // written as "alias"
    std::string skipped = "skip";  // marked never to take part
    std::shared_ptr<Quorvane::PropertyTree> extra;
};

class Derived : public Record {
public:
    // Written before everything inherited from Record, although the base comes first in memory.
    int32_t own = 1;
};

// Fills itself and writes itself as a tree.
class Custom : public rt::Reflected,
               public Quorvane::Serialization::Json::ICustomJsonSerialization {
public:
    std::string payload = "p";
    std::shared_ptr<Quorvane::PropertyTree> Serialize() const override {
        auto t = std::make_shared<Quorvane::PropertyTree>();
        t->AddProperty("payload", payload);
        return t;
    }
    void Deserialize(const std::shared_ptr<Quorvane::PropertyTree>& tree) override {
        // The prefix shows that this hook ran; a tree without the key leaves payload unchanged.
        if (auto p = tree->GetProperty("payload")) payload = "custom:" + p->Value();
    }
};

class Completed : public rt::Reflected,
                  public Quorvane::Serialization::Json::IDeserializationCallback {
public:
    int32_t value = 0;
    // This counter and the flag below are not registered as fields, so only the callback can
    // change them.
    int calls = 0;
    bool senderWasNull = false;
    void OnDeserialization(const rt::Reflected* sender) override {
        ++calls;
        senderWasNull = sender == nullptr;
    }
};

class Node : public rt::Reflected {
public:
    // May point back at its own node to form a cycle; whoever builds one must break it, or the
    // shared counts never reach zero.
    std::shared_ptr<Node> next;
};

// A root whose absent values and generic fields come from its generic data.
class Provided : public rt::Reflected, public Quorvane::IGenericDataProvider {
public:
    int32_t plain = 1;
    int32_t generic = 0;
    std::shared_ptr<IShape> absent;
    // Never null by default, and not registered as a field, so it feeds the output without
    // appearing in it under its own key.
    std::shared_ptr<Quorvane::PropertyTree> data = std::make_shared<Quorvane::PropertyTree>();

    std::shared_ptr<Quorvane::PropertyTree> GenericData() const override { return data; }
    // Tests assign data directly, so there is no pending state to bring up to date here or in the
    // next method.
    void MarkDirty() override {}
    void UpdateIfDirty() override {}
    std::shared_ptr<Quorvane::PropertyTree> GetGenericData(std::string_view path) const override {
        return data->GetPropertyTree(path);
    }
    std::shared_ptr<Quorvane::PropertyTree> GetOrCreateGenericData(std::string_view) override {
        return data;
    }
};

// Described to the registry as a custom value but given no conversion to text, which drives the
// writer's failure path.
struct Opaque {
    int32_t v = 1;
};

class WithOpaque : public rt::Reflected {
public:
    Opaque opaque;  // a custom value type nothing can write
    // Sits behind the unwritable field to show that writing carries on after it.
    int32_t after = 3;
};

}  // namespace jsontest

// A template of rt cannot be specialised inside jsontest, so the namespace is closed above and
// reopened below. Both specialisations must come before RegisterTypes, whose Field call for Opaque
// uses them.
template <>
struct rt::IsCustomValue<jsontest::Opaque> : std::true_type {};
template <>
struct rt::ValueTraits<jsontest::Opaque> {
    static rt::ValueType Describe() { return rt::CustomValueType<jsontest::Opaque>("opaque"); }
};

namespace jsontest {

inline void RegisterTypes() {
    // An inline function has one copy of its static in the whole program, so every test file that
    // includes this header shares the flag.
    static bool done = false;
    if (done) return;
    done = true;
    Quorvane::RegisterCoreTypes();
    using rt::FieldMarks;
    auto& r = rt::TypeRegistry::Instance();
    const char* m = "JsonTests";
    // The names are spelled out by hand because C++ cannot list them; a new member of Mode needs
    // an entry here to be read or written by name.
    r.Register<Mode>("Test.Json.Mode", m).Values({{"Off", 0}, {"Low", 1}, {"High", 2}});
    r.Register<IShape>("Test.Json.IShape", m).AsInterface();
    r.Register<Square>("Test.Json.Square", m).Interface<IShape>().Field("side", &Square::side);
    // The former name lets tags stored as Test.Json.OldCircle still find this class, with or
    // without the module.
    r.Register<Circle>("Test.Json.Circle", m)
        .Interface<IShape>()
        .Former("Test.Json.OldCircle")
        .Field("radius", &Circle::radius);
    r.Register<Unrelated>("Test.Json.Unrelated", m).Field("hits", &Unrelated::hits);
    r.Register<Point>("Test.Json.Point", m).Field("x", &Point::x).Field("y", &Point::y);
    // The mark None keeps secret known to the registry but out of the JSON, since it is neither
    // public nor marked to take part.
    r.Register<Simple>("Test.Json.Simple", m)
        .Field("a", &Simple::a)
        .Field("secret", &Simple::secret, FieldMarks::None);
    // The order of these calls is the order of the keys in the output, which the writer's expected
    // text spells out in full. Fields given no marks take part by default.
    r.Register<Record>("Test.Json.Record", m)
        .Field("text", &Record::text)
        .Field("note", &Record::note)
        .Field("count", &Record::count)
        .Field("big", &Record::big)
        .Field("small", &Record::small)
        .Field("single", &Record::single)
        .Field("precise", &Record::precise)
        .Field("flag", &Record::flag)
        .Field("mode", &Record::mode)
        .Field("named", &Record::named, FieldMarks::Public | FieldMarks::AsString)
        .Field("list", &Record::list)
        .Field("grid", &Record::grid)
        .Field("counts", &Record::counts)
        .Field("shape", &Record::shape)
        .Field("shapes", &Record::shapes)
        .Field("at", &Record::at)
        .Field("hidden", &Record::hidden, FieldMarks::SerializeToJson)
        .Field("aliased", &Record::aliased, FieldMarks::Public, "alias")
        .Field("skipped", &Record::skipped, FieldMarks::Public | FieldMarks::DontSerializeToJson)
        .Field("extra", &Record::extra);
    // Without the Base link only own would be known, and the fields of Record would be missing
    // from the JSON.
    r.Register<Derived>("Test.Json.Derived", m).Base<Record>().Field("own", &Derived::own);
    // No fields, because the class reads and writes itself through its own tree.
    r.Register<Custom>("Test.Json.Custom", m);
    r.Register<Completed>("Test.Json.Completed", m).Field("value", &Completed::value);
    r.Register<Node>("Test.Json.Node", m).Field("next", &Node::next);
    // GenericObject makes the field's value come from the root provider's data; absent has no such
    // mark and turns to that data only while it is null.
    r.Register<Provided>("Test.Json.Provided", m)
        .Field("plain", &Provided::plain)
        .Field("generic", &Provided::generic, FieldMarks::Public | FieldMarks::GenericObject)
        .Field("absent", &Provided::absent);
    r.Register<WithOpaque>("Test.Json.WithOpaque", m)
        .Field("opaque", &WithOpaque::opaque)
        .Field("after", &WithOpaque::after);
}

}  // namespace jsontest
