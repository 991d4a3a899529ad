/*
 * Registers the three scanner kinds under their full names; RegisterScannerKind lists the fields
 * they share and returns the builder, so DamageableScanner can chain its own aliveOnly.
 */
#include "toolkit/Scanners/Scanners.h"
#include "toolkit/RegisterTypes.h"
#include "toolkit/Scanners/ScannerRegistration.h"

namespace Gearkit {

void RegisterScanners(rt::TypeRegistry& reg) {
    using namespace Actors;
    constexpr const char* kModule = "Gearkit";
    RegisterScannerKind<ActorScanner>("Gearkit.Actors.ActorScanner");
    RegisterScannerKind<DamageableScanner>("Gearkit.Actors.DamageableScanner")
        .Field("aliveOnly", &DamageableScanner::aliveOnly);
    RegisterScannerKind<TransformScanner>("Gearkit.Actors.TransformScanner");
}

}  // namespace Gearkit
