/*
 * Enters the ActorFaction asset type in the type registry, with DataAsset as its base and
 * factionName as its one field.
 */
#include "toolkit/Actors/ActorFaction.h"
#include "toolkit/RegisterTypes.h"

namespace Gearkit {

void RegisterActorFaction(rt::TypeRegistry& reg) {
    using namespace Actors;
    constexpr const char* kModule = "Gearkit";
    reg.Register<ActorFaction>("Gearkit.Actors.ActorFaction", kModule)
        .Base<engine::DataAsset>()
        .Field("factionName", &ActorFaction::factionName);
}

}  // namespace Gearkit
