#pragma once
// Fills typed objects from a property tree by reflection over the type
// registry. A "core_InstanceType" tag picks the concrete type only when it
// names a registered type assignable to the one expected; any other tag is
// refused with a logged error. Conversion failures are logged and the field
// keeps what it could hold.

#include <any>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/core/TypeRegistry.h"
#include "sdk/core/PropertyTree.h"
#include "sdk/core/Serialization/Json/JsonProperty.h"

namespace Quorvane::Serialization::Json {

struct DeserializationArgs {
    std::unordered_map<const rt::TypeInfo*, std::vector<const rt::FieldInfo*>> fieldCache;
    int depth = 0;  // nesting of the value being read
};

class JsonDeserializer {
public:
    static constexpr int MaxDepth = 256;

    static std::shared_ptr<rt::Reflected> DeserializeFromPropertyTree(
        const rt::TypeInfo* type, const std::shared_ptr<PropertyTree>& tree);
    static std::shared_ptr<rt::Reflected> DeserializeFromPropertyTree(
        const rt::TypeInfo* type, const std::shared_ptr<PropertyTree>& tree,
        DeserializationArgs& args);
    // Fills the value at `value`, of the described type (struct, list, map,
    // shared_ptr), from a tree.
    static void DeserializeInto(void* value, const rt::ValueType& type,
                                const std::shared_ptr<PropertyTree>& tree,
                                DeserializationArgs& args);
    // The untyped read: an object becomes an rt::OrderedMap<std::any>, an
    // array a std::vector<std::any> in index order, a leaf its text
    // (std::string) and null an empty std::any.
    static std::any DeserializeUntyped(const PropertyTree& tree);

    // Converts leaf text to the described type and stores it at `value`.
    // False when the text does not convert; the value then holds the type's
    // failure value (0, false, empty) where it can hold one, and is left as
    // it was otherwise. A kind outside the enumeration is an
    // argument-out-of-range error.
    static bool TryParseValueType(const rt::ValueType& type, std::string_view text, void* value,
                                  JsonObjectType kind);
    // As TryParseValueType, logging a failure with `name` for the message.
    static void GetSerializedValue(const rt::ValueType& type, std::string_view text,
                                   std::string_view name, JsonObjectType kind, void* value);
    // "null" stores the field's empty value; other text is converted.
    static void ParseAndSetFieldValue(const rt::FieldInfo& field, void* fieldAddress,
                                      std::string_view text, JsonObjectType kind);
    // The field named by the key, else the field aliased by it.
    static const rt::FieldInfo* GetFieldForKey(std::string_view key, const rt::TypeInfo& type,
                                               DeserializationArgs& args);

    // Containers are gone; always a not-supported error.
    [[noreturn]] static void DeserializeFromContainer();
};

}  // namespace Quorvane::Serialization::Json
