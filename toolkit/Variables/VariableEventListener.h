/*
 * Ties a variable's assignments to the listener's enabled time. Enabling subscribes to the
 * variable, each assignment then reaches the virtual OnValueChanged, and disabling drops the
 * subscription. The concrete kinds fix the variable and value types, and the integer one extends
 * the handler.
 */
#pragma once
// Forwards each value assigned to one variable to responses wired in data,
// while the listener is enabled.

#include <cstdint>

#include "engine/assets/PersistentEvent.h"
#include "engine/core/Debug.h"
#include "engine/core/Object.h"
#include "runtime/core/Event.h"
#include "toolkit/Variables/Variables.h"

namespace Gearkit::Variables {

template <class TVariable, class T>
class VariableEventListener : public engine::Behaviour {
public:
    void OnEnable() override {
        // The variable is read only here: one set while the listener is enabled is followed from
        // the next enabling on.
        if (!variable) {
            engine::Debug::LogError("[VariableEventListener] No variable to listen to on " +
                                    GetObject().Name());
            return;
        }
        // The callback holds a handle instead of a bare this, so a call that arrives after the
        // listener is gone does nothing.
        engine::Ref<VariableEventListener> self(this);
        subscription_ = variable->OnValueChanged.SubscribeScoped([self](T value) {
            if (auto* l = self.Get()) l->OnValueChanged(value);
        });
    }
    void OnDisable() override { subscription_.Reset(); }

    // An override must call this one, or Response stays silent.
    virtual void OnValueChanged(T value) { Response.Invoke(value); }

    TVariable* variable = nullptr;
    engine::PersistentEvent<T> Response;

private:
    rt::ScopedSubscription subscription_;
};

class IntVariableListener : public VariableEventListener<IntVariable, int32_t> {
public:
    // The response, then (unless every value counts) exactly one comparison.
    void OnValueChanged(int32_t value) override;

    // While true, the three comparison events below are not invoked.
    bool allValues = true;
    int32_t valueToListen = 0;
    engine::PersistentEvent<int32_t> OnValueEqual;
    engine::PersistentEvent<int32_t> OnValueGreaterThan;
    engine::PersistentEvent<int32_t> OnValueLessThan;
};

// Response receives the actor as a handle, which may be empty.
class ActorVariableListener
    : public VariableEventListener<ActorVariable, engine::Ref<Actors::Actor>> {};

class VoidVariableListener : public VariableEventListener<VoidVariable, Types::Void> {};

}  // namespace Gearkit::Variables
