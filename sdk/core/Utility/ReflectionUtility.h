#pragma once
// Type lookup by stored name (also by former names) and creation by type or
// name, over rt::TypeRegistry. Names from outside input only ever resolve to
// registered types.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/TypeRegistry.h"

namespace Quorvane::Utility {

struct ReflectionUtility {
    // Modules whose types are left out of GetAllTypes and GetInheritingTypes:
    // the engine's and the runtime's own. An entry also covers its dotted
    // sub-modules ("Engine" covers "Engine.InputSystem"). Replacing the list
    // after the first lookup has no effect.
    static std::vector<std::string> IgnoredAssemblies();
    static void SetIgnoredAssemblies(std::vector<std::string> modules);

    // The registered types outside the ignored modules, in registration order.
    static std::vector<const rt::TypeInfo*> GetAllTypes();
    // By full name (current or former); null when unknown.
    static const rt::TypeInfo* GetType(std::string_view fullName);
    static bool TryGetType(std::string_view name, const rt::TypeInfo*& type);

    // Drops ", Version=…", ", Culture=…" and ", PublicKeyToken=…" parts.
    static std::string StripAssemblyFullyQualifiedTypeName(std::string_view name);
    // "Full.Name, Module" (just the full name when the type has no module).
    static std::string AssemblyQualifiedName(const rt::TypeInfo& type);
    // The lookup for every stored type name: "Full.Name" or "Full.Name, Module",
    // current names first, then former ones.
    static const rt::TypeInfo* GetTypeIncludingFormerNames(std::string_view name);
    static void AddFormerTypeName(const rt::TypeInfo& current, std::string formerName);

    // Null for no type, or one that cannot be created.
    static std::unique_ptr<rt::Reflected> CreateInstance(const rt::TypeInfo* type);
    // Resolves the name first; creates only a type assignable to `expected`.
    static std::unique_ptr<rt::Reflected> CreateInstance(std::string_view typeName,
                                                         const rt::TypeInfo& expected);

    static std::vector<const rt::TypeInfo*> GetInheritingTypes(
        const rt::TypeInfo& baseType, bool includeAbstract = false, bool includeInterfaces = false,
        std::string_view module = {}, std::span<const rt::TypeInfo* const> excludedTypes = {},
        bool includeBaseType = false);
    static bool InheritsOrImplements(const rt::TypeInfo& child, const rt::TypeInfo& parent);
    // Lists are the one sequence kind and ordered maps the one dictionary kind.
    static bool IsListOrArray(const rt::ValueType& type) {
        return type.kind == rt::ValueKind::List;
    }
    static bool IsDictionary(const rt::ValueType& type) { return type.kind == rt::ValueKind::Map; }
    // The element type of a list; an argument error for any other type.
    static const rt::ValueType& GetArrayTypeElementType(const rt::ValueType& type);
    // Own fields first, then each base's; empty for no type.
    static std::vector<const rt::FieldInfo*> GetAllFieldsForType(const rt::TypeInfo* type);
};

}  // namespace Quorvane::Utility
