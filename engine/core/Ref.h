#pragma once
// Generation-checked weak handles to engine objects and components. Every
// handle names its world (as a body id names its Box2D world): the world's
// slot and that slot's generation, then the entry in the world's own table.
// A handle reads as empty once its target has been destroyed or its world is
// gone. Main thread only.

#include <cstdint>
#include <functional>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "runtime/core/TypeRegistry.h"

namespace engine {

class Object;
class Component;

namespace detail {
struct HandleEntry {
    void* target = nullptr;
    uint32_t generation = 1;
};
struct Handle {
    uint32_t index = 0;
    uint32_t generation = 0;
    uint16_t world = 0;  // the world's slot; 0 is never a world's
    uint16_t worldGeneration = 0;
    bool operator==(const Handle&) const = default;
};
// One per world. Entry 0 is never handed out.
class HandleTable {
public:
    HandleTable() : entries_(1) {}
    Handle Allocate(void* target, uint16_t world, uint16_t worldGeneration);
    void Release(const Handle& h);
    const HandleEntry* Find(uint32_t index) const {
        return index < entries_.size() ? &entries_[index] : nullptr;
    }

private:
    std::vector<HandleEntry> entries_;
    std::vector<uint32_t> free_;
};
// The live worlds' tables by slot: the one list that spans worlds, so that a
// handle can find its own.
struct WorldSlot {
    HandleTable* table = nullptr;
    uint16_t generation = 0;
};
inline std::vector<WorldSlot> g_worldSlots(1);

inline const HandleEntry* FindHandle(const Handle& h) {
    if (h.world >= g_worldSlots.size()) return nullptr;
    const WorldSlot& s = g_worldSlots[h.world];
    if (!s.table || s.generation != h.worldGeneration) return nullptr;
    const HandleEntry* e = s.table->Find(h.index);
    return e && e->generation == h.generation ? e : nullptr;
}
}  // namespace detail

template <class T>
class Ref {
    // Checked where the target is used, so a Ref<T> member may name a
    // class that is only declared yet.
    static constexpr bool CheckTarget() {
        static_assert(std::is_same_v<T, Object> || std::is_base_of_v<Component, T>,
                      "Ref<T> holds an engine Object or a Component");
        return true;
    }
    using Stored = std::conditional_t<std::is_same_v<T, Object>, Object, Component>;

public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) {
        if (target) h_ = target->HandleOf();
    }
    Ref(T& target) : Ref(&target) {}
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U> && !std::is_same_v<T, U>>>
    Ref(const Ref<U>& other) : h_(other.h_) {}

    T* Get() const {
        static_assert(CheckTarget());
        const detail::HandleEntry* e = detail::FindHandle(h_);
        return e ? static_cast<T*>(static_cast<Stored*>(e->target)) : nullptr;
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool IsAlive() const { return Get() != nullptr; }
    void Reset() { h_ = {}; }

    // A handle to the same target viewed as U, empty when it is not a U.
    template <class U>
    Ref<U> As() const {
        T* t = Get();
        return Ref<U>(t ? dynamic_cast<U*>(t) : nullptr);
    }

    // Empty handles are equal to each other and to nullptr, so a destroyed
    // target "equals none".
    template <class U>
    bool operator==(const Ref<U>& o) const {
        bool a = IsAlive(), b = o.IsAlive();
        if (!a || !b) return a == b;
        return h_ == o.h_;
    }
    bool operator==(std::nullptr_t) const { return !IsAlive(); }
    bool operator==(const T* p) const { return Get() == p; }

    uint32_t Index() const { return h_.index; }
    uint32_t Generation() const { return h_.generation; }
    uint16_t WorldSlot() const { return h_.world; }

private:
    template <class U>
    friend class Ref;
    detail::Handle h_;
};

// How the scene reader writes a Ref<T> field through an untyped address.
struct RefFieldAccess {
    std::type_index target = typeid(void);  // T
    bool targetIsObject = false;
    // False when the target is not a T (the field is left untouched).
    bool (*setObject)(void* field, Object* o) = nullptr;
    bool (*setComponent)(void* field, Component* c) = nullptr;
    Object* (*getObject)(const void* field) = nullptr;
    Component* (*getComponent)(const void* field) = nullptr;
};
// The access for a Ref<T> value type (kind Custom, name "Engine.Ref"), or null.
const RefFieldAccess* FindRefFieldAccess(const rt::ValueType& type);
void AddRefFieldAccess(std::type_index refType, RefFieldAccess access);

}  // namespace engine

template <class T>
struct std::hash<engine::Ref<T>> {
    size_t operator()(const engine::Ref<T>& r) const noexcept {
        return std::hash<uint64_t>()((uint64_t(r.Index()) << 32) ^ r.Generation() ^
                                     (uint64_t(r.WorldSlot()) << 48));
    }
};

namespace rt {
template <class T>
struct IsCustomValue<engine::Ref<T>> : std::true_type {};
template <class T>
struct ValueTraits<engine::Ref<T>> {
    static ValueType Describe() {
        ValueType v = CustomValueType<engine::Ref<T>>("Engine.Ref");
        v.target = typeid(T);
        engine::RefFieldAccess a;
        a.target = typeid(T);
        a.targetIsObject = std::is_same_v<T, engine::Object>;
        if constexpr (std::is_same_v<T, engine::Object>) {
            a.setObject = [](void* f, engine::Object* o) {
                *static_cast<engine::Ref<T>*>(f) = engine::Ref<T>(o);
                return true;
            };
            a.getObject = [](const void* f) {
                return static_cast<const engine::Ref<T>*>(f)->Get();
            };
        } else {
            a.setComponent = [](void* f, engine::Component* c) {
                T* t = c ? dynamic_cast<T*>(c) : nullptr;
                if (c && !t) return false;
                *static_cast<engine::Ref<T>*>(f) = engine::Ref<T>(t);
                return true;
            };
            a.getComponent = [](const void* f) -> engine::Component* {
                return static_cast<const engine::Ref<T>*>(f)->Get();
            };
        }
        engine::AddRefFieldAccess(typeid(engine::Ref<T>), a);
        return v;
    }
};
}  // namespace rt
