#pragma once
// Shared rules of the JSON reader and writer: which fields take part, what a
// number is, how scalars are written, and the pretty printer.

#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/TypeRegistry.h"

namespace Quorvane::Serialization::Json {

struct JsonUtility {
    // Value kinds written as bare numbers.
    static constexpr rt::ValueKind NumberTypes[] = {rt::ValueKind::Int32, rt::ValueKind::UInt32,
                                                    rt::ValueKind::Int64, rt::ValueKind::UInt64,
                                                    rt::ValueKind::Float, rt::ValueKind::Double};
    static bool IsNumberType(rt::ValueKind k);

    // The JSON number grammar over the whole text.
    static bool IsValidJsonNumber(std::string_view text);

    // Fields that take part in JSON, own fields first, then each base's.
    // Fields carrying any marker of `ignoredMarks` are left out.
    static std::vector<const rt::FieldInfo*> GetSerializableFields(
        const rt::TypeInfo& type, rt::FieldMarks ignoredMarks = rt::FieldMarks::None);
    static bool IsSerializable(const rt::FieldInfo& field,
                               rt::FieldMarks ignoredMarks = rt::FieldMarks::None);

    // ASCII letters compared without case, everything else exactly.
    static bool EqualsIgnoreCase(std::string_view a, std::string_view b);

    // Appends text with the writer's escapes (see Json::Escape).
    static void AppendEscaped(std::string& out, std::string_view text);

    // Re-indents compact JSON with tabs and line feeds.
    static std::string PrettyPrintJson(std::string_view json);
};

}  // namespace Quorvane::Serialization::Json
