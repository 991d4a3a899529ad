#pragma once
// A named ally that joins the player for the rest of a run, bringing one
// actor boon; and the variable that announces a join.

#include <string>

#include "engine/assets/DataAsset.h"
#include "game/Boons/BoonDefinition.h"
#include "toolkit/Variables/VariableBase.h"

namespace engine {
class Sprite;
}

class CompanionData : public engine::DataAsset {
public:
    const std::string& CompanionName() const { return companionName; }
    engine::Sprite* BoonScreenIcon() const { return boonScreenIcon; }
    engine::Sprite* PopUpIcon() const { return popUpIcon; }
    const std::string& Description() const { return description; }
    ActorBoonDefinition* AppliedBoon() const { return appliedBoon; }

    std::string companionName;
    engine::Sprite* boonScreenIcon = nullptr;
    engine::Sprite* popUpIcon = nullptr;
    std::string description;
    ActorBoonDefinition* appliedBoon = nullptr;
};

class CompanionVariable : public Gearkit::Variables::VariableBase<CompanionData*> {};
