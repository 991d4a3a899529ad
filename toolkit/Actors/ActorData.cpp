/*
 * Describes the ActorData asset and its nested stat entry to the type registry, so that the tuning
 * values and the base stat list can be reached by field name.
 */
#include "toolkit/Actors/ActorData.h"

#include "engine/assets/DataAsset.h"
#include "toolkit/RegisterTypes.h"

namespace Gearkit {

void RegisterActorData(rt::TypeRegistry& reg) {
    using namespace Actors;
    constexpr const char* kModule = "Gearkit";
    // The entry type goes in before the asset whose actorBaseStats list is made of it; the plus
    // sign in its name marks it as nested in ActorData.
    reg.Register<ActorData::ActorStat>("Gearkit.Actors.ActorData+ActorStat", kModule)
        .Field("ActorAttribute", &ActorData::ActorStat::ActorAttribute)
        .Field("Value", &ActorData::ActorStat::Value);
    reg.Register<ActorData>("Gearkit.Actors.ActorData", kModule)
        .Base<engine::DataAsset>()
        .Field("rotationSmoothTime", &ActorData::rotationSmoothTime)
        .Field("movementAccel", &ActorData::movementAccel)
        .Field("jumpHeight", &ActorData::jumpHeight)
        .Field("gravity", &ActorData::gravity)
        .Field("jumpTimeout", &ActorData::jumpTimeout)
        .Field("fallTimeout", &ActorData::fallTimeout)
        .Field("terminalVelocity", &ActorData::terminalVelocity)
        .Field("actorBaseStats", &ActorData::actorBaseStats);
}

}  // namespace Gearkit
