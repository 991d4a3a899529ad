#pragma once
// Registration of a scanner kind, shared with the game's own kinds. The
// generic base is not registered under a name of its own: each kind carries
// its base's fields.

#include <string>

#include "engine/core/RegisterTypes.h"
#include "runtime/core/TypeRegistry.h"
#include "toolkit/Actors/Ownable.h"

namespace Gearkit::Actors {

template <class TScanner>
rt::TypeBuilder<TScanner> RegisterScannerKind(std::string fullName,
                                              std::string module = "Gearkit") {
    return engine::RegisterComponent<TScanner>(std::move(fullName), std::move(module))
        .template Base<OwnableBehaviour>()
        .Field("maxCount", &TScanner::maxCount)
        .Field("updatePeriod", &TScanner::updatePeriod)
        .Field("includeInactive", &TScanner::includeInactive)
        .Field("sortByDistance", &TScanner::sortByDistance)
        .Field("lineOfSightOrigin", &TScanner::lineOfSightOrigin)
        .Field("lineOfSightLayers", &TScanner::lineOfSightLayers)
        .Method("UpdateObjects", &TScanner::UpdateObjects);
}

}  // namespace Gearkit::Actors
