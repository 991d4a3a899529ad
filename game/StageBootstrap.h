#pragma once
// Starts the stage's pool build on the first frame, as the game's loading
// routine does before the stage flow takes over.

#include "engine/core/Object.h"

class StageBootstrap : public engine::Behaviour {
public:
    void Start() override;
};
