/*
 * Adds a comparison to the integer listener and registers the listener kinds. The common response
 * goes out first for every value; then, unless allValues is set, one of three events follows. With
 * valueToListen 5, an assigned 7 invokes Response and then OnValueGreaterThan.
 */
#include "toolkit/Variables/VariableEventListener.h"
#include "toolkit/RegisterTypes.h"
#include "toolkit/Variables/VariableRegistration.h"

namespace Gearkit::Variables {

void IntVariableListener::OnValueChanged(int32_t value) {
    // The qualified call keeps the base's Response; without it this override would replace it.
    VariableEventListener::OnValueChanged(value);
    if (allValues) return;
    if (value == valueToListen)
        OnValueEqual.Invoke(value);
    else if (value > valueToListen)
        OnValueGreaterThan.Invoke(value);
    else
        OnValueLessThan.Invoke(value);
}

}  // namespace Gearkit::Variables

namespace Gearkit {

void RegisterVariableEventListener(rt::TypeRegistry& reg) {
    using namespace Actors;
    using namespace Variables;
    constexpr const char* kModule = "Gearkit";
    // The helper already adds variable and Response, so only the fields of this kind follow.
    RegisterVariableListenerKind<IntVariableListener>("Gearkit.Variables.IntVariableListener")
        .Field("allValues", &IntVariableListener::allValues)
        .Field("valueToListen", &IntVariableListener::valueToListen)
        .Field("OnValueEqual", &IntVariableListener::OnValueEqual)
        .Field("OnValueGreaterThan", &IntVariableListener::OnValueGreaterThan)
        .Field("OnValueLessThan", &IntVariableListener::OnValueLessThan);
    RegisterVariableListenerKind<ActorVariableListener>("Gearkit.Variables.ActorVariableListener");
    RegisterVariableListenerKind<VoidVariableListener>("Gearkit.Variables.VoidVariableListener");
}

}  // namespace Gearkit
