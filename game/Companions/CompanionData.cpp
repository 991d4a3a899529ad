/*
 * Gives the type registry the names and members of CompanionData, and registers CompanionVariable
 * as a variable kind.
 */
#include "game/Companions/CompanionData.h"
#include "engine/render/Sprite.h"
#include "game/RegisterTypes.h"
#include "toolkit/Variables/VariableRegistration.h"

void RegisterCompanionData(rt::TypeRegistry& reg) {
    constexpr const char* kModule = "Game";
    // The strings are the registry's own names for the members, so renaming a C++ member does not
    // change them.
    reg.Register<CompanionData>("CompanionData", kModule)
        .Base<engine::DataAsset>()
        .Field("companionName", &CompanionData::companionName)
        .Field("boonScreenIcon", &CompanionData::boonScreenIcon)
        .Field("popUpIcon", &CompanionData::popUpIcon)
        .Field("description", &CompanionData::description)
        .Field("appliedBoon", &CompanionData::appliedBoon);
    Gearkit::Variables::RegisterVariableKind<CompanionVariable>("CompanionVariable");
}
