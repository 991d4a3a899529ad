#pragma once
// Designer-bound events: a field of a component whose calls are partly
// written in scene data and partly added at run time.
//
//   onHit:                     # a PersistentEvent<float> field
//     - target: 3              # local id of an object (or one of its components)
//       component: Demo.Lamp   # registered type of the component to call
//       method: Flash          # a method registered with TypeBuilder::Method
//       argument: 0.5          # optional constant; without it the event's
//                              # own argument is passed (same type required)
//
// Invoke calls the bindings in order, then the listeners; each call is
// guarded (an exception is logged and the rest still run). A binding whose
// target is gone is skipped. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/core/Debug.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "runtime/core/Event.h"
#include "runtime/core/TypeRegistry.h"

namespace engine {

// A constant argument of a binding: scalars, strings, enums, vectors,
// colours, references and asset pointers.
class BindingArgument {
public:
    // False when values of this type cannot be held as a constant.
    static bool Supports(const rt::ValueType& type);
    explicit BindingArgument(const rt::ValueType& type) : type_(&type) {}
    const rt::ValueType& Type() const { return *type_; }
    void* Address();
    const void* Address() const { return const_cast<BindingArgument*>(this)->Address(); }

private:
    const rt::ValueType* type_;
    alignas(16) unsigned char raw_[16] = {};
    std::string text_;
    std::optional<std::string> optText_;
};

struct EventBinding {
    Ref<Component> target;
    const rt::TypeInfo* componentType = nullptr;
    const rt::MethodInfo* method = nullptr;
    std::shared_ptr<BindingArgument> argument;  // null: pass the event's argument
};

class PersistentEventBase {
public:
    virtual ~PersistentEventBase() = default;
    size_t PersistentCount() const { return bindings_.size(); }
    const std::vector<EventBinding>& Bindings() const { return bindings_; }
    std::vector<EventBinding>& Bindings() { return bindings_; }
    // The decayed types Invoke passes, in order.
    virtual std::vector<std::type_index> ArgumentTypes() const = 0;

protected:
    void InvokeBindings(const void* const* args, size_t count) const;
    std::vector<EventBinding> bindings_;
};

template <class... Args>
class PersistentEvent : public PersistentEventBase {
public:
    using Listener = std::function<void(Args...)>;

    rt::Subscription AddListener(Listener fn) {
        rt::Subscription token{rt::detail::NextSubscriptionId()};
        listeners_.emplace_back(token, std::make_shared<Listener>(std::move(fn)));
        return token;
    }
    bool RemoveListener(rt::Subscription token) {
        for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
            if (it->first == token) {
                listeners_.erase(it);
                return true;
            }
        return false;
    }
    // Run-time listeners only; the bindings from data stay.
    void RemoveAllListeners() { listeners_.clear(); }
    size_t ListenerCount() const { return listeners_.size(); }

    void Invoke(Args... args) const {
        if constexpr (sizeof...(Args) == 0) {
            InvokeBindings(nullptr, 0);
        } else {
            const void* ptrs[] = {static_cast<const void*>(&args)...};
            InvokeBindings(ptrs, sizeof...(Args));
        }
        // A snapshot: listeners added or removed by a listener take effect next time.
        auto snapshot = listeners_;
        for (const auto& entry : snapshot) Guarded(nullptr, [&] { (*entry.second)(args...); });
    }

    std::vector<std::type_index> ArgumentTypes() const override {
        return {std::type_index(typeid(std::decay_t<Args>))...};
    }

private:
    std::vector<std::pair<rt::Subscription, std::shared_ptr<Listener>>> listeners_;
};

namespace detail {
using PersistentEventCast = PersistentEventBase* (*)(void*);
void AddPersistentEventCast(std::type_index type, PersistentEventCast cast);
PersistentEventCast FindPersistentEventCast(std::type_index type);
}  // namespace detail

// Installs the reader and writer of event fields; idempotent.
void RegisterPersistentEventCodec();

}  // namespace engine

namespace rt {
template <class... Args>
struct IsCustomValue<engine::PersistentEvent<Args...>> : std::true_type {};
template <class... Args>
struct ValueTraits<engine::PersistentEvent<Args...>> {
    static ValueType Describe() {
        using E = engine::PersistentEvent<Args...>;
        engine::detail::AddPersistentEventCast(
            typeid(E), [](void* p) -> engine::PersistentEventBase* { return static_cast<E*>(p); });
        return CustomValueType<E>("Engine.PersistentEvent");
    }
};
}  // namespace rt
