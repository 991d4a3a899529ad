#pragma once
// The type registry stands in for run-time reflection: names (current and
// former), bases and interfaces, flags, enum tables, factories, fields in
// declaration order with their markers, and the methods that data may bind to.
// It is filled by one explicit registration function per library, called in
// library order; nothing registers itself.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/core/Reflected.h"

namespace rt {

struct TypeInfo;

enum class FieldMarks : uint32_t {
    None = 0,
    Public = 1u << 0,
    SerializeToJson = 1u << 1,
    DontSerializeToJson = 1u << 2,
    NonSerialized = 1u << 3,
    EngineSerializeField = 1u << 4,
    AsString = 1u << 5,
    EncodeInstanceType = 1u << 6,
    GenericObject = 1u << 7,
    DontSerializeToConfig = 1u << 8,
    Alias = 1u << 9,
};
constexpr FieldMarks operator|(FieldMarks a, FieldMarks b) {
    return FieldMarks(uint32_t(a) | uint32_t(b));
}
constexpr FieldMarks operator&(FieldMarks a, FieldMarks b) {
    return FieldMarks(uint32_t(a) & uint32_t(b));
}
constexpr bool Has(FieldMarks set, FieldMarks m) {
    return (uint32_t(set) & uint32_t(m)) != 0;
}

enum class TypeFlags : uint32_t {
    None = 0,
    Abstract = 1u << 0,
    Interface = 1u << 1,
    Enum = 1u << 2,
    FlagsEnum = 1u << 3,
    Obsolete = 1u << 4,
    Struct = 1u << 5,  // a value type held inline, not created by name
    EncodeInstanceType = 1u << 6,
    SerializeDirectly = 1u << 7,
    AsString = 1u << 8,
};
constexpr TypeFlags operator|(TypeFlags a, TypeFlags b) {
    return TypeFlags(uint32_t(a) | uint32_t(b));
}
constexpr bool Has(TypeFlags set, TypeFlags m) {
    return (uint32_t(set) & uint32_t(m)) != 0;
}

// An insertion-ordered string-keyed map, the form dictionaries take in data.
template <class V>
using OrderedMap = std::vector<std::pair<std::string, V>>;

enum class ValueKind {
    Bool,
    Int32,
    Int64,
    UInt32,
    UInt64,
    Float,
    Double,
    String,     // std::string
    OptString,  // std::optional<std::string>: absent and empty differ
    Enum,       // a registered enum, read and written as int64
    Pointer,    // std::shared_ptr<T>, T a registered rt::Reflected
    Struct,     // a registered value type held inline
    List,       // std::vector<E>
    Map,        // rt::OrderedMap<E>
    Custom,     // a type another layer knows (handles, vectors, asset links)
};

// Describes one C++ type as a field or element type and how to reach its
// value through an untyped address.
struct ValueType {
    ValueKind kind = ValueKind::Custom;
    std::type_index cpp = typeid(void);
    std::string customName;                 // for Custom: the codec's key
    std::type_index target = typeid(void);  // Enum, Pointer, Struct: the registered type
    const ValueType* element = nullptr;     // List, Map
    // Copy-assigns a whole value (null when the type cannot be copied).
    void (*assign)(void* dst, const void* src) = nullptr;

    // Enum
    int64_t (*getEnum)(const void*) = nullptr;
    void (*setEnum)(void*, int64_t) = nullptr;
    // Pointer
    std::shared_ptr<Reflected> (*getPointer)(const void*) = nullptr;
    bool (*setPointer)(void*, std::shared_ptr<Reflected>) = nullptr;  // false: wrong type
    // List
    size_t (*size)(const void*) = nullptr;
    void (*resize)(void*, size_t) = nullptr;
    void* (*at)(void*, size_t) = nullptr;
    // Map
    const std::string& (*keyAt)(const void*, size_t) = nullptr;
    void* (*emplace)(void*, const std::string&) = nullptr;  // replaces an equal key
    void (*clear)(void*) = nullptr;

    const TypeInfo* Target() const;  // the registered type, or null
};

template <class T, class Enable = void>
struct ValueTraits;
// Specialise to true for a type another layer describes itself (kind Custom),
// alongside its ValueTraits specialisation.
template <class T>
struct IsCustomValue : std::false_type {};
template <class T>
const ValueType& ValueTypeOf();

struct FieldInfo {
    std::string name;
    std::string alias;  // empty unless Alias is marked
    FieldMarks marks = FieldMarks::Public;
    const ValueType* value = nullptr;
    const TypeInfo* owner = nullptr;
    // self is a pointer to the declaring type (see TypeInfo::Cast).
    std::function<void*(void* self)> address;

    const std::string& SerializedName() const { return alias.empty() ? name : alias; }
};

struct MethodInfo {
    std::string name;
    const ValueType* arg = nullptr;  // null: takes no argument
    const TypeInfo* owner = nullptr;
    // self is a pointer to the declaring type; arg points to a value of arg's type.
    std::function<void(void* self, const void* arg)> invoke;
};

struct EnumEntry {
    std::string name;
    int64_t value;
};

struct TypeInfo {
    std::string fullName;  // dotted, nested types joined by '+'
    std::string ns;
    std::string name;  // simple name
    std::string module;
    std::vector<std::string> formerNames;
    const TypeInfo* base = nullptr;
    std::vector<const TypeInfo*> interfaces;
    TypeFlags flags = TypeFlags::None;
    std::type_index cpp = typeid(void);
    std::vector<EnumEntry> enumEntries;
    std::vector<FieldInfo> fields;  // own fields, declaration order
    std::vector<MethodInfo> methods;
    std::vector<std::any> attributes;
    std::function<std::unique_ptr<Reflected>()> factory;  // null: no parameterless creation
    void* (*cast)(Reflected*) = nullptr;  // Reflected* to this type's pointer, or null

    bool IsAbstract() const { return Has(flags, TypeFlags::Abstract | TypeFlags::Interface); }
    bool IsInterface() const { return Has(flags, TypeFlags::Interface); }
    bool IsEnum() const { return Has(flags, TypeFlags::Enum); }
    bool IsFlags() const { return Has(flags, TypeFlags::FlagsEnum); }
    bool IsStruct() const { return Has(flags, TypeFlags::Struct); }

    // True when a value of this type can be used where `other` is expected:
    // the same type, a base in the chain or an implemented interface.
    bool IsAssignableTo(const TypeInfo& other) const;
    // This type, then its bases, most derived first.
    std::vector<const TypeInfo*> Chain() const;
    // Own fields first, then the base's, recursively.
    std::vector<const FieldInfo*> AllFields() const;
    const FieldInfo* FindField(std::string_view name) const;
    const MethodInfo* FindMethod(std::string_view name) const;
    std::optional<int64_t> EnumValue(std::string_view name) const;
    const EnumEntry* EnumEntryOf(int64_t value) const;

    template <class A>
    const A* Attribute() const {
        for (const auto& a : attributes)
            if (auto p = std::any_cast<A>(&a)) return p;
        return nullptr;
    }
};

template <class T>
class TypeBuilder;

class TypeRegistry {
public:
    static TypeRegistry& Instance();

    // Registers T under its dotted full name; registering the same C++ type
    // again returns the existing entry untouched.
    template <class T>
    TypeBuilder<T> Register(std::string fullName, std::string module = {});

    const TypeInfo* Find(std::string_view name) const;  // current, then former names
    const TypeInfo* Find(std::type_index type) const;
    template <class T>
    const TypeInfo* Of() const {
        return Find(std::type_index(typeid(T)));
    }
    const TypeInfo* TypeOf(const Reflected& o) const { return Find(std::type_index(typeid(o))); }

    // Creates a registered, creatable type by name, only when it is assignable
    // to `expected`. On refusal returns null and explains in *error.
    std::unique_ptr<Reflected> Create(std::string_view name, const TypeInfo& expected,
                                      std::string* error = nullptr) const;
    template <class T>
    std::unique_ptr<T> Create(std::string_view name, std::string* error = nullptr) const {
        auto expected = Of<T>();
        if (!expected) {
            if (error) *error = "expected type is not registered";
            return nullptr;
        }
        auto o = Create(name, *expected, error);
        auto* p = dynamic_cast<T*>(o.get());
        if (!p) return nullptr;
        o.release();
        return std::unique_ptr<T>(p);
    }

    // Every registered type assignable to `iface` that can be created, in
    // registration order.
    std::vector<const TypeInfo*> Implementers(const TypeInfo& iface) const;
    const std::vector<const TypeInfo*>& All() const { return order_; }

private:
    TypeInfo& Add(std::type_index cpp, std::string fullName, std::string module, bool& existed);
    void AddFormerName(TypeInfo& t, std::string name);
    template <class T>
    friend class TypeBuilder;

    std::vector<std::unique_ptr<TypeInfo>> types_;
    std::vector<const TypeInfo*> order_;
    std::unordered_map<std::type_index, TypeInfo*> byCpp_;
    std::unordered_map<std::string, TypeInfo*> byName_;
    std::unordered_map<std::string, TypeInfo*> byFormerName_;
};

template <class T>
class TypeBuilder {
public:
    TypeBuilder(TypeRegistry& reg, TypeInfo& info, bool existed)
        : reg_(reg), info_(info), existed_(existed) {}

    bool Existed() const { return existed_; }
    TypeInfo& Info() { return info_; }

    template <class B>
    TypeBuilder& Base() {
        static_assert(std::is_base_of_v<B, T>);
        if (existed_) return *this;
        info_.base = Require<B>();
        return *this;
    }
    template <class I>
    TypeBuilder& Interface() {
        static_assert(std::is_base_of_v<I, T>);
        if (existed_) return *this;
        info_.interfaces.push_back(Require<I>());
        return *this;
    }
    TypeBuilder& Flags(TypeFlags f) {
        if (existed_) return *this;
        info_.flags = info_.flags | f;
        if (Has(f, TypeFlags::Abstract | TypeFlags::Interface)) info_.factory = nullptr;
        return *this;
    }
    TypeBuilder& Abstract() { return Flags(TypeFlags::Abstract); }
    TypeBuilder& AsInterface() { return Flags(TypeFlags::Interface); }
    TypeBuilder& Former(std::string name) {
        // Registering again keeps the first description, but a former name
        // claimed by another type is still refused.
        if (!existed_ || reg_.Find(name) != &info_) reg_.AddFormerName(info_, std::move(name));
        return *this;
    }
    TypeBuilder& Values(std::vector<EnumEntry> entries) {
        static_assert(std::is_enum_v<T>);
        if (!existed_) info_.enumEntries = std::move(entries);
        return *this;
    }
    template <class M, class C>
    TypeBuilder& Field(std::string name, M C::*member, FieldMarks marks = FieldMarks::Public,
                       std::string alias = {}) {
        if (existed_) return *this;
        FieldInfo f;
        f.name = std::move(name);
        f.alias = std::move(alias);
        f.marks = f.alias.empty() ? marks : (marks | FieldMarks::Alias);
        f.value = &ValueTypeOf<M>();
        f.owner = &info_;
        f.address = [member](void* self) -> void* {
            return &(static_cast<C*>(static_cast<T*>(self))->*member);
        };
        info_.fields.push_back(std::move(f));
        return *this;
    }
    template <class C>
    TypeBuilder& Method(std::string name, void (C::*fn)()) {
        if (existed_) return *this;
        MethodInfo m;
        m.name = std::move(name);
        m.owner = &info_;
        m.invoke = [fn](void* self, const void*) { (static_cast<T*>(self)->*fn)(); };
        static_assert(std::is_base_of_v<C, T>);
        info_.methods.push_back(std::move(m));
        return *this;
    }
    template <class C, class A>
    TypeBuilder& Method(std::string name, void (C::*fn)(A)) {
        static_assert(std::is_base_of_v<C, T>);
        using Arg = std::remove_cvref_t<A>;
        if (existed_) return *this;
        MethodInfo m;
        m.name = std::move(name);
        m.owner = &info_;
        m.arg = &ValueTypeOf<Arg>();
        m.invoke = [fn](void* self, const void* arg) {
            (static_cast<T*>(self)->*fn)(*static_cast<const Arg*>(arg));
        };
        info_.methods.push_back(std::move(m));
        return *this;
    }
    template <class A>
    TypeBuilder& Attribute(A a) {
        if (!existed_) info_.attributes.emplace_back(std::move(a));
        return *this;
    }
    // Replaces the parameterless factory (for types built another way).
    TypeBuilder& Factory(std::function<std::unique_ptr<Reflected>()> f) {
        if (!existed_) info_.factory = std::move(f);
        return *this;
    }

private:
    template <class B>
    const TypeInfo* Require();

    TypeRegistry& reg_;
    TypeInfo& info_;
    bool existed_;
};

void ThrowUnregistered(const char* what, const std::string& forType);

template <class T>
template <class B>
const TypeInfo* TypeBuilder<T>::Require() {
    auto t = reg_.Of<B>();
    if (!t) ThrowUnregistered(typeid(B).name(), info_.fullName);
    return t;
}

template <class T>
TypeBuilder<T> TypeRegistry::Register(std::string fullName, std::string module) {
    bool existed = false;
    TypeInfo& info =
        Add(std::type_index(typeid(T)), std::move(fullName), std::move(module), existed);
    if (!existed) {
        if constexpr (std::is_enum_v<T>) {
            info.flags = info.flags | TypeFlags::Enum;
        } else if constexpr (std::is_base_of_v<Reflected, T>) {
            info.cast = [](Reflected* o) -> void* { return dynamic_cast<T*>(o); };
            if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
                info.factory = [] { return std::unique_ptr<Reflected>(new T()); };
            } else if constexpr (std::is_abstract_v<T>) {
                info.flags = info.flags | TypeFlags::Abstract;
            }
        } else if constexpr (std::is_class_v<T>) {
            if constexpr (!std::is_polymorphic_v<T>) info.flags = info.flags | TypeFlags::Struct;
        }
    }
    return TypeBuilder<T>(*this, info, existed);
}

// ---- value traits -------------------------------------------------------

namespace detail {
template <class T>
ValueType Scalar(ValueKind k) {
    ValueType v;
    v.kind = k;
    v.cpp = typeid(T);
    if constexpr (std::is_copy_assignable_v<T>)
        v.assign = [](void* d, const void* s) { *static_cast<T*>(d) = *static_cast<const T*>(s); };
    return v;
}
template <class T>
struct IsVector : std::false_type {};
template <class E, class A>
struct IsVector<std::vector<E, A>> : std::true_type {};
template <class T>
struct IsOrderedMap : std::false_type {};
template <class V>
struct IsOrderedMap<std::vector<std::pair<std::string, V>>> : std::true_type {};
template <class T>
struct IsSharedPtr : std::false_type {};
template <class E>
struct IsSharedPtr<std::shared_ptr<E>> : std::true_type {};
}  // namespace detail

#define RT_SCALAR_TRAIT(T, K)                                                   \
    template <>                                                                 \
    struct ValueTraits<T> {                                                     \
        static ValueType Describe() { return detail::Scalar<T>(ValueKind::K); } \
    };
RT_SCALAR_TRAIT(bool, Bool)
RT_SCALAR_TRAIT(int32_t, Int32)
RT_SCALAR_TRAIT(int64_t, Int64)
RT_SCALAR_TRAIT(uint32_t, UInt32)
RT_SCALAR_TRAIT(uint64_t, UInt64)
RT_SCALAR_TRAIT(float, Float)
RT_SCALAR_TRAIT(double, Double)
RT_SCALAR_TRAIT(std::string, String)
RT_SCALAR_TRAIT(std::optional<std::string>, OptString)
#undef RT_SCALAR_TRAIT

template <class T>
struct ValueTraits<T, std::enable_if_t<std::is_enum_v<T>>> {
    static ValueType Describe() {
        ValueType v = detail::Scalar<T>(ValueKind::Enum);
        v.target = typeid(T);
        v.getEnum = [](const void* p) { return int64_t(*static_cast<const T*>(p)); };
        v.setEnum = [](void* p, int64_t x) { *static_cast<T*>(p) = T(x); };
        return v;
    }
};

template <class E>
struct ValueTraits<std::shared_ptr<E>, std::enable_if_t<std::is_base_of_v<Reflected, E>>> {
    static ValueType Describe() {
        ValueType v = detail::Scalar<std::shared_ptr<E>>(ValueKind::Pointer);
        v.target = typeid(E);
        v.getPointer = [](const void* p) -> std::shared_ptr<Reflected> {
            return *static_cast<const std::shared_ptr<E>*>(p);
        };
        v.setPointer = [](void* p, std::shared_ptr<Reflected> o) {
            auto& dst = *static_cast<std::shared_ptr<E>*>(p);
            if (!o) {
                dst.reset();
                return true;
            }
            auto typed = std::dynamic_pointer_cast<E>(o);
            if (!typed) return false;
            dst = std::move(typed);
            return true;
        };
        return v;
    }
};

template <class V>
struct ValueTraits<std::vector<std::pair<std::string, V>>> {
    using M = std::vector<std::pair<std::string, V>>;
    static ValueType Describe() {
        ValueType v = detail::Scalar<M>(ValueKind::Map);
        v.element = &ValueTypeOf<V>();
        v.size = [](const void* p) { return static_cast<const M*>(p)->size(); };
        v.at = [](void* p, size_t i) -> void* { return &(*static_cast<M*>(p))[i].second; };
        v.keyAt = [](const void* p, size_t i) -> const std::string& {
            return (*static_cast<const M*>(p))[i].first;
        };
        v.emplace = [](void* p, const std::string& key) -> void* {
            auto& m = *static_cast<M*>(p);
            for (auto& kv : m)
                if (kv.first == key) {
                    kv.second = V{};
                    return &kv.second;
                }
            m.emplace_back(key, V{});
            return &m.back().second;
        };
        v.clear = [](void* p) { static_cast<M*>(p)->clear(); };
        return v;
    }
};

template <class E, class A>
struct ValueTraits<std::vector<E, A>,
                   std::enable_if_t<!detail::IsOrderedMap<std::vector<E, A>>::value>> {
    using L = std::vector<E, A>;
    static ValueType Describe() {
        ValueType v = detail::Scalar<L>(ValueKind::List);
        v.element = &ValueTypeOf<E>();
        v.size = [](const void* p) { return static_cast<const L*>(p)->size(); };
        v.resize = [](void* p, size_t n) { static_cast<L*>(p)->resize(n); };
        if constexpr (!std::is_same_v<E, bool>) {
            v.at = [](void* p, size_t i) -> void* { return &(*static_cast<L*>(p))[i]; };
        }
        return v;
    }
};

// Any other class is a registered value type held inline; another layer may
// specialise ValueTraits for its own types with kind Custom.
template <class T>
struct ValueTraits<
    T, std::enable_if_t<std::is_class_v<T> && !detail::IsVector<T>::value &&
                        !detail::IsSharedPtr<T>::value && !std::is_same_v<T, std::string> &&
                        !std::is_same_v<T, std::optional<std::string>> &&
                        !std::is_base_of_v<Reflected, T> && !IsCustomValue<T>::value>> {
    static ValueType Describe() {
        ValueType v = detail::Scalar<T>(ValueKind::Struct);
        v.target = typeid(T);
        return v;
    }
};

template <class T>
ValueType CustomValueType(std::string name) {
    ValueType v = detail::Scalar<T>(ValueKind::Custom);
    v.customName = std::move(name);
    return v;
}

template <class T>
const ValueType& ValueTypeOf() {
    static const ValueType v = ValueTraits<T>::Describe();
    return v;
}

}  // namespace rt
