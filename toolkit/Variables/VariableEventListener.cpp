#include "toolkit/Variables/VariableEventListener.h"

namespace Gearkit::Variables {

void IntVariableListener::OnValueChanged(int32_t value) {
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
