/*
 * Turns type names from stored data into registered types and, through each type's factory, into
 * objects. A name is first cleared of version, culture and key parts, then split into type and
 * module, looked up in the registry, and last tried against a table of former names. Scans over
 * the registry take a separate path, which filters by ignored modules. The former names and the
 * ignored list sit in one process-wide state behind a mutex, and the first scan freezes the list.
 */
#include "sdk/core/Utility/ReflectionUtility.h"

#include <mutex>
#include <unordered_map>

#include "runtime/core/Exceptions.h"
#include "sdk/core/Exceptions.h"

namespace Quorvane::Utility {

namespace {
struct State {
    std::mutex mutex;
    std::vector<std::string> ignored{"Engine", "Runtime"};
    // Set by the first GetAllTypes call, also when it comes through GetInheritingTypes; lookups by
    // name leave it alone.
    bool used = false;
    std::unordered_map<std::string, std::string> formerNames;  // former → current full name
};
// Allocated once and not deleted, so lookups made while other statics are being destroyed still
// find a live mutex and map.
State& S() {
    static State* s = new State();
    return *s;
}

// A prefix counts only when a dot follows it: "Engine" covers "Engine.UI" but not "EngineTools",
// whose character at index 6 is 'T'.
bool IsIgnoredModule(const std::string& module, const std::vector<std::string>& ignored) {
    for (const auto& m : ignored) {
        if (module == m) return true;
        if (module.size() > m.size() && module.compare(0, m.size(), m) == 0 &&
            module[m.size()] == '.')
            return true;
    }
    return false;
}

// Marks the list as used and copies it under one lock, so the caller can walk the copy without
// holding the mutex.
std::vector<std::string> IgnoredForUse() {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    s.used = true;
    return s.ignored;
}

bool IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           uint8_t(c) >= 0x80;
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Length of ", Version=d+.d+.d+.d+" at i (any character between the
// numbers, as the original pattern had it), or 0.
size_t VersionPart(std::string_view s, size_t i) {
    constexpr std::string_view kVersion = ", Version=";
    if (s.substr(i, kVersion.size()) != kVersion) return 0;
    size_t j = i + kVersion.size();
    for (int group = 0; group < 4; ++group) {
        if (group > 0) {
            if (j >= s.size()) return 0;
            ++j;  // the separator
        }
        size_t d = j;
        while (j < s.size() && IsDigit(s[j])) ++j;
        if (j == d) return 0;
    }
    return j - i;
}

// Length of a culture or key token part at i, or 0. An empty value still counts, since the key's
// own length is returned.
size_t KeyPart(std::string_view s, size_t i) {
    for (std::string_view key : {", Culture=", ", PublicKeyToken="}) {
        if (s.substr(i, key.size()) == key) {
            size_t j = i + key.size();
            while (j < s.size() && IsWordChar(s[j])) ++j;
            return j - i;
        }
    }
    return 0;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The table holds names, not pointers, so the current name is resolved in the registry at each
// lookup. The lock covers only the map and is released before the registry is called.
const rt::TypeInfo* FindFormer(std::string_view key) {
    auto& reg = rt::TypeRegistry::Instance();
    std::string current;
    {
        auto& s = S();
        std::lock_guard lock(s.mutex);
        auto it = s.formerNames.find(std::string(key));
        if (it == s.formerNames.end()) return nullptr;
        current = it->second;
    }
    return reg.Find(current);
}
}  // namespace

std::vector<std::string> ReflectionUtility::IgnoredAssemblies() {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    return s.ignored;
}

void ReflectionUtility::SetIgnoredAssemblies(std::vector<std::string> modules) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    if (!s.used) s.ignored = std::move(modules);
}

std::vector<const rt::TypeInfo*> ReflectionUtility::GetAllTypes() {
    auto ignored = IgnoredForUse();
    std::vector<const rt::TypeInfo*> out;
    for (const rt::TypeInfo* t : rt::TypeRegistry::Instance().All())
        if (!IsIgnoredModule(t->module, ignored)) out.push_back(t);
    return out;
}

const rt::TypeInfo* ReflectionUtility::GetType(std::string_view fullName) {
    return rt::TypeRegistry::Instance().Find(fullName);
}

bool ReflectionUtility::TryGetType(std::string_view name, const rt::TypeInfo*& type) {
    type = GetType(name);
    return type != nullptr;
}

std::string ReflectionUtility::StripAssemblyFullyQualifiedTypeName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        // Both part patterns start with a comma, so other characters are copied directly. A comma
        // that starts neither, such as the one before the module, is kept.
        if (name[i] == ',') {
            size_t cut = KeyPart(name, i);
            if (!cut) cut = VersionPart(name, i);
            if (cut) {
                i += cut;
                continue;
            }
        }
        out.push_back(name[i++]);
    }
    return out;
}

std::string ReflectionUtility::AssemblyQualifiedName(const rt::TypeInfo& type) {
    return type.module.empty() ? type.fullName : type.fullName + ", " + type.module;
}

const rt::TypeInfo* ReflectionUtility::GetTypeIncludingFormerNames(std::string_view name) {
    if (name.empty()) return nullptr;
    auto& reg = rt::TypeRegistry::Instance();
    std::string stripped = StripAssemblyFullyQualifiedTypeName(name);
    std::string_view typeName = stripped, module;
    // In a name such as "Box`1[[Item, Mod]]" the last comma belongs to the argument list, so it
    // must not be taken as the start of a module.
    bool generic = stripped.size() >= 2 && stripped.compare(stripped.size() - 2, 2, "]]") == 0;
    // "A.B, Mod" splits into "A.B" and "Mod". Both are views into stripped, which must stay
    // unchanged while they are in use.
    if (size_t comma = stripped.rfind(','); comma != std::string::npos && comma > 0 && !generic) {
        module = Trim(std::string_view(stripped).substr(comma + 1));
        typeName = Trim(std::string_view(stripped).substr(0, comma));
    }

    const rt::TypeInfo* t = nullptr;
    if (module.empty()) {
        t = reg.Find(stripped);
    } else if (const rt::TypeInfo* byName = reg.Find(typeName)) {
        // A stored module must be the type's own (types without one accept any).
        if (byName->module.empty() || byName->module == module) t = byName;
    }
    if (t) return t;
    if (generic) {
        // A generic name ending in its argument list carries no module of its
        // own; no generic type is registered, so it never resolves.
        Exceptions::Throw(rt::ArgumentException(
            "Invalid type name exception for type '" + std::string(name) +
            "'. Generic types names are required to have assembly name specified"));
        return nullptr;
    }
    // Former names, stored with or without their module.
    std::string base(typeName.substr(0, typeName.find('`')));
    std::string key = module.empty() ? base : base + ", " + std::string(module);
    if ((t = reg.Find(key))) return t;
    if ((t = FindFormer(key))) return t;
    // A former name registered as "Old.Name" is also found for "Old.Name, Mod": the key with the
    // module misses, then the bare name matches. The module is not compared with that of the type
    // found.
    if (!module.empty()) {
        if ((t = FindFormer(base))) return t;
    }
    return nullptr;
}

void ReflectionUtility::AddFormerTypeName(const rt::TypeInfo& current, std::string formerName) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    // Stripped in the same way as the names looked up, so both sides agree on the key. Registering
    // a former name again replaces its earlier target.
    s.formerNames[StripAssemblyFullyQualifiedTypeName(formerName)] = current.fullName;
}

std::unique_ptr<rt::Reflected> ReflectionUtility::CreateInstance(const rt::TypeInfo* type) {
    if (!type || type->IsAbstract() || !type->factory) return nullptr;
    return type->factory();
}

std::unique_ptr<rt::Reflected> ReflectionUtility::CreateInstance(std::string_view typeName,
                                                                 const rt::TypeInfo& expected) {
    const rt::TypeInfo* t = GetTypeIncludingFormerNames(typeName);
    // Checked before the factory runs, so a stored name cannot cause an object of an unrelated
    // type to be constructed.
    if (!t || !t->IsAssignableTo(expected)) return nullptr;
    return CreateInstance(t);
}

bool ReflectionUtility::InheritsOrImplements(const rt::TypeInfo& child,
                                             const rt::TypeInfo& parent) {
    return child.IsAssignableTo(parent);
}

std::vector<const rt::TypeInfo*> ReflectionUtility::GetInheritingTypes(
    const rt::TypeInfo& baseType, bool includeAbstract, bool includeInterfaces,
    std::string_view module, std::span<const rt::TypeInfo* const> excludedTypes,
    bool includeBaseType) {
    std::vector<const rt::TypeInfo*> out;
    for (const rt::TypeInfo* t : GetAllTypes()) {
        if (!module.empty() && t->module != module) continue;
        // Interfaces are sorted out first, so includeInterfaces alone decides on them, even where
        // they also count as abstract.
        if (t->IsInterface()) {
            if (!includeInterfaces) continue;
        } else if (t->IsAbstract() && !includeAbstract) {
            continue;
        }
        // Compared by address, so baseType has to be the registered object itself and not a copy.
        if (t == &baseType && !includeBaseType) continue;
        if (!InheritsOrImplements(*t, baseType)) continue;
        bool excluded = false;
        // Excluding a type also excludes what derives from it. Null entries are skipped.
        for (const rt::TypeInfo* e : excludedTypes)
            if (e && (t == e || t->IsAssignableTo(*e))) excluded = true;
        if (!excluded) out.push_back(t);
    }
    return out;
}

const rt::ValueType& ReflectionUtility::GetArrayTypeElementType(const rt::ValueType& type) {
    // A list without a recorded element type is refused too, which keeps the dereference below
    // valid.
    if (type.kind != rt::ValueKind::List || !type.element)
        throw rt::ArgumentException("Give type is not an array type");
    return *type.element;
}

std::vector<const rt::FieldInfo*> ReflectionUtility::GetAllFieldsForType(const rt::TypeInfo* type) {
    if (!type) return {};
    return type->AllFields();
}

}  // namespace Quorvane::Utility
