#pragma once
// With --autoplay, steers the player's car of a loaded stage with a scripted
// stick (otherwise the car's own player engine reads "Player/Move"), and on
// foot walks to the car's parts. Until the boon selection screen exists it
// takes the first card of every offer for a player who is there (autoplay or
// a window); a headless run left alone takes none. Also gathers the stage
// figures for the headless summary.

#include <string>

#include "engine/core/World.h"

class StageDriver : public engine::ISystem {
public:
    StageDriver(engine::World& world, bool autoplay, bool takeOffers);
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
    bool takeOffers_;
    bool pickerAdded_ = false;
};
