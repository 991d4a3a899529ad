/*
 * Enters the ActorResource asset type in the type registry, with DataAsset as its base and
 * resourceName as its one field.
 */
#include "toolkit/Actors/ActorResource.h"
#include "toolkit/RegisterTypes.h"

namespace Gearkit {

void RegisterActorResource(rt::TypeRegistry& reg) {
    using namespace Actors;
    constexpr const char* kModule = "Gearkit";
    reg.Register<ActorResource>("Gearkit.Actors.ActorResource", kModule)
        .Base<engine::DataAsset>()
        .Field("resourceName", &ActorResource::resourceName);
}

}  // namespace Gearkit
