/*
 * Registers the common effect type as a data asset with its one field, for the concrete effects to
 * name as their base.
 */
#include "toolkit/Effects/EffectBase.h"
#include "toolkit/RegisterTypes.h"

namespace Gearkit {

void RegisterEffectBase(rt::TypeRegistry& reg) {
    using namespace Actors;
    constexpr const char* kModule = "Gearkit";
    reg.Register<EffectBase>("Gearkit.Actors.EffectBase", kModule)
        .Base<engine::DataAsset>()
        .Field("_effectName", &EffectBase::_effectName);
}

}  // namespace Gearkit
