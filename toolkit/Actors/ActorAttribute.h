#pragma once
// One stat definition; expressions refer to it by its variable name.

#include <string>

#include "engine/assets/DataAsset.h"

namespace Gearkit::Actors {

class ActorAttribute : public engine::DataAsset {
public:
    const std::string& DefinedName() const { return definedName; }
    const std::string& VariableName() const { return variableName; }

    std::string definedName = "Default";
    std::string variableName = "default";
    bool suggestVariableName = false;
};

}  // namespace Gearkit::Actors
