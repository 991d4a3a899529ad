/*
 * Fills typed objects, plain values or untyped std::any data from a property tree. The public
 * entry points wrap the caller's args in a Reader, where Object settles the type and creates the
 * instance, Fields matches keys to fields, and Into picks the reader for a nested value and
 * recurses. Leaf text takes a shorter path through ParseAndSetFieldValue or GetSerializedValue to
 * TryParseValueType, which writes straight to the target address. The args are the shared state of
 * one read, holding the field lists by type and the current depth. Text that does not convert is
 * logged and the read goes on with the next member.
 */
#include "sdk/core/Serialization/Json/JsonDeserializer.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "runtime/core/Exceptions.h"
#include "runtime/format/NumberParse.h"
#include "sdk/core/Exceptions.h"
#include "sdk/core/Log.h"
#include "sdk/core/Serialization/Json/JsonInterfaces.h"
#include "sdk/core/Serialization/Json/JsonSerializer.h"
#include "sdk/core/Serialization/Json/JsonUtility.h"
#include "sdk/core/Utility/ReflectionUtility.h"

namespace Quorvane::Serialization::Json {

using rt::ValueKind;
using Utility::ReflectionUtility;

namespace {

// Returns a view into the same text, so nothing is copied and the result is valid only as long as
// the caller's buffer. Text made of white space alone gives an empty view.
std::string_view TrimWhite(std::string_view s) {
    auto white = [](char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); };
    while (!s.empty() && white(s.front())) s.remove_prefix(1);
    while (!s.empty() && white(s.back())) s.remove_suffix(1);
    return s;
}

// Parses in 64 bits first and checks the range of T afterwards, so a number too large for T fails
// instead of wrapping. For int32_t, 2147483648 fits v but exceeds the maximum, so 0 is stored and
// false returned. The caller must pass the address of a T.
template <class T>
bool ParseSigned(std::string_view text, void* out) {
    int64_t v = 0;
    bool ok = rt::TryParseInt64(rt::TrimNumberWhite(text), v) &&
              v >= int64_t(std::numeric_limits<T>::min()) &&
              v <= int64_t(std::numeric_limits<T>::max());
    *static_cast<T*>(out) = ok ? T(v) : T(0);
    return ok;
}

// Needs no lower bound, since v has no sign. For uint32_t, 4294967296 is one above the maximum, so
// 0 is stored and false returned.
template <class T>
bool ParseUnsigned(std::string_view text, void* out) {
    uint64_t v = 0;
    bool ok = rt::TryParseUInt64(rt::TrimNumberWhite(text), v) &&
              v <= uint64_t(std::numeric_limits<T>::max());
    *static_cast<T*>(out) = ok ? T(v) : T(0);
    return ok;
}

// The value a field holds for JSON null.
void Clear(void* addr, const rt::ValueType& vt) {
    switch (vt.kind) {
        case ValueKind::Bool:
            *static_cast<bool*>(addr) = false;
            break;
        case ValueKind::Int32:
            *static_cast<int32_t*>(addr) = 0;
            break;
        case ValueKind::Int64:
            *static_cast<int64_t*>(addr) = 0;
            break;
        case ValueKind::UInt32:
            *static_cast<uint32_t*>(addr) = 0;
            break;
        case ValueKind::UInt64:
            *static_cast<uint64_t*>(addr) = 0;
            break;
        case ValueKind::Float:
            *static_cast<float*>(addr) = 0;
            break;
        case ValueKind::Double:
            *static_cast<double*>(addr) = 0;
            break;
        case ValueKind::String:
            static_cast<std::string*>(addr)->clear();
            break;
        case ValueKind::OptString:
            static_cast<std::optional<std::string>*>(addr)->reset();
            break;
        // An enum has no empty state, so null becomes the number 0, whatever name the enum gives
        // it.
        case ValueKind::Enum:
            vt.setEnum(addr, 0);
            break;
        case ValueKind::Pointer:
            vt.setPointer(addr, nullptr);
            break;
        // The hook is tested before the call; a list described without one is left as it is.
        case ValueKind::List:
            if (vt.resize) vt.resize(addr, 0);
            break;
        case ValueKind::Map:
            if (vt.clear) vt.clear(addr);
            break;
        case ValueKind::Struct:
        case ValueKind::Custom:
            break;  // held inline; nothing to empty
    }
}

// Walks one tree against the type information. It borrows the args, which must outlive it, so
// nested calls share one field cache and one depth count. Object and Into recurse through each
// other: Object fills fields, Into takes each field's subtree, and a pointer leads back to Object.
class Reader {
public:
    explicit Reader(DeserializationArgs& args) : args_(args) {}

    std::shared_ptr<rt::Reflected> Object(const rt::TypeInfo* type,
                                          const std::shared_ptr<PropertyTree>& tree);
    void Into(void* addr, const rt::ValueType& vt, const std::shared_ptr<PropertyTree>& tree,
              std::string_view name);

private:
    // Counts one nesting level while it is in scope. The destructor takes the level back on early
    // returns and exceptions alike, so siblings are measured from the same depth.
    struct Deeper {
        DeserializationArgs& a;
        explicit Deeper(DeserializationArgs& args) : a(args) { ++a.depth; }
        ~Deeper() { --a.depth; }
    };
    // Asked after Deeper has counted the current value. Depth 256 is therefore still read and 257
    // is refused, where a value directly below a root object has depth 1 if the args started at 0.
    bool TooDeep() {
        if (args_.depth <= JsonDeserializer::MaxDepth) return false;
        Log::Error("The document nests too deeply to be read; the rest is skipped.");
        return true;
    }
    void Fields(rt::Reflected* obj, void* self, const rt::TypeInfo& type, const PropertyTree& tree);
    void List(void* addr, const rt::ValueType& vt, const PropertyTree& tree);
    void Map(void* addr, const rt::ValueType& vt, const PropertyTree& tree);

    DeserializationArgs& args_;
};

// Settles the type first (tag, then null check, then the plain tree case), creates the instance
// and fills it last. A null result means that no instance could be made; the caller gets no partly
// filled object.
std::shared_ptr<rt::Reflected> Reader::Object(const rt::TypeInfo* type,
                                              const std::shared_ptr<PropertyTree>& tree) {
    if (!tree) {
        Exceptions::Throw(rt::ArgumentException("Property tree cannot be null", "propertyTree"));
        return nullptr;
    }
    auto& registry = rt::TypeRegistry::Instance();
    const rt::TypeInfo* treeType = registry.Of<PropertyTree>();
    if (auto tag = tree->Properties().Find(JsonSerializer::EncodedTypeKey);
        tag && !(*tag)->Value().empty()) {
        const std::string& name = (*tag)->Value();
        const rt::TypeInfo* tagged = ReflectionUtility::GetTypeIncludingFormerNames(name);
        // A caller who wants a plain PropertyTree gets it back whole, tag included, unless the tag
        // names a kind of PropertyTree. This has to come before the next test, which would log an
        // error for a tag that is just data here.
        if (type && type == treeType && (!tagged || !tagged->IsAssignableTo(*treeType)))
            return tree;
        // A tag can only narrow the requested type. If a Shape is expected and the tag names a
        // Circle derived from it, a Circle is made; a tag naming an unrelated type leaves Shape in
        // force.
        if (tagged && type && tagged->IsAssignableTo(*type)) {
            type = tagged;
        } else {
            // Outside text never picks a type the reader did not ask for.
            Log::ErrorFormat(
                "The type tag '{0}' names no registered type assignable to {1}; the tag is "
                "ignored.",
                name, type ? std::string_view(type->fullName) : std::string_view("nothing"));
        }
    }
    // A tag does not help here: with a null type it was refused above, so the caller must name at
    // least a base type.
    if (!type) {
        Exceptions::Throw(
            rt::ArgumentException("Type cannot be null when deserializing object", "type"));
        return nullptr;
    }
    // The result is the given tree itself, not a copy, so later changes are seen through both
    // pointers.
    if (type == treeType) return tree;
    std::shared_ptr<rt::Reflected> obj(ReflectionUtility::CreateInstance(type).release());
    if (!obj) {
        Log::ErrorFormat("Can't create an instance of {0} from JSON.", type->fullName);
        return nullptr;
    }
    // A type with its own reader gets the whole tree. Neither Fields nor OnDeserialization is run
    // for it here.
    if (auto* custom = dynamic_cast<ICustomJsonSerialization*>(obj.get())) {
        custom->Deserialize(tree);
        return obj;
    }
    Fields(obj.get(), nullptr, *type, *tree);
    // Must follow Fields, so that the callback sees filled fields. Objects held by pointer were
    // read inside Fields, so their own callbacks have already run.
    if (auto* callback = dynamic_cast<IDeserializationCallback*>(obj.get()))
        callback->OnDeserialization(nullptr);
    return obj;
}

// Exactly one of obj and self is used: obj for a reflected object, self for a struct held inline.
// Keys that match no field are skipped without a message, and fields that no key names keep the
// value they had.
void Reader::Fields(rt::Reflected* obj, void* self, const rt::TypeInfo& type,
                    const PropertyTree& tree) {
    // A field's address is computed from the class that declares it. The cast hook moves the
    // pointer to that class, since a base part may start at another address than obj. Without an
    // owner the result is null and the field is skipped.
    auto address = [&](const rt::FieldInfo& f) -> void* {
        void* owner = obj ? (f.owner->cast ? f.owner->cast(obj) : obj) : self;
        return owner ? f.address(owner) : nullptr;
    };
    for (const auto& [key, property] : tree.Properties()) {
        const rt::FieldInfo* f = JsonDeserializer::GetFieldForKey(key, type, args_);
        if (!f) continue;
        if (void* addr = address(*f))
            JsonDeserializer::ParseAndSetFieldValue(*f, addr, property->Value(), KindOf(*property));
    }
    for (const auto& [key, subtree] : tree.PropertyTrees()) {
        const rt::FieldInfo* f = JsonDeserializer::GetFieldForKey(key, type, args_);
        if (!f) continue;
        if (void* addr = address(*f)) Into(addr, *f->value, subtree, f->name);
    }
}

// Stores a value that the document gives as an object or array. Scalar kinds cannot take one, so
// they drop out of the switch to the error at the end and stay unchanged.
void Reader::Into(void* addr, const rt::ValueType& vt, const std::shared_ptr<PropertyTree>& tree,
                  std::string_view name) {
    Deeper deeper(args_);
    if (TooDeep()) return;
    switch (vt.kind) {
        case ValueKind::Pointer: {
            // The object is finished before it is attached. If setPointer refuses it, the field's
            // name is logged and the new object is released on return.
            auto obj = Object(vt.Target(), tree);
            if (!vt.setPointer(addr, obj))
                Log::ErrorFormat("Can't parse and match type for field: {0} with value '{1}'", name,
                                 "{...}");
            return;
        }
        // A struct is filled where it lies, so its type is the declared one and no tag is
        // consulted.
        case ValueKind::Struct:
            if (const rt::TypeInfo* type = vt.Target()) {
                Fields(nullptr, addr, *type, *tree);
                return;
            }
            break;
        case ValueKind::List:
            List(addr, vt, *tree);
            return;
        case ValueKind::Map:
            Map(addr, vt, *tree);
            return;
        default:
            break;
    }
    Log::ErrorFormat("Can't parse and match type for field: {0} with value '{1}'", name,
                     tree->HasSequentialLayout ? "[...]" : "{...}");
}

void Reader::List(void* addr, const rt::ValueType& vt, const PropertyTree& tree) {
    const rt::ValueType& element = *vt.element;
    // std::vector<bool> packs its elements as bits, so there is no element address for the
    // conversion to write to. Each value is converted into a local bool and appended; text that
    // does not convert is logged and adds false.
    if (vt.cpp == typeid(std::vector<bool>)) {
        auto& bits = *static_cast<std::vector<bool>*>(addr);
        bits.clear();
        size_t k = 0;
        for (const auto& [key, property] : tree.Properties()) {
            bool b = false;
            JsonDeserializer::GetSerializedValue(element, property->Value(),
                                                 "array[" + std::to_string(k++) + "]",
                                                 KindOf(*property), &b);
            bits.push_back(b);
        }
        return;
    }
    // Starting from zero drops what the list held before, so reading twice into one field does not
    // add up. The count n runs on from the leaves to the subtrees.
    vt.resize(addr, 0);
    size_t n = 0;
    for (const auto& [key, property] : tree.Properties()) {
        // The list grows first and the element's address is asked for afterwards, because growing
        // a vector can move its elements and leave an older address dangling.
        vt.resize(addr, n + 1);
        JsonDeserializer::GetSerializedValue(element, property->Value(),
                                             "array[" + std::to_string(n) + "]", KindOf(*property),
                                             vt.at(addr, n));
        ++n;
    }
    for (const auto& [key, subtree] : tree.PropertyTrees()) {
        vt.resize(addr, n + 1);
        Into(vt.at(addr, n), element, subtree, key);
        ++n;
    }
}

// Old entries are dropped first. The emplace hook gives the address of the entry's value and the
// conversion writes there, so a key whose text does not convert still has its entry.
void Reader::Map(void* addr, const rt::ValueType& vt, const PropertyTree& tree) {
    vt.clear(addr);
    for (const auto& [key, property] : tree.Properties())
        JsonDeserializer::GetSerializedValue(*vt.element, property->Value(), "value",
                                             KindOf(*property), vt.emplace(addr, key.str()));
    for (const auto& [key, subtree] : tree.PropertyTrees())
        Into(vt.emplace(addr, key.str()), *vt.element, subtree, key.str());
}

// Carries its own depth because it has no args. The root is 0, so depth 256 is read and anything
// deeper becomes an empty std::any.
std::any Untyped(const PropertyTree& tree, int depth) {
    if (depth > JsonDeserializer::MaxDepth) {
        Log::Error("The document nests too deeply to be read; the rest is skipped.");
        return {};
    }
    auto leaf = [](const StringProperty& p) -> std::any {
        if (KindOf(p) == JsonObjectType::Null) return {};
        return p.Value();
    };
    // An array's leaves and subtrees sit in two tables, so the order is rebuilt by looking each
    // index up in both. For [7,{},8] n is 3: "0" and "2" are found among the leaves, "1" among the
    // subtrees. An index found in neither adds an empty element, so the later ones keep their
    // places.
    if (tree.HasSequentialLayout) {
        std::vector<std::any> out;
        size_t n = tree.Properties().size() + tree.PropertyTrees().size();
        out.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            std::string key = std::to_string(i);
            if (const auto* p = tree.Properties().Find(key))
                out.push_back(leaf(**p));
            else if (const auto* t = tree.PropertyTrees().Find(key))
                out.push_back(Untyped(**t, depth + 1));
            else
                out.emplace_back();
        }
        return out;
    }
    rt::OrderedMap<std::any> out;
    for (const auto& [key, property] : tree.Properties()) out.emplace_back(key, leaf(*property));
    for (const auto& [key, subtree] : tree.PropertyTrees())
        out.emplace_back(key, Untyped(*subtree, depth + 1));
    return out;
}

}  // namespace

// The field cache made here lasts for this call alone. A caller reading many trees can pass its
// own args to the other overload and gather each type's fields once.
std::shared_ptr<rt::Reflected> JsonDeserializer::DeserializeFromPropertyTree(
    const rt::TypeInfo* type, const std::shared_ptr<PropertyTree>& tree) {
    DeserializationArgs args;
    return DeserializeFromPropertyTree(type, tree, args);
}

std::shared_ptr<rt::Reflected> JsonDeserializer::DeserializeFromPropertyTree(
    const rt::TypeInfo* type, const std::shared_ptr<PropertyTree>& tree,
    DeserializationArgs& args) {
    return Reader(args).Object(type, tree);
}

void JsonDeserializer::DeserializeInto(void* value, const rt::ValueType& type,
                                       const std::shared_ptr<PropertyTree>& tree,
                                       DeserializationArgs& args) {
    // Checked here because Into dereferences the tree for structs, lists and maps.
    if (!tree) {
        Exceptions::Throw(rt::ArgumentException("Property tree cannot be null", "propertyTree"));
        return;
    }
    Reader(args).Into(value, type, tree, "value");
}

std::any JsonDeserializer::DeserializeUntyped(const PropertyTree& tree) {
    return Untyped(tree, 0);
}

bool JsonDeserializer::TryParseValueType(const rt::ValueType& type, std::string_view text,
                                         void* value, JsonObjectType kind) {
    // Checked before the value is touched. Scalars otherwise ignore the kind and go by the target
    // type, so a quoted "12" fills an integer just as a bare 12 does.
    if (int32_t(kind) < 0 || int32_t(kind) > 5)
        throw rt::ArgumentOutOfRangeException("jsonObjectType");
    switch (type.kind) {
        case ValueKind::Bool: {
            std::string_view t = TrimWhite(text);
            bool ok = JsonUtility::EqualsIgnoreCase(t, "true") ||
                      JsonUtility::EqualsIgnoreCase(t, "false");
            *static_cast<bool*>(value) = ok && JsonUtility::EqualsIgnoreCase(t, "true");
            return ok;
        }
        case ValueKind::Int32:
            return ParseSigned<int32_t>(text, value);
        case ValueKind::Int64:
            return ParseSigned<int64_t>(text, value);
        case ValueKind::UInt32:
            return ParseUnsigned<uint32_t>(text, value);
        case ValueKind::UInt64:
            return ParseUnsigned<uint64_t>(text, value);
        case ValueKind::Float:
        case ValueKind::Double: {
            double d = 0;
            bool ok = rt::TryParseNumberAny(text, rt::Culture::Invariant(), d);
            if (type.kind == ValueKind::Double) {
                *static_cast<double*>(value) = ok ? d : 0;
            } else {
                // The range is that of the float the text rounds to: the
                // shortest text of FLT_MAX reads as a double just above it.
                constexpr double kRoundsToInfinity = double(FLT_MAX) + 0x1p103;
                float f = 0.0f;
                // FLT_MAX is 2^128 - 2^104, so adding 2^103 gives the point from which rounding
                // would reach infinity. 3.5e38 lies beyond it and fails, while 3.4028235e38 lies
                // between FLT_MAX and that point and is stored as FLT_MAX with its sign kept.
                // Infinities and NaN skip both tests and are converted as they are.
                if (ok) {
                    const double m = std::fabs(d);
                    if (std::isfinite(d) && m >= kRoundsToInfinity)
                        ok = false;
                    else if (std::isfinite(d) && m > double(FLT_MAX))
                        f = std::signbit(d) ? -FLT_MAX : FLT_MAX;
                    else
                        f = float(d);
                }
                *static_cast<float*>(value) = ok ? f : 0.0f;
            }
            return ok;
        }
        case ValueKind::String:
            *static_cast<std::string*>(value) = std::string(text);
            return true;
        case ValueKind::OptString:
            *static_cast<std::optional<std::string>*>(value) = std::string(text);
            return true;
        case ValueKind::Enum: {
            // A number is taken as the value itself; a name is looked up only when the text is no
            // integer.
            int64_t v = 0;
            if (rt::TryParseInt64(rt::TrimNumberWhite(text), v)) {
                type.setEnum(value, v);
                return true;
            }
            if (const rt::TypeInfo* t = type.Target())
                if (auto named = t->EnumValue(text)) {
                    type.setEnum(value, *named);
                    return true;
                }
            return false;  // the field keeps its value
        }
        default:
            // Only null, an object or an array stands for a reference here,
            // and a leaf holds none of them but null.
            if (kind == JsonObjectType::Null || kind == JsonObjectType::Object ||
                kind == JsonObjectType::Array) {
                Clear(value, type);
                return true;
            }
            return false;
    }
}

// Text that fails to convert is logged, not thrown, so one bad leaf does not end the read of its
// siblings.
void JsonDeserializer::GetSerializedValue(const rt::ValueType& type, std::string_view text,
                                          std::string_view name, JsonObjectType kind, void* value) {
    if (!TryParseValueType(type, text, value, kind))
        Log::ErrorFormat("Can't parse and match type for field: {0} with value '{1}'", name, text);
}

void JsonDeserializer::ParseAndSetFieldValue(const rt::FieldInfo& field, void* fieldAddress,
                                             std::string_view text, JsonObjectType kind) {
    // Goes by the text and not by the kind, so a quoted "null" clears a field just as a bare one
    // does. A std::string field then ends up empty instead of holding those four letters.
    if (text == "null") {
        Clear(fieldAddress, *field.value);
        return;
    }
    GetSerializedValue(*field.value, text, field.name, kind, fieldAddress);
}

const rt::FieldInfo* JsonDeserializer::GetFieldForKey(std::string_view key,
                                                      const rt::TypeInfo& type,
                                                      DeserializationArgs& args) {
    // The field list is gathered on the first key of a type and reused for later keys and objects
    // that share these args.
    auto it = args.fieldCache.find(&type);
    if (it == args.fieldCache.end())
        it = args.fieldCache.emplace(&type, JsonUtility::GetSerializableFields(type)).first;
    // All names are tried before any alias. A field named "id" therefore wins over another one
    // aliased "id", wherever the two stand in the list.
    for (const rt::FieldInfo* f : it->second)
        if (f->name == key) return f;
    for (const rt::FieldInfo* f : it->second)
        if (!f->alias.empty() && f->alias == key) return f;
    return nullptr;
}

void JsonDeserializer::DeserializeFromContainer() {
    throw rt::NotSupportedException(
        "This operation is no longer supported, due to Container being removed");
}

}  // namespace Quorvane::Serialization::Json
