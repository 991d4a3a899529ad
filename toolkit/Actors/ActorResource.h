#pragma once
// Names a kind of resource (mana, stamina) that containers hold.

#include <string>

#include "engine/assets/DataAsset.h"

namespace Gearkit::Actors {

class ActorResource : public engine::DataAsset {
public:
    const std::string& ResourceName() const { return resourceName; }

    std::string resourceName;
};

}  // namespace Gearkit::Actors
