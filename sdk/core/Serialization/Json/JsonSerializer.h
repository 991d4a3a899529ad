#pragma once
// Writes object graphs as compact JSON by reflection over the type registry:
// serialisable fields by name, own class first; enums as integers; absent
// references as null; type tags where a field's declared type is abstract.
// Failures are logged and the writer goes on: a value it cannot write
// becomes null, so the output is always valid JSON.

#include <string>
#include <string_view>
#include <type_traits>

#include "runtime/core/TypeRegistry.h"
#include "sdk/core/Serialization/Json/JsonInterfaces.h"

namespace Quorvane::Serialization::Json {

struct JsonSerializationArgs {
    // Fields carrying any of these markers are left out.
    rt::FieldMarks dontSerializeFieldAttributesTypes = rt::FieldMarks::None;
    // The root object when it is a generic data provider.
    const IGenericDataProvider* dataProvider = nullptr;
    // Where the value written sits below the root: field names and element
    // indexes joined by "/"; generic data is looked up by it.
    std::string currentPath;
};

class JsonSerializer {
public:
    static constexpr std::string_view EncodedTypeKey = "core_InstanceType";
    static constexpr std::string_view EncodedValueKey = "core_InstanceValue";
    // Deeper object graphs (cycles, above all) are cut off with null.
    static constexpr int MaxDepth = 256;

    // An object by its runtime type.
    static std::string Serialize(const rt::Reflected& object);
    static std::string Serialize(const rt::Reflected& object, JsonSerializationArgs args);
    // Any described value (struct, list, map, scalar, shared_ptr).
    template <class T>
    requires(!std::is_base_of_v<rt::Reflected, T>) static std::string Serialize(const T& value) {
        JsonSerializationArgs args;
        return SerializeValue(&value, rt::ValueTypeOf<T>(), args);
    }
    static std::string SerializeValue(const void* value, const rt::ValueType& type,
                                      const JsonSerializationArgs& args);
    // Appends instead of returning.
    static void AppendObject(std::string& out, const rt::Reflected& object,
                             const JsonSerializationArgs& args = {});

    // Whether an object written for this field carries its type tag.
    static bool ShouldEncodeInstanceType(const rt::FieldInfo* field, const rt::TypeInfo& type);
};

}  // namespace Quorvane::Serialization::Json
