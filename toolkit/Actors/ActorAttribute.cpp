/*
 * Describes the ActorAttribute asset type to the type registry, binding three field names to its
 * members; the names are separate strings, so renaming a member leaves them unchanged.
 */
#include "toolkit/Actors/ActorAttribute.h"
#include "toolkit/RegisterTypes.h"

namespace Gearkit {

void RegisterActorAttribute(rt::TypeRegistry& reg) {
    using namespace Actors;
    constexpr const char* kModule = "Gearkit";
    reg.Register<ActorAttribute>("Gearkit.Actors.ActorAttribute", kModule)
        .Base<engine::DataAsset>()
        .Field("definedName", &ActorAttribute::definedName)
        .Field("variableName", &ActorAttribute::variableName)
        .Field("suggestVariableName", &ActorAttribute::suggestVariableName);
}

}  // namespace Gearkit
