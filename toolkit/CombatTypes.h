#pragma once

namespace Gearkit {

// Registers the toolkit's effects, buffs, abilities, weapons and scanners
// ("Gearkit.Actors.EffectHealth", "Gearkit.Actors.ProjectileLauncher", ...),
// module "Gearkit". Called at the end of RegisterToolkitTypes.
void RegisterCombatTypes();

}  // namespace Gearkit
