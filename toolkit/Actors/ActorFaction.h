#pragma once
// Which side a character is on. Sides compare by asset identity, never by
// name; two parties without a faction are on the same side.

#include <string>

#include "engine/assets/DataAsset.h"

namespace Gearkit::Actors {

class ActorFaction : public engine::DataAsset {
public:
    const std::string& FactionName() const { return factionName; }

    std::string factionName;
};

}  // namespace Gearkit::Actors
