#pragma once

namespace Gearkit {

// Registers every toolkit type under its dotted name ("Gearkit.Actors.Actor",
// "Gearkit.Variables.IntVariable", ...), module "Gearkit", and computes the
// actor's animator parameter identifiers. Call after the engine's
// registrations (core, assets, animation, navigation, 3D physics).
void RegisterToolkitTypes();

}  // namespace Gearkit
