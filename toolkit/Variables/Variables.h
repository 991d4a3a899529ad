#pragma once
// The toolkit's variable kinds.

#include <cstdint>
#include <string>

#include "engine/core/Ref.h"
#include "toolkit/Types/Void.h"
#include "toolkit/Variables/VariableBase.h"

namespace Gearkit::Actors {
class Actor;
}

namespace Gearkit::Variables {

// Persists in the preferences under its key on every assignment.
class IntVariable : public VariableBase<int32_t> {
public:
    void SaveToPrefs() override;
    // Only a stored key changes the value (through the setter).
    void ReadFromPrefs() override;
};

class FloatVariable : public VariableBase<float> {};

class StringVariable : public VariableBase<std::string> {};

// Holds the actor weakly: a destroyed actor reads as none.
class ActorVariable : public VariableBase<engine::Ref<Actors::Actor>> {};

class VoidVariable : public VariableBase<Types::Void> {
public:
    // Announces the event and logs it, also when nobody listens.
    void Raise();

    Types::Void emptyVoid;
};

// Raises v if there is one: an event left unset in data raises nothing.
inline void RaiseIfSet(VoidVariable* v) {
    if (v) v->Raise();
}

}  // namespace Gearkit::Variables
