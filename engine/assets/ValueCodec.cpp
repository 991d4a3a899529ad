/*
 * Converts field values between memory and YAML, driven by runtime type descriptions. ReadValue
 * and WriteValue switch on the kind of a value and recurse into structs, lists, maps and
 * pointed-to objects, while ReadFields and WriteFields handle a whole mapping of named fields.
 * Custom kinds try reference fields first, then asset fields, codecs registered by C++ type, and
 * codec families found by custom name. Reading is strict and fails through the ReadContext at the
 * offending node; references to scene objects are deferred until the context resolves them.
 * Writing is lenient and falls back to null or an empty mapping when a type or codec is not known.
 */
#include "engine/assets/ValueCodec.h"

#include "engine/assets/CodecHelpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/assets/DataAsset.h"
#include "engine/core/Color.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace engine {
namespace detail {

const char* KindOf(const YAML::Node& n) {
    switch (n.Type()) {
        case YAML::NodeType::Null:
            return "nothing";
        case YAML::NodeType::Scalar:
            return "a scalar";
        case YAML::NodeType::Sequence:
            return "a list";
        case YAML::NodeType::Map:
            return "a mapping";
        default:
            return "nothing";
    }
}

std::string Quote(const YAML::Node& n) {
    if (n.IsScalar()) return Echo(n.Scalar());
    return KindOf(n);
}

// Callers count on this not returning, because Fail throws: ReadNumber goes on to return a
// variable that holds a number only if parsing worked. A mapping where a list belongs gives
// "expected a list, got a mapping".
void WrongKind(const YAML::Node& n, const std::string& expected, ReadContext& ctx) {
    ctx.Fail(n, "expected " + expected + ", got " + Quote(n));
}

// The returned reference points into the node's own storage, so the node's data must outlive its
// use.
const std::string& ScalarOf(const YAML::Node& n, const std::string& expected, ReadContext& ctx) {
    if (!n.IsScalar()) WrongKind(n, expected, ctx);
    return n.Scalar();
}

double ReadNumber(const YAML::Node& n, ReadContext& ctx) {
    double v;
    if (!ParseFloat(ScalarOf(n, "a number", ctx), v)) WrongKind(n, "a number", ctx);
    return v;
}

}  // namespace detail

namespace {

using detail::KindOf;
using detail::Quote;
using detail::ReadNumber;
using detail::ScalarOf;
using detail::WrongKind;

// Built on the first call, so registration does not depend on the order in which static objects
// are initialised.
std::unordered_map<std::type_index, ValueCodec>& Codecs() {
    static std::unordered_map<std::type_index, ValueCodec> codecs;
    return codecs;
}

// Names a type for error messages. A registered type's full name wins; an unregistered one falls
// back to its kind, then its custom name, then whatever the compiler calls it.
std::string TypeName(const rt::ValueType& t) {
    if (auto* info = t.Target()) return info->fullName;
    switch (t.kind) {
        case rt::ValueKind::Bool:
            return "bool";
        case rt::ValueKind::Int32:
            return "32-bit integer";
        case rt::ValueKind::Int64:
            return "64-bit integer";
        case rt::ValueKind::UInt32:
            return "unsigned 32-bit integer";
        case rt::ValueKind::UInt64:
            return "unsigned 64-bit integer";
        case rt::ValueKind::Float:
        case rt::ValueKind::Double:
            return "number";
        case rt::ValueKind::String:
        case rt::ValueKind::OptString:
            return "string";
        case rt::ValueKind::List:
            return "list";
        case rt::ValueKind::Map:
            return "mapping";
        default:
            return t.customName.empty() ? std::string(t.cpp.name()) : t.customName;
    }
}

// Parses at 64 bits and then checks the range of T, so a value is refused rather than wrapped:
// 2147483648 parses as int64_t but lies one above the int32_t maximum. The final cast therefore
// cannot lose anything.
template <class T>
T ReadInteger(const YAML::Node& n, const char* what, ReadContext& ctx) {
    const std::string& s = ScalarOf(n, std::string("a ") + what, ctx);
    if constexpr (std::is_signed_v<T>) {
        int64_t v;
        if (!ParseInt(s, v) || v < int64_t(std::numeric_limits<T>::min()) ||
            v > int64_t(std::numeric_limits<T>::max()))
            WrongKind(n, std::string("a ") + what, ctx);
        return T(v);
    } else {
        uint64_t v;
        if (!ParseUInt(s, v) || v > uint64_t(std::numeric_limits<T>::max()))
            WrongKind(n, std::string("an ") + what, ctx);
        return T(v);
    }
}

// Numbers and booleans also pass through here as finished text, so their formatting is decided by
// the caller and not by yaml-cpp.
YAML::Node Scalar(std::string s) {
    return YAML::Node(std::move(s));
}

int64_t ReadEnum(const rt::ValueType& type, const YAML::Node& n, ReadContext& ctx) {
    const rt::TypeInfo* info = type.Target();
    const std::string expected = "a value of " + (info ? info->fullName : std::string("enum"));
    const std::string& s = ScalarOf(n, expected, ctx);
    int64_t number;
    // Numbers are tried before names. A plain enum with known entries accepts only a number that
    // matches one; flags accept any number, so the numeric fallback of WriteEnum can be read back
    // for them.
    if (ParseInt(s, number)) {
        if (info && !info->IsFlags() && !info->enumEntries.empty() && !info->EnumEntryOf(number))
            ctx.Fail(n, "no value " + Echo(s) + " in " + info->fullName);
        return number;
    }
    // Without type information names cannot be looked up, so only the numeric form above works.
    if (!info) WrongKind(n, expected, ctx);
    // The whole text is tried as one name before it is split into flags.
    if (auto v = info->EnumValue(s)) return *v;
    if (info->IsFlags()) {
        // "A, B" or "A | B"
        int64_t bits = 0;
        size_t start = 0;
        // The bound is inclusive so that a trailing separator yields an empty last part, which is
        // looked up like the others. For "A, B" the parts start at 0 and 2, then start becomes 5,
        // past the size of 4, and the loop ends.
        while (start <= s.size()) {
            size_t end = s.find_first_of(",|", start);
            if (end == std::string::npos) end = s.size();
            std::string part = s.substr(start, end - start);
            // A part of blanks only becomes empty: find_first_not_of returns npos and erases
            // everything, and on the next line npos + 1 wraps to 0, which is harmless on an empty
            // string.
            part.erase(0, part.find_first_not_of(" \t"));
            part.erase(part.find_last_not_of(" \t") + 1);
            auto v = info->EnumValue(part);
            if (!v) ctx.Fail(n, "no value " + Echo(part) + " in " + info->fullName);
            bits |= *v;
            start = end + 1;
        }
        return bits;
    }
    ctx.Fail(n, "no value " + Echo(s) + " in " + info->fullName);
}

// Prefers an exact entry name, then a list of flag names, then the plain number. With flags A = 1
// and C = 4, the value 5 becomes "A, C", which ReadEnum splits and combines again.
YAML::Node WriteEnum(const rt::ValueType& type, int64_t v) {
    const rt::TypeInfo* info = type.Target();
    if (info) {
        if (auto* e = info->EnumEntryOf(v)) return Scalar(e->name);
        if (info->IsFlags() && v != 0) {
            std::string out;
            int64_t rest = v;
            for (const auto& e : info->enumEntries) {
                // Only single-bit entries take part. Zero would match every value, and a combined
                // entry would repeat bits that its parts already name; value & (value - 1) is
                // nonzero when more than one bit is set, as in 6 & 5 = 4.
                if (e.value == 0 || (e.value & (e.value - 1)) != 0) continue;
                if ((rest & e.value) == e.value) {
                    if (!out.empty()) out += ", ";
                    out += e.name;
                    rest &= ~e.value;
                }
            }
            // Names are used only if they cover every bit. With A = 1 as the only flag, 9 leaves 8
            // over and is written as "9", so the unnamed bit is not dropped.
            if (rest == 0) return Scalar(out);
        }
    }
    return Scalar(std::to_string(v));
}

// Builds a new object from a mapping and hands it to the field as a shared pointer. The object is
// filled completely before the field is touched, so a failed read frees it and leaves the field as
// it was.
void ReadPointer(const rt::ValueType& type, void* value, const YAML::Node& n, ReadContext& ctx) {
    if (n.IsNull()) {
        type.setPointer(value, nullptr);
        return;
    }
    const rt::TypeInfo* expected = type.Target();
    if (!expected) ctx.Fail(n, "the field's object type is not registered");
    if (!n.IsMap()) WrongKind(n, "a mapping with a 'type:' key", ctx);
    // The node is const, so looking up a missing key does not add it to the document.
    const YAML::Node typeNode = n["type"];
    std::string typeName;
    if (typeNode.IsDefined() && !typeNode.IsNull()) {
        typeName = ScalarOf(typeNode, "a type name", ctx);
    } else {
        // A mapping without 'type:' creates the field's declared type.
        typeName = expected->fullName;
    }
    std::string error;
    std::unique_ptr<rt::Reflected> obj =
        rt::TypeRegistry::Instance().Create(typeName, *expected, &error);
    if (!obj) ctx.Fail(typeNode.IsDefined() ? typeNode : n, error);
    // Fields are looked up on the type actually created, so a derived object's own fields are
    // accepted; 'type' is reserved because it was consumed above.
    const rt::TypeInfo* actual = rt::TypeRegistry::Instance().TypeOf(*obj);
    ReadFields(actual ? *actual : *expected, obj.get(), n, ctx, {"type"});
    // Changing the owner does not move the object, so references deferred into its fields still
    // hold valid addresses.
    std::shared_ptr<rt::Reflected> shared(std::move(obj));
    if (!type.setPointer(value, shared)) ctx.Fail(n, typeName + " does not fit this field");
}

YAML::Node WritePointer(const rt::ValueType& type, const void* value, WriteContext& ctx) {
    std::shared_ptr<rt::Reflected> p = type.getPointer(value);
    if (!p) return YAML::Node(YAML::NodeType::Null);
    const rt::TypeInfo* info = rt::TypeRegistry::Instance().TypeOf(*p);
    YAML::Node map(YAML::NodeType::Map);
    if (!info) return YAML::Node(YAML::NodeType::Null);
    map["type"] = info->fullName;
    WriteFields(*info, p.get(), map, ctx, {"type"});
    return map;
}

// Accepts null, a local id, or a mapping of the form "external: N", where N indexes the context's
// list of live objects. Externals are set at once because the target already exists; ids are
// deferred because their object may not have been read yet.
void ReadRef(const RefFieldAccess& access, void* value, const YAML::Node& n, ReadContext& ctx) {
    if (n.IsNull()) {
        if (access.targetIsObject)
            access.setObject(value, nullptr);
        else
            access.setComponent(value, nullptr);
        return;
    }
    if (n.IsMap()) {
        const YAML::Node ext = n["external"];
        if (!ext.IsDefined() || n.size() != 1) WrongKind(n, "a local id", ctx);
        if (!ctx.Externals()) ctx.Fail(n, "references to live objects are only valid in copies");
        uint64_t index;
        if (!ext.IsScalar() || !ParseUInt(ext.Scalar(), index) || index >= ctx.Externals()->size())
            ctx.Fail(n, "bad external reference");
        const ExternalTarget& t = (*ctx.Externals())[index];
        // The index has been checked by now; validation stops before the field is written.
        if (ctx.ValidateOnly()) return;
        bool ok = access.targetIsObject ? access.setObject(value, t.object)
                                        : access.setComponent(value, t.component);
        if (!ok) ctx.Fail(n, "the referenced component has the wrong type");
        return;
    }
    if (!n.IsScalar()) WrongKind(n, "a local id", ctx);
    if (!ctx.AllowsIds()) ctx.Fail(n, "references to scene objects are not allowed here");
    std::string id = n.Scalar();
    // The node is copied into the deferred call so that a bad id can still be reported at its own
    // position.
    YAML::Node at = n;
    if (ctx.ValidateOnly()) {
        ctx.Defer(
            [&ctx, access, id, at] { ctx.CheckRef(access.target, access.targetIsObject, id, at); });
        return;
    }
    // This keeps the field's raw address and a reference to the context, so neither may move or be
    // destroyed before the deferred calls run. That is why lists are sized and map keys inserted
    // before their values are read.
    ctx.Defer([&ctx, access, value, id, at] { ctx.ResolveRef(value, access, id, at); });
}

// Mirrors ReadRef: null for an empty reference, the local id if the context has one for the
// target, and otherwise an index into the context's externals. The last form can be read back only
// by a context given a matching list.
YAML::Node WriteRef(const RefFieldAccess& access, const void* value, WriteContext& ctx) {
    const void* target = nullptr;
    ExternalTarget ext;
    if (access.targetIsObject) {
        Object* o = access.getObject(value);
        target = o;
        ext.object = o;
    } else {
        Component* c = access.getComponent(value);
        target = c;
        ext.component = c;
    }
    if (!target) return YAML::Node(YAML::NodeType::Null);
    std::string id = ctx.IdOf(target);
    if (!id.empty()) return Scalar(id);
    YAML::Node map(YAML::NodeType::Map);
    map["external"] = std::to_string(ctx.External(ext));
    return map;
}

// Resolves an asset path by loading the asset, or takes a live asset from the externals when given
// a mapping. The accessor then decides whether the asset's type suits the field.
void ReadAssetPointer(const DataAssetFieldAccess& access, void* value, const YAML::Node& n,
                      ReadContext& ctx) {
    if (n.IsNull()) {
        access.set(value, nullptr);
        return;
    }
    DataAsset* asset = nullptr;
    if (n.IsMap()) {
        const YAML::Node ext = n["external"];
        uint64_t index;
        // IsDefined comes first because yaml-cpp throws when a node from a failed lookup is asked
        // for its type.
        if (!ext.IsDefined() || !ctx.Externals() || !ext.IsScalar() ||
            !ParseUInt(ext.Scalar(), index) || index >= ctx.Externals()->size())
            WrongKind(n, "an asset path", ctx);
        asset = const_cast<DataAsset*>((*ctx.Externals())[index].asset);
    } else {
        const std::string& path = ScalarOf(n, "an asset path", ctx);
        try {
            // Marks count lines from 0, error messages from 1. The referrer stays in scope during
            // the load, tying it to the line that asked for it.
            Assets::Referrer referrer(ctx.File(), n.Mark().line + 1);
            asset = &Assets::Load(path);
        } catch (const AssetError& e) {
            // The referring line first: that is where the author looks.
            if (e.Line() == 0) ctx.Fail(n, "asset " + Echo(path) + ": " + e.Reason());
            throw;
        }
    }
    if (!access.set(value, asset)) {
        const rt::TypeInfo* want = rt::TypeRegistry::Instance().Find(access.target);
        const rt::TypeInfo* got = rt::TypeRegistry::Instance().TypeOf(*asset);
        ctx.Fail(n, "asset " + Echo(asset->AssetPath()) + " has type " +
                        (got ? got->fullName : std::string("(unregistered)")) + ", not " +
                        (want ? want->fullName : std::string("the field's type")));
    }
}

YAML::Node WriteAssetPointer(const DataAssetFieldAccess& access, const void* value,
                             WriteContext& ctx) {
    DataAsset* a = access.get(value);
    if (!a) return YAML::Node(YAML::NodeType::Null);
    // An asset without a path has nothing to be loaded from again, so it is passed on as a live
    // external.
    if (!a->AssetPath().empty()) return Scalar(a->AssetPath());
    ExternalTarget t;
    t.asset = a;
    YAML::Node map(YAML::NodeType::Map);
    map["external"] = std::to_string(ctx.External(t));
    return map;
}

// Keyed by custom name instead of C++ type, so one entry can serve many types; its functions are
// therefore given the ValueType as well.
std::unordered_map<std::string, ValueCodecFamily>& Families() {
    static std::unordered_map<std::string, ValueCodecFamily> families;
    return families;
}

const ValueCodecFamily* FindFamily(const rt::ValueType& type) {
    auto it = Families().find(type.customName);
    return it == Families().end() ? nullptr : &it->second;
}

const ValueCodec* FindCodec(const rt::ValueType& type) {
    auto& codecs = Codecs();
    auto it = codecs.find(type.cpp);
    return it == codecs.end() ? nullptr : &it->second;
}

// "fields" is reserved everywhere at the top level, since it holds the fields whose names clash
// with reserved keys.
bool IsReserved(std::string_view name, const std::vector<std::string_view>& reserved) {
    return name == "fields" || std::find(reserved.begin(), reserved.end(), name) != reserved.end();
}

// Searches from the most derived type towards the base, so a derived field hides a base field with
// the same serialised name.
const rt::FieldInfo* FindSerializedField(const rt::TypeInfo& type, std::string_view key) {
    for (const rt::TypeInfo* t = &type; t; t = t->base)
        for (const auto& f : t->fields)
            if (f.SerializedName() == key) return &f;
    return nullptr;
}

// Reads the fields of one mapping into self (an rt::Reflected when object is
// set, else a struct address).
void ReadFieldMap(const rt::TypeInfo& type, rt::Reflected* object, void* structValue,
                  const YAML::Node& map, ReadContext& ctx,
                  const std::vector<std::string_view>& reserved, bool nested,
                  std::vector<const rt::FieldInfo*>& seen) {
    // Only keys present in the mapping are visited, so fields it omits keep their current values.
    for (auto it = map.begin(); it != map.end(); ++it) {
        const YAML::Node key = it->first;
        if (!key.IsScalar()) ctx.Fail(key, "field names are plain words");
        const std::string& name = key.Scalar();
        // Reserved keys are skipped because the caller handles them. Inside "fields" nested is
        // true, so there the same words are ordinary field names: an object's own field called
        // "type" is read from "fields: {type: ...}".
        if (!nested && IsReserved(name, reserved)) {
            if (name == "fields") {
                if (!it->second.IsMap()) WrongKind(it->second, "a mapping of fields", ctx);
                // Passes on the same seen list, so a field given both beside "fields" and inside
                // it is caught as a duplicate.
                ReadFieldMap(type, object, structValue, it->second, ctx, reserved, true, seen);
            }
            continue;
        }
        const rt::FieldInfo* f = FindSerializedField(type, name);
        if (!f) ctx.Fail(key, "unknown field " + Echo(name) + " on " + type.fullName);
        if (!IsSerialized(*f))
            ctx.Fail(key, "field " + Echo(name) + " of " + type.fullName + " is not serialised");
        if (std::find(seen.begin(), seen.end(), f) != seen.end())
            ctx.Fail(key, "field " + Echo(name) + " is given twice");
        seen.push_back(f);
        // The cast adjusts the object's address to the class that declares the field and gives
        // null if the object is not of that class.
        void* self = object ? f->owner->cast(object) : structValue;
        if (!self) ctx.Fail(key, "field " + Echo(name) + " does not belong to this object");
        try {
            ReadValue(*f->value, f->address(self), it->second, ctx);
        } catch (const AssetError& e) {
            // An error from another file already points to the right place and passes unchanged.
            // Errors in this file gain a prefix at each level on the way out, such as "field a of
            // X: field b of Y: ...", keeping the innermost position.
            if (e.File() != ctx.File()) throw;
            throw AssetError(e.File(), e.Line(), e.Column(),
                             "field " + Echo(name) + " of " + type.fullName + ": " + e.Reason());
        }
    }
}

// std::vector<bool> packs its elements into bits, so there is no bool address to hand to
// ReadValue; the elements are converted and appended here instead.
void ReadVectorBool(void* value, const YAML::Node& n, ReadContext& ctx) {
    auto& v = *static_cast<std::vector<bool>*>(value);
    v.clear();
    for (const auto& e : n) {
        try {
            v.push_back(e.as<bool>());
        } catch (const YAML::Exception&) {
            WrongKind(e, "true or false", ctx);
        }
    }
}
}  // namespace

// ---- values -----------------------------------------------------------------

void RegisterValueCodec(std::type_index type, ValueCodec codec) {
    // Registering the same type again replaces its codec.
    Codecs()[type] = std::move(codec);
}

void RegisterValueCodecFamily(const std::string& customName, ValueCodecFamily codec) {
    Families()[customName] = std::move(codec);
}

// Checks only codecs registered for the exact C++ type; families and the reference and asset
// accessors are not consulted.
bool HasValueCodec(const rt::ValueType& type) {
    return FindCodec(type) != nullptr;
}

bool IsSerialized(const rt::FieldInfo& f) {
    // NonSerialized wins over the marks tested below.
    if (rt::Has(f.marks, rt::FieldMarks::NonSerialized)) return false;
    return rt::Has(f.marks, rt::FieldMarks::Public | rt::FieldMarks::EngineSerializeField);
}

void ReadValue(const rt::ValueType& type, void* value, const YAML::Node& n, ReadContext& ctx) {
    using K = rt::ValueKind;
    // Held for the whole call, so it also spans the recursive reads of elements and fields.
    ReadContext::Nest nest(ctx, n);
    switch (type.kind) {
        case K::Bool: {
            ScalarOf(n, "true or false", ctx);
            // Decoded into a local first, so bad text leaves the field unchanged. yaml-cpp also
            // takes forms such as yes/no and on/off.
            bool b = false;
            if (!YAML::convert<bool>::decode(n, b)) WrongKind(n, "true or false", ctx);
            *static_cast<bool*>(value) = b;
            return;
        }
        case K::Int32:
            *static_cast<int32_t*>(value) = ReadInteger<int32_t>(n, "32-bit integer", ctx);
            return;
        case K::Int64:
            *static_cast<int64_t*>(value) = ReadInteger<int64_t>(n, "64-bit integer", ctx);
            return;
        case K::UInt32:
            *static_cast<uint32_t*>(value) =
                ReadInteger<uint32_t>(n, "unsigned 32-bit integer", ctx);
            return;
        case K::UInt64:
            *static_cast<uint64_t*>(value) =
                ReadInteger<uint64_t>(n, "unsigned 64-bit integer", ctx);
            return;
        case K::Float:
            *static_cast<float*>(value) = float(ReadNumber(n, ctx));
            return;
        case K::Double:
            *static_cast<double*>(value) = ReadNumber(n, ctx);
            return;
        case K::String:
            // A key with no value is a null node and reads as an empty string; for an optional
            // string below it means no value, which stays distinct from an empty one.
            if (n.IsNull())
                static_cast<std::string*>(value)->clear();
            else
                *static_cast<std::string*>(value) = ScalarOf(n, "a string", ctx);
            return;
        case K::OptString:
            if (n.IsNull())
                static_cast<std::optional<std::string>*>(value)->reset();
            else
                *static_cast<std::optional<std::string>*>(value) = ScalarOf(n, "a string", ctx);
            return;
        case K::Enum:
            type.setEnum(value, ReadEnum(type, n, ctx));
            return;
        case K::Pointer:
            ReadPointer(type, value, n, ctx);
            return;
        case K::Struct: {
            const rt::TypeInfo* info = type.Target();
            if (!info)
                ctx.Fail(n, std::string("value type ") + type.cpp.name() + " is not registered");
            if (n.IsNull()) return;  // keeps the defaults
            if (!n.IsMap()) WrongKind(n, "a mapping of " + info->fullName + " fields", ctx);
            ReadStructFields(*info, value, n, ctx);
            return;
        }
        case K::List: {
            if (n.IsNull()) {
                type.resize(value, 0);
                return;
            }
            if (!n.IsSequence()) WrongKind(n, "a list", ctx);
            // Must come before the general path, which needs an address for each element.
            if (type.cpp == typeid(std::vector<bool>)) {
                ReadVectorBool(value, n, ctx);
                return;
            }
            // Sized once before any element is read: growing the list later could move elements
            // whose addresses deferred references already hold.
            type.resize(value, n.size());
            for (size_t i = 0; i < n.size(); ++i)
                ReadValue(*type.element, type.at(value, i), n[i], ctx);
            return;
        }
        case K::Map: {
            // Cleared before the null check, so a null mapping gives an empty map, unlike a null
            // struct, which keeps its defaults.
            type.clear(value);
            if (n.IsNull()) return;
            if (!n.IsMap()) WrongKind(n, "a mapping", ctx);
            // All keys first: element addresses stay put while the values
            // (and references deferred into them) are read.
            std::vector<std::pair<std::string, YAML::Node>> entries;
            for (auto it = n.begin(); it != n.end(); ++it) {
                const std::string& key = ScalarOf(it->first, "a key", ctx);
                for (const auto& e : entries)
                    if (e.first == key) ctx.Fail(it->first, "key " + Echo(key) + " is given twice");
                entries.emplace_back(key, it->second);
                type.emplace(value, key);
            }
            // Pairs by position: at(value, i) has to return the entry of the i-th key inserted
            // above, or values would land under the wrong keys.
            for (size_t i = 0; i < entries.size(); ++i)
                ReadValue(*type.element, type.at(value, i), entries[i].second, ctx);
            return;
        }
        case K::Custom: {
            // The order matters: the built-in handling of references and assets takes precedence
            // over a registered codec, and an exact type over a family. WriteValue tries them in
            // the same order.
            if (const RefFieldAccess* ref = FindRefFieldAccess(type)) {
                ReadRef(*ref, value, n, ctx);
                return;
            }
            if (const DataAssetFieldAccess* a = FindDataAssetFieldAccess(type)) {
                ReadAssetPointer(*a, value, n, ctx);
                return;
            }
            if (const ValueCodec* c = FindCodec(type)) {
                c->read(n, value, ctx);
                return;
            }
            if (const ValueCodecFamily* f = FindFamily(type)) {
                f->read(type, n, value, ctx);
                return;
            }
            ctx.Fail(n, "no reader for values of type " + TypeName(type));
        }
    }
}

// Produces the form ReadValue accepts for the same kind, with scalars written as text. It does not
// fail on a missing type or codec itself, but returns an empty mapping or null.
YAML::Node WriteValue(const rt::ValueType& type, const void* value, WriteContext& ctx) {
    using K = rt::ValueKind;
    switch (type.kind) {
        case K::Bool:
            return Scalar(*static_cast<const bool*>(value) ? "true" : "false");
        case K::Int32:
            return Scalar(std::to_string(*static_cast<const int32_t*>(value)));
        case K::Int64:
            return Scalar(std::to_string(*static_cast<const int64_t*>(value)));
        case K::UInt32:
            return Scalar(std::to_string(*static_cast<const uint32_t*>(value)));
        case K::UInt64:
            return Scalar(std::to_string(*static_cast<const uint64_t*>(value)));
        case K::Float:
            return Scalar(FormatFloat(*static_cast<const float*>(value), true));
        case K::Double:
            return Scalar(FormatFloat(*static_cast<const double*>(value), false));
        case K::String:
            return Scalar(*static_cast<const std::string*>(value));
        case K::OptString: {
            const auto& o = *static_cast<const std::optional<std::string>*>(value);
            // Null stands for no value, so an empty string remains distinguishable from it.
            return o ? Scalar(*o) : YAML::Node(YAML::NodeType::Null);
        }
        case K::Enum:
            return WriteEnum(type, type.getEnum(value));
        case K::Pointer:
            return WritePointer(type, value, ctx);
        case K::Struct: {
            YAML::Node map(YAML::NodeType::Map);
            const rt::TypeInfo* info = type.Target();
            if (!info) return map;
            for (const rt::FieldInfo* f : info->AllFields()) {
                if (!IsSerialized(*f)) continue;
                // address() takes a mutable pointer; the value is only read through it here.
                void* self = const_cast<void*>(value);
                map[f->SerializedName()] = WriteValue(*f->value, f->address(self), ctx);
            }
            return map;
        }
        case K::List: {
            YAML::Node seq(YAML::NodeType::Sequence);
            if (type.cpp == typeid(std::vector<bool>)) {
                for (bool b : *static_cast<const std::vector<bool>*>(value))
                    seq.push_back(Scalar(b ? "true" : "false"));
                return seq;
            }
            void* v = const_cast<void*>(value);
            for (size_t i = 0, n = type.size(value); i < n; ++i)
                seq.push_back(WriteValue(*type.element, type.at(v, i), ctx));
            return seq;
        }
        case K::Map: {
            YAML::Node map(YAML::NodeType::Map);
            void* v = const_cast<void*>(value);
            for (size_t i = 0, n = type.size(value); i < n; ++i)
                map[type.keyAt(value, i)] = WriteValue(*type.element, type.at(v, i), ctx);
            return map;
        }
        case K::Custom: {
            if (const RefFieldAccess* ref = FindRefFieldAccess(type))
                return WriteRef(*ref, value, ctx);
            if (const DataAssetFieldAccess* a = FindDataAssetFieldAccess(type))
                return WriteAssetPointer(*a, value, ctx);
            // A codec may have no write function. The family is tried next, and if that cannot
            // write either, the value becomes null.
            if (const ValueCodec* c = FindCodec(type); c && c->write) return c->write(value, ctx);
            if (const ValueCodecFamily* f = FindFamily(type); f && f->write)
                return f->write(type, value, ctx);
            return YAML::Node(YAML::NodeType::Null);
        }
    }
    return YAML::Node(YAML::NodeType::Null);
}

// Fills an object from a mapping, leaving it untouched if the mapping is null. The reserved names
// belong to the caller, as 'type' does for ReadPointer.
void ReadFields(const rt::TypeInfo& type, rt::Reflected* object, const YAML::Node& map,
                ReadContext& ctx, const std::vector<std::string_view>& reserved) {
    if (map.IsNull()) return;
    if (!map.IsMap()) WrongKind(map, "a mapping of " + type.fullName + " fields", ctx);
    std::vector<const rt::FieldInfo*> seen;
    ReadFieldMap(type, object, nullptr, map, ctx, reserved, false, seen);
}

void ReadStructFields(const rt::TypeInfo& type, void* value, const YAML::Node& map,
                      ReadContext& ctx) {
    std::vector<const rt::FieldInfo*> seen;
    // Starts as nested, so no key is special in a struct: a field called "fields" or "type" is
    // read directly.
    ReadFieldMap(type, nullptr, value, map, ctx, {}, true, seen);
}

void WriteFields(const rt::TypeInfo& type, const rt::Reflected* object, YAML::Node& map,
                 WriteContext& ctx, const std::vector<std::string_view>& reserved) {
    auto* self = const_cast<rt::Reflected*>(object);
    YAML::Node extra(YAML::NodeType::Map);
    // Base fields first, as they are declared.
    auto chain = type.Chain();
    // Going from base to derived also settles name clashes: a derived field overwrites the base
    // entry of the same name, matching the field that FindSerializedField picks when reading.
    for (auto t = chain.rbegin(); t != chain.rend(); ++t) {
        for (const auto& f : (*t)->fields) {
            if (!IsSerialized(f)) continue;
            void* p = f.owner->cast(self);
            if (!p) continue;
            YAML::Node v = WriteValue(*f.value, f.address(p), ctx);
            // A field whose name is reserved would be mistaken for the caller's key, so it goes
            // under "fields", where ReadFieldMap treats it as an ordinary field.
            if (IsReserved(f.SerializedName(), reserved))
                extra[f.SerializedName()] = v;
            else
                map[f.SerializedName()] = v;
        }
    }
    // Added only when needed, so most mappings stay flat.
    if (extra.size() > 0) map["fields"] = extra;
}

}  // namespace engine
