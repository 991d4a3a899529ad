#pragma once
// With --autoplay, steers the player's car of a loaded stage with a scripted
// stick (otherwise the car's own player engine reads "Player/Move"). Also
// gathers the stage figures for the headless summary.

#include <string>

#include "engine/core/World.h"

class StageDriver : public engine::ISystem {
public:
    StageDriver(engine::World& world, bool autoplay);
    ~StageDriver() override;

    // True when the loaded content is a stage (it has an object pool).
    bool IsStage() const;
    void OnPreUpdate() override;
    // " spawned=.. killed=.. alive=.. pool_created=.. player_dead=.. boss_killed=..
    // level=.. boons=.. pickups=.. companions=.. wrecks=.. repairs=..".
    std::string SummaryFields() const;

private:
    engine::World& world_;
    bool autoplay_;
};
