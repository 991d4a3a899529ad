#pragma once
// Drives the player's car of a loaded stage until the game's own input
// engine exists: a scripted stick for --autoplay, else the "Player/Move"
// action (arrow keys and WASD in a window). Also gathers the stage figures
// for the headless summary.

#include <memory>
#include <string>

#include "engine/core/World.h"

namespace engine {
class InputActionAsset;
}

class StageDriver : public engine::ISystem {
public:
    StageDriver(engine::World& world, bool autoplay);
    ~StageDriver() override;

    // True when the loaded content is a stage (it has an object pool).
    bool IsStage() const;
    void OnPreUpdate() override;
    // " spawned=.. killed=.. alive=.. pool_created=.. player_dead=.. boss_killed=..
    // level=.. boons=..".
    std::string SummaryFields() const;

private:
    engine::World& world_;
    bool autoplay_;
    std::unique_ptr<engine::InputActionAsset> actions_;
};
