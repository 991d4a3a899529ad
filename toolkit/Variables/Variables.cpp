#include "toolkit/Variables/Variables.h"

#include "engine/core/Debug.h"
#include "engine/prefs/Prefs.h"

namespace Gearkit::Variables {

void IntVariable::SaveToPrefs() {
    engine::Prefs::SetInt(prefKey, value);
}

void IntVariable::ReadFromPrefs() {
    if (engine::Prefs::HasKey(prefKey)) SetValue(engine::Prefs::GetInt(prefKey, 0));
}

void VoidVariable::Raise() {
    SetValue(emptyVoid);
    engine::Debug::Log("Void Variable Event: " + Name() + " Raised");
}

}  // namespace Gearkit::Variables
