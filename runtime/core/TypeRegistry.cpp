/*
 * Stores type descriptions and answers lookups by C++ type, by current name or by former name.
 * Registration goes through Add, which owns each TypeInfo on the heap and indexes it, so the
 * pointers handed out stay valid as more types arrive. Inheritance queries walk the base pointers
 * from the most derived type upwards, and Create and Implementers rely on that walk to filter
 * candidates. The maps have no locking here, so registration must not overlap with lookups from
 * other threads.
 */
#include "runtime/core/TypeRegistry.h"

#include <stdexcept>

namespace rt {

const TypeInfo* ValueType::Target() const {
    // typeid(void) is the default of target and marks kinds without a registered type, such as
    // scalars and lists.
    if (target == std::type_index(typeid(void))) return nullptr;
    return TypeRegistry::Instance().Find(target);
}

bool TypeInfo::IsAssignableTo(const TypeInfo& other) const {
    for (const TypeInfo* t = this; t; t = t->base) {
        if (t == &other) return true;
        // Interfaces are searched recursively, so their own bases and interfaces count too. If
        // Button has base Control, and Control lists IClickable whose base is IInput, Button is
        // assignable to IInput: the walk reaches Control, then recurses through IClickable.
        for (const TypeInfo* i : t->interfaces)
            if (i->IsAssignableTo(other)) return true;
    }
    return false;
}

std::vector<const TypeInfo*> TypeInfo::Chain() const {
    std::vector<const TypeInfo*> out;
    for (const TypeInfo* t = this; t; t = t->base) out.push_back(t);
    return out;
}

std::vector<const FieldInfo*> TypeInfo::AllFields() const {
    std::vector<const FieldInfo*> out;
    for (const TypeInfo* t = this; t; t = t->base)
        for (const auto& f : t->fields) out.push_back(&f);
    return out;
}

const FieldInfo* TypeInfo::FindField(std::string_view n) const {
    for (const TypeInfo* t = this; t; t = t->base)
        for (const auto& f : t->fields)
            if (f.name == n) return &f;
    return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(std::string_view n) const {
    for (const TypeInfo* t = this; t; t = t->base)
        for (const auto& m : t->methods)
            if (m.name == n) return &m;
    return nullptr;
}

std::optional<int64_t> TypeInfo::EnumValue(std::string_view n) const {
    for (const auto& e : enumEntries)
        if (e.name == n) return e.value;
    return std::nullopt;
}

const EnumEntry* TypeInfo::EnumEntryOf(int64_t value) const {
    // When several entries share a value, the first one declared is returned.
    for (const auto& e : enumEntries)
        if (e.value == value) return &e;
    return nullptr;
}

TypeRegistry& TypeRegistry::Instance() {
    static TypeRegistry registry;
    return registry;
}

void ThrowUnregistered(const char* what, const std::string& forType) {
    // Base and interface pointers are resolved during registration, so a base must be registered
    // before the types that name it. The text in what comes from typeid and its spelling depends
    // on the compiler.
    throw std::logic_error(std::string("type registry: base or interface ") + what + " of " +
                           forType + " is not registered");
}

TypeInfo& TypeRegistry::Add(std::type_index cpp, std::string fullName, std::string module,
                            bool& existed) {
    // A known C++ type returns before the name check, so the name passed on a repeat is ignored.
    if (auto it = byCpp_.find(cpp); it != byCpp_.end()) {
        existed = true;
        return *it->second;
    }
    // Current and former names share one namespace, which keeps lookup by name unambiguous.
    if (byName_.count(fullName) || byFormerName_.count(fullName))
        throw std::logic_error("type registry: name claimed twice: " + fullName);
    existed = false;
    auto info = std::make_unique<TypeInfo>();
    info->cpp = cpp;
    info->fullName = std::move(fullName);
    info->module = std::move(module);
    // Nested types are "Outer+Inner"; the namespace is everything before the
    // last dot of the outermost name.
    std::string_view full = info->fullName;
    // For "Game.Ui.Panel+Row", outer is "Game.Ui.Panel", ns becomes "Game.Ui" and name becomes
    // "Row". A plain "Row" gets an empty ns and keeps its full name as its name.
    auto plus = full.rfind('+');
    std::string_view outer = plus == std::string_view::npos ? full : full.substr(0, plus);
    auto dot = outer.rfind('.');
    info->ns = dot == std::string_view::npos ? "" : std::string(outer.substr(0, dot));
    auto lastSep = full.find_last_of(".+");
    info->name =
        lastSep == std::string_view::npos ? info->fullName : std::string(full.substr(lastSep + 1));
    // Taken before info is moved into types_; the object itself does not move, so the reference
    // and the map entries remain good.
    TypeInfo& ref = *info;
    byCpp_[cpp] = &ref;
    byName_[ref.fullName] = &ref;
    order_.push_back(&ref);
    types_.push_back(std::move(info));
    return ref;
}

void TypeRegistry::AddFormerName(TypeInfo& t, std::string name) {
    // This also refuses a type's own current name as its former name.
    if (byName_.count(name) || byFormerName_.count(name))
        throw std::logic_error("type registry: former name claimed twice: " + name);
    byFormerName_[name] = &t;
    t.formerNames.push_back(std::move(name));
}

const TypeInfo* TypeRegistry::Find(std::string_view name) const {
    std::string key(name);
    if (auto it = byName_.find(key); it != byName_.end()) return it->second;
    if (auto it = byFormerName_.find(key); it != byFormerName_.end()) return it->second;
    return nullptr;
}

const TypeInfo* TypeRegistry::Find(std::type_index type) const {
    auto it = byCpp_.find(type);
    return it == byCpp_.end() ? nullptr : it->second;
}

std::unique_ptr<Reflected> TypeRegistry::Create(std::string_view name, const TypeInfo& expected,
                                                std::string* error) const {
    const TypeInfo* t = Find(name);
    auto fail = [&](std::string why) -> std::unique_ptr<Reflected> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    if (!t) return fail("unknown type '" + std::string(name) + "'");
    // Checked before the factory is called, so a name from data cannot construct an object of an
    // unrelated type. On success *error is left unchanged.
    if (!t->IsAssignableTo(expected))
        return fail("type '" + t->fullName + "' is not assignable to '" + expected.fullName + "'");
    if (t->IsAbstract() || !t->factory) return fail("type '" + t->fullName + "' cannot be created");
    return t->factory();
}

std::vector<const TypeInfo*> TypeRegistry::Implementers(const TypeInfo& iface) const {
    std::vector<const TypeInfo*> out;
    for (const TypeInfo* t : order_)
        if (t != &iface && t->factory && !t->IsAbstract() && t->IsAssignableTo(iface))
            out.push_back(t);
    return out;
}

}  // namespace rt
