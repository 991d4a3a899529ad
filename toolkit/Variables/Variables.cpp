/*
 * Gives the integer variable its persistence and the void variable its signal, and registers the
 * variable kinds. The setter calls SaveToPrefs after its subscribers, and loading an asset with a
 * key calls ReadFromPrefs.
 */
#include "toolkit/Variables/Variables.h"

#include "engine/core/Debug.h"
#include "engine/prefs/Prefs.h"
#include "toolkit/Actors/Actor.h"
#include "toolkit/RegisterTypes.h"
#include "toolkit/Variables/VariableRegistration.h"

namespace Gearkit::Variables {

void IntVariable::SaveToPrefs() {
    engine::Prefs::SetInt(prefKey, value);
}

void IntVariable::ReadFromPrefs() {
    // Without the key check, a first run would replace the asset's value with 0. Going through the
    // setter announces the stored value and writes it back.
    if (engine::Prefs::HasKey(prefKey)) SetValue(engine::Prefs::GetInt(prefKey, 0));
}

void VoidVariable::Raise() {
    // The assignment itself is the signal: subscribers run inside it, before the log line is
    // written.
    SetValue(emptyVoid);
    engine::Debug::Log("Void Variable Event: " + Name() + " Raised");
}

}  // namespace Gearkit::Variables

namespace Gearkit {

void RegisterVariables(rt::TypeRegistry& reg) {
    using namespace Actors;
    using namespace Variables;
    constexpr const char* kModule = "Gearkit";
    RegisterVariableKind<IntVariable>("Gearkit.Variables.IntVariable");
    RegisterVariableKind<FloatVariable>("Gearkit.Variables.FloatVariable");
    RegisterVariableKind<StringVariable>("Gearkit.Variables.StringVariable");
    RegisterVariableKind<ActorVariable>("Gearkit.Variables.ActorVariable");
    RegisterVariableKind<VoidVariable>("Gearkit.Variables.VoidVariable")
        .Field("emptyVoid", &VoidVariable::emptyVoid);
}

}  // namespace Gearkit
