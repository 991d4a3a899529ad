/*
 * Turns a reflected object graph into compact JSON text by following run-time type descriptions
 * instead of code written per type. A Writer appends to a single output string: Object chooses how
 * an object is written, Class walks its fields, and Value switches on the kind of each value,
 * going back to Object, Class or itself for nested ones. Data that lives outside the object takes
 * a second route, where Generic asks the data provider for a property tree by path and GenericFrom
 * writes that tree under the guidance of the declared type. A value that cannot be written is
 * replaced by null, so the commas and brackets around it still match.
 */
#include "sdk/core/Serialization/Json/JsonSerializer.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "runtime/format/CompositeFormat.h"
#include "runtime/format/NumberFormat.h"
#include "sdk/core/Log.h"
#include "sdk/core/Serialization/Json/JsonParser.h"
#include "sdk/core/Serialization/Json/JsonProperty.h"
#include "sdk/core/Serialization/Json/JsonUtility.h"
#include "sdk/core/Utility/ReflectionUtility.h"

namespace Quorvane::Serialization::Json {

using rt::ValueKind;
using Utility::ReflectionUtility;

bool JsonSerializer::ShouldEncodeInstanceType(const rt::FieldInfo* field,
                                              const rt::TypeInfo& type) {
    // The flag on the type counts even without a field, which is how list and map elements,
    // written with no field, can still carry their type.
    if (rt::Has(type.flags, rt::TypeFlags::EncodeInstanceType)) return true;
    if (!field) return false;
    if (rt::Has(field->marks, rt::FieldMarks::EncodeInstanceType | rt::FieldMarks::GenericObject))
        return true;
    const rt::ValueType* declared = field->value;
    if (declared->kind == ValueKind::List && declared->element) declared = declared->element;
    // A reader cannot create an abstract declared type, so the text has to name the concrete one.
    // For a list the test above has already moved on to the element type.
    if (declared->kind == ValueKind::Pointer)
        if (const rt::TypeInfo* t = declared->Target(); t && t->IsAbstract()) return true;
    return false;
}

namespace {

// Either argument may be null. Plain values pass only the field, while enums and generic data also
// let the target type ask for text.
bool AsString(const rt::FieldInfo* field, const rt::TypeInfo* type) {
    return (field && rt::Has(field->marks, rt::FieldMarks::AsString)) ||
           (type && rt::Has(type->flags, rt::TypeFlags::AsString));
}

// Used for log messages only. It falls back from the registered name to the custom name and then
// to the C++ type name, whose spelling depends on the compiler.
std::string DescribeType(const rt::ValueType& vt) {
    if (const rt::TypeInfo* t = vt.Target()) return t->fullName;
    if (vt.kind == ValueKind::Custom) return vt.customName;
    return vt.cpp.name();
}

// Holds the state of one serialization. Its methods append and never take text back, so a method
// that has written a key or an opening bracket must go on to write a value or the closing bracket.
class Writer {
public:
    Writer(std::string& out, const JsonSerializationArgs& args)
        : out_(out),
          ignored_(args.dontSerializeFieldAttributesTypes),
          provider_(args.dataProvider),
          path_(args.currentPath) {}

    void Object(const rt::Reflected& obj, const rt::FieldInfo* field, std::string_view key,
                int depth);
    void Value(const void* addr, const rt::ValueType& vt, const rt::FieldInfo* field,
               std::string_view key, int depth);

private:
    // Extends the path while a value below it is written; only a generic
    // data provider reads it.
    struct PathScope {
        Writer& w;
        size_t length;
        // The old length is recorded before anything is appended, so the destructor can cut the
        // path back on every way out. With path "a", segment "b" gives "a/b" inside the scope and
        // "a" after it. Scopes must nest strictly, as local variables do.
        PathScope(Writer& writer, std::string_view segment)
            : w(writer), length(writer.path_.size()) {
            if (!w.provider_) return;
            if (!w.path_.empty()) w.path_ += '/';
            w.path_ += segment;
        }
        PathScope(Writer& writer, size_t index) : w(writer), length(writer.path_.size()) {
            if (!w.provider_) return;
            if (!w.path_.empty()) w.path_ += '/';
            w.path_ += std::to_string(index);
        }
        // Without a provider the path never grew, and this resize changes nothing.
        ~PathScope() { w.path_.resize(length); }
    };

    // On true the null is already written, so the caller must return at once, before opening a
    // bracket. The root has depth 0 and a value at exactly MaxDepth is still written. Each field
    // or element adds one, so a cycle of pointers ends here too.
    bool TooDeep(int depth) {
        if (depth <= JsonSerializer::MaxDepth) return false;
        Log::Error("The object graph nests too deeply to be written; null is written instead.");
        out_ += "null";
        return true;
    }
    void Key(std::string_view key) {
        // An empty key writes neither name nor colon.
        if (key.empty()) return;
        // A key holding a quotation mark is written as it stands, already quoted.
        if (key.find('"') != std::string_view::npos) {
            out_ += key;
        } else {
            out_ += '"';
            out_ += key;
            out_ += '"';
        }
        out_ += ':';
    }
    void Quoted(std::string_view text) {
        out_ += '"';
        JsonUtility::AppendEscaped(out_, text);
        out_ += '"';
    }
    template <class I>
    void Integer(I v, bool quoted) {
        // The longest 64-bit values, such as -9223372036854775808, take 20 characters, so the
        // buffer always suffices and the result needs no error check.
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        if (quoted) out_ += '"';
        out_.append(buf, r.ptr);
        if (quoted) out_ += '"';
    }
    void Floating(double v, bool single, bool quoted) {
        // Floats arrive widened to double. Narrowing again selects the float formatting; otherwise
        // 0.1f would be formatted from its widened value, about 0.100000001490116.
        std::string text = single ? rt::InvariantToString(float(v)) : rt::InvariantToString(v);
        // NaN and the infinities are no JSON numbers; as text they still read back.
        if (quoted || !std::isfinite(v)) {
            Quoted(text);
        } else {
            out_ += text;
        }
    }
    // Writes the name when the field or the enum type asks for text, and otherwise the bare
    // number.
    void Enum(int64_t v, const rt::ValueType& vt, const rt::FieldInfo* field) {
        const rt::TypeInfo* type = vt.Target();
        if (AsString(field, type))
            Quoted(rt::EnumToString(type, v));
        else
            Integer(v, false);
    }
    void Class(void* self, rt::Reflected* obj, const rt::TypeInfo& type, const rt::FieldInfo* field,
               int depth);
    void Unwritable(std::string_view what, const rt::ValueType& vt, std::string_view key) {
        Log::ErrorFormat("Unable to parse object {0} of type {1} with key {2}", what,
                         DescribeType(vt), key);
        out_ += "null";
    }

    void Generic(const rt::ValueType& vt, const rt::FieldInfo* field, std::string_view key,
                 int depth);
    void GenericFrom(const PropertyTree* tree, const rt::ValueType& vt, const rt::FieldInfo* field,
                     bool fromProvider, std::string_view key, int depth);

    // The caller owns both the output string and the provider, and both must outlive the Writer.
    // The path is a copy, so extending it leaves the caller's arguments alone.
    std::string& out_;
    rt::FieldMarks ignored_;
    const IGenericDataProvider* provider_;
    std::string path_;
};

// The order of the tests matters: a property tree is already a document and is written as such,
// then an object's own serialization is used, and only what is left goes through the type
// registry.
void Writer::Object(const rt::Reflected& obj, const rt::FieldInfo* field, std::string_view key,
                    int depth) {
    if (TooDeep(depth)) return;
    if (auto* tree = dynamic_cast<const PropertyTree*>(&obj)) {
        JsonParser::AppendJsonFromPropertyTree(out_, *tree);
        return;
    }
    if (auto* custom = dynamic_cast<const ICustomJsonSerialization*>(&obj)) {
        auto tree = custom->Serialize();
        if (tree)
            JsonParser::AppendJsonFromPropertyTree(out_, *tree);
        else
            out_ += "null";
        return;
    }
    const rt::TypeInfo* type = rt::TypeRegistry::Instance().TypeOf(obj);
    if (!type) {
        Log::ErrorFormat("Unable to parse object {0} of type {1} with key {2}", &obj,
                         typeid(obj).name(), key);
        out_ += "null";
        return;
    }
    // The cast is there because field owners are found through a non-const pointer; the object is
    // only being read.
    Class(nullptr, const_cast<rt::Reflected*>(&obj), *type, field, depth);
}

// Takes the instance in one of two forms: obj for a reflected object, or self for the raw address
// of a struct, with the other one null. Fields of the most derived type come first, then those of
// each base in turn.
void Writer::Class(void* self, rt::Reflected* obj, const rt::TypeInfo& type,
                   const rt::FieldInfo* field, int depth) {
    out_ += '{';
    // Shared by the type tag and all levels of the base chain, so a comma goes before every member
    // but the first, wherever that one comes from.
    bool first = true;
    if (JsonSerializer::ShouldEncodeInstanceType(field, type)) {
        out_ += "\"core_InstanceType\":";
        Quoted(ReflectionUtility::AssemblyQualifiedName(type));
        first = false;
    }
    for (const rt::TypeInfo* t = &type; t; t = t->base) {
        for (const rt::FieldInfo& f : t->fields) {
            if (!JsonUtility::IsSerializable(f, ignored_)) continue;
            if (!first) out_ += ',';
            first = false;
            const std::string& key = f.SerializedName();
            Key(key);
            // A reflected object may hold the part that declares the field at another address, so
            // the declaring type's cast finds it. A type without a cast uses the object pointer as
            // it is.
            void* owner = obj ? (f.owner->cast ? f.owner->cast(obj) : obj) : self;
            // The path uses the field's own name, while the text uses its serialized name.
            // GenericFrom looks fields up by the same own name.
            PathScope scope(*this, f.name);
            // The key is already written, so a value has to follow even when no owner was found.
            if (!owner) {
                out_ += "null";
                continue;
            }
            Value(f.address(owner), *f.value, &f, key, depth + 1);
        }
    }
    out_ += '}';
}

void Writer::Value(const void* addr, const rt::ValueType& vt, const rt::FieldInfo* field,
                   std::string_view key, int depth) {
    // This comes before the switch because a generic field takes its content from the provider;
    // what is stored at addr is not read.
    if (field && rt::Has(field->marks, rt::FieldMarks::GenericObject)) {
        Generic(vt, field, key, depth);
        return;
    }
    // Only the field's mark counts here, and elements have no field. A marked int field holding 5
    // gives "5" in quotation marks, while the ints of a marked list stay bare.
    bool quoted = AsString(field, nullptr);
    switch (vt.kind) {
        case ValueKind::Bool:
            if (quoted) out_ += '"';
            out_ += *static_cast<const bool*>(addr) ? "true" : "false";
            if (quoted) out_ += '"';
            return;
        case ValueKind::Int32:
            Integer(*static_cast<const int32_t*>(addr), quoted);
            return;
        case ValueKind::Int64:
            Integer(*static_cast<const int64_t*>(addr), quoted);
            return;
        case ValueKind::UInt32:
            Integer(*static_cast<const uint32_t*>(addr), quoted);
            return;
        case ValueKind::UInt64:
            Integer(*static_cast<const uint64_t*>(addr), quoted);
            return;
        case ValueKind::Float:
            Floating(*static_cast<const float*>(addr), true, quoted);
            return;
        case ValueKind::Double:
            Floating(*static_cast<const double*>(addr), false, quoted);
            return;
        case ValueKind::String:
            Quoted(*static_cast<const std::string*>(addr));
            return;
        case ValueKind::OptString: {
            const auto& s = *static_cast<const std::optional<std::string>*>(addr);
            if (s)
                Quoted(*s);
            else
                out_ += "null";
            return;
        }
        case ValueKind::Enum:
            Enum(vt.getEnum(addr), vt, field);
            return;
        case ValueKind::Pointer: {
            // The local shared pointer keeps the object alive while it is written.
            std::shared_ptr<rt::Reflected> obj = vt.getPointer(addr);
            if (obj)
                Object(*obj, field, key, depth);
            else if (provider_)
                Generic(vt, field, key, depth);
            else
                out_ += "null";
            return;
        }
        case ValueKind::Struct: {
            const rt::TypeInfo* type = vt.Target();
            if (!type) {
                Unwritable("struct", vt, key);
                return;
            }
            if (TooDeep(depth)) return;
            Class(const_cast<void*>(addr), nullptr, *type, field, depth);
            return;
        }
        case ValueKind::List: {
            if (TooDeep(depth)) return;
            out_ += '[';
            // This vector packs its elements into bits, so there is no address of a bool to hand
            // to Value, and the bits are read directly.
            if (vt.cpp == typeid(std::vector<bool>)) {
                const auto& bits = *static_cast<const std::vector<bool>*>(addr);
                for (size_t i = 0; i < bits.size(); ++i) {
                    if (i) out_ += ',';
                    out_ += bits[i] ? "true" : "false";
                }
            } else {
                size_t n = vt.size(addr);
                for (size_t i = 0; i < n; ++i) {
                    if (i) out_ += ',';
                    PathScope scope(*this, i);
                    Value(vt.at(const_cast<void*>(addr), i), *vt.element, nullptr, {}, depth + 1);
                }
            }
            out_ += ']';
            return;
        }
        case ValueKind::Map: {
            if (TooDeep(depth)) return;
            out_ += '{';
            size_t n = vt.size(addr);
            for (size_t i = 0; i < n; ++i) {
                if (i) out_ += ',';
                const std::string& k = vt.keyAt(addr, i);
                // Map keys are data and are escaped like any string, unlike field names, which go
                // through Key.
                Quoted(k);
                out_ += ':';
                PathScope scope(*this, k);
                Value(vt.at(const_cast<void*>(addr), i), *vt.element, nullptr, k, depth + 1);
            }
            out_ += '}';
            return;
        }
        case ValueKind::Custom:
            Unwritable(vt.customName, vt, key);
            return;
    }
}

// Entry into generic data: fetches the tree for the current path and marks it as coming straight
// from the provider, which makes GenericFrom stricter about type tags. The local tree owns the
// nodes that GenericFrom reaches by raw pointer.
void Writer::Generic(const rt::ValueType& vt, const rt::FieldInfo* field, std::string_view key,
                     int depth) {
    if (!provider_) {
        Log::ErrorFormat("Could not serialize generic data of the {0}", DescribeType(vt));
        out_ += "null";
        return;
    }
    auto tree = provider_->GetGenericData(path_);
    GenericFrom(tree.get(), vt, field, true, key, depth);
}

// Writes a tree as the declared type would have been written. A null tree is allowed and gives
// zero, false or null according to the kind. The path is not extended here, since nested content
// comes from subtrees and not from further provider calls.
void Writer::GenericFrom(const PropertyTree* tree, const rt::ValueType& vt,
                         const rt::FieldInfo* field, bool fromProvider, std::string_view key,
                         int depth) {
    if (TooDeep(depth)) return;
    std::string text;
    if (tree)
        if (auto p = tree->GetProperty(JsonSerializer::EncodedValueKey)) text = p->Value();
    bool quoted = AsString(field, vt.Target());
    auto number = [&](std::string_view zero) {
        // Missing or malformed text becomes zero, so "abc" gives 0, while valid text is copied
        // digit for digit without a trip through a number.
        std::string_view t = text.empty() || !JsonUtility::IsValidJsonNumber(text) ? zero : text;
        if (quoted) out_ += '"';
        out_ += t;
        if (quoted) out_ += '"';
    };
    switch (vt.kind) {
        case ValueKind::Bool: {
            // Anything other than true, including missing text, counts as false.
            bool v = JsonUtility::EqualsIgnoreCase(text, "true");
            if (quoted) out_ += '"';
            out_ += v ? "true" : "false";
            if (quoted) out_ += '"';
            return;
        }
        case ValueKind::Int32:
        case ValueKind::Int64:
        case ValueKind::UInt32:
        case ValueKind::UInt64:
        case ValueKind::Float:
        case ValueKind::Double:
            number("0");
            return;
        case ValueKind::String:
        case ValueKind::OptString:
            // A tree without a value and one with an empty value look the same here, so both give
            // null, whereas Value writes an empty stored string as a pair of quotation marks.
            if (text.empty())
                out_ += "null";
            else
                Quoted(text);
            return;
        case ValueKind::Enum: {
            const rt::TypeInfo* type = vt.Target();
            int64_t v = 0;
            // The text is tried as a name first and then as a decimal number. If neither fits,
            // from_chars leaves v untouched and the result is 0.
            if (auto named = type ? type->EnumValue(text) : std::nullopt)
                v = *named;
            else
                std::from_chars(text.data(), text.data() + text.size(), v);
            if (AsString(field, type))
                Quoted(rt::EnumToString(type, v));
            else
                Integer(v, false);
            return;
        }
        case ValueKind::Map: {
            if (!tree) {
                out_ += "null";
                return;
            }
            out_ += '{';
            bool first = true;
            // Entries are the subtrees; a plain property directly on the map's tree is not
            // written.
            for (const auto& [k, sub] : tree->PropertyTrees()) {
                if (!first) out_ += ',';
                first = false;
                Quoted(k);
                out_ += ':';
                GenericFrom(sub.get(), *vt.element, nullptr, false, k, depth + 1);
            }
            out_ += '}';
            return;
        }
        case ValueKind::List: {
            if (!tree) {
                out_ += "null";
                return;
            }
            out_ += '[';
            // Elements are subtrees keyed by index, so three of them must be named "0", "1" and
            // "2". An index that is not found is written from a null tree, for example as 0 in a
            // list of numbers.
            size_t n = tree->PropertyTrees().size();
            for (size_t i = 0; i < n; ++i) {
                if (i) out_ += ',';
                const auto* sub = tree->PropertyTrees().Find(std::to_string(i));
                GenericFrom(sub ? sub->get() : nullptr, *vt.element, nullptr, false, {}, depth + 1);
            }
            out_ += ']';
            return;
        }
        case ValueKind::Pointer:
        case ValueKind::Struct: {
            const rt::TypeInfo* declared = vt.Target();
            if (!tree || !declared) {
                out_ += "null";
                return;
            }
            std::string tag;
            if (auto p = tree->GetProperty(JsonSerializer::EncodedTypeKey)) tag = p->Value();
            // Data straight from the provider must name its type. Nested data may leave the tag
            // out and is then written as the declared type.
            if (tag.empty() && fromProvider) {
                out_ += "null";
                return;
            }
            const rt::TypeInfo* type = declared;
            if (!tag.empty()) {
                const rt::TypeInfo* tagged = ReflectionUtility::GetTypeIncludingFormerNames(tag);
                // A tag naming an unrelated type would select the wrong fields and yield text that
                // does not fit the declared type, so it is refused.
                if (!tagged || !tagged->IsAssignableTo(*declared)) {
                    Log::ErrorFormat(
                        "The type tag '{0}' names no registered type assignable to {1}; null is "
                        "written instead.",
                        tag, declared->fullName);
                    out_ += "null";
                    return;
                }
                type = tagged;
            }
            out_ += '{';
            bool first = true;
            // The top of provider data always gets the tag, while nested objects follow the same
            // rule as ordinary ones.
            if (fromProvider || JsonSerializer::ShouldEncodeInstanceType(field, *type)) {
                out_ += "\"core_InstanceType\":";
                Quoted(ReflectionUtility::AssemblyQualifiedName(*type));
                first = false;
            }
            for (const rt::TypeInfo* t = type; t; t = t->base) {
                for (const rt::FieldInfo& f : t->fields) {
                    if (!JsonUtility::IsSerializable(f, ignored_)) continue;
                    const auto* sub = tree->PropertyTrees().Find(f.name);
                    // A field the tree does not mention is left out, key included. Even a simple
                    // field needs its own subtree, since its text is read from the value property
                    // inside it.
                    if (!sub) continue;
                    if (!first) out_ += ',';
                    first = false;
                    Key(f.SerializedName());
                    GenericFrom(sub->get(), *f.value, &f, false, f.SerializedName(), depth + 1);
                }
            }
            out_ += '}';
            return;
        }
        case ValueKind::Custom:
            Log::ErrorFormat("Unable to serialize generic object object {0} of type {1}", key,
                             DescribeType(vt));
            out_ += "null";
            return;
    }
}

}  // namespace

std::string JsonSerializer::Serialize(const rt::Reflected& object) {
    return Serialize(object, JsonSerializationArgs{});
}

// Starts a new document: any path or provider in the arguments is replaced, and the root object
// itself becomes the provider if it implements that interface. The arguments are taken by value so
// the caller's copy stays unchanged.
std::string JsonSerializer::Serialize(const rt::Reflected& object, JsonSerializationArgs args) {
    std::string out;
    args.currentPath.clear();
    args.dataProvider = dynamic_cast<const IGenericDataProvider*>(&object);
    Writer(out, args).Object(object, nullptr, {}, 0);
    return out;
}

// Continues a document already under way: text is added after what out holds, and the given path
// and provider are kept, so generic data below this object is looked up relative to the caller's
// position.
void JsonSerializer::AppendObject(std::string& out, const rt::Reflected& object,
                                  const JsonSerializationArgs& args) {
    Writer(out, args).Object(object, nullptr, {}, 0);
}

// Writes a single value without a surrounding object. The address must point to a live value of
// exactly the described type, because Value casts it without checking. With no field there are no
// marks to apply.
std::string JsonSerializer::SerializeValue(const void* value, const rt::ValueType& type,
                                           const JsonSerializationArgs& args) {
    std::string out;
    Writer(out, args).Value(value, type, nullptr, {}, 0);
    return out;
}

}  // namespace Quorvane::Serialization::Json
