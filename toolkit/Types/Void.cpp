/*
 * Registers the empty signal value under its dotted name, with no fields to describe.
 */
#include "toolkit/Types/Void.h"
#include "toolkit/RegisterTypes.h"

namespace Gearkit {

void RegisterVoid(rt::TypeRegistry& reg) {
    constexpr const char* kModule = "Gearkit";
    reg.Register<Types::Void>("Gearkit.Types.Void", kModule);
}

}  // namespace Gearkit
