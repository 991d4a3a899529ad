#pragma once
// With --autoplay, steers the player's car of a loaded stage with a scripted
// stick (otherwise the car's own player engine reads "Player/Move"), on foot
// walks to the car's parts, and answers the level-up screen through its own
// buttons: a click on the first card, and on every fourth offer the take-all
// button (a rewarded ad), with a card after all when no ad comes. Left
// alone, nobody answers and the game waits at the screen. With --autoplay
// it also plays the main menu as a finger would: it drags the carousel to
// the highest unlocked stage and presses play. Also gathers the stage
// figures for the headless summary.

#include <string>

#include "engine/core/World.h"

class StageDriver : public engine::ISystem {
public:
    // `steer`: the scripted stick; `pick`: the answers to the level-up screen;
    // `touchControls`: the on-screen stick over each stage that loads.
    StageDriver(engine::World& world, bool steer, bool pick, bool touchControls);
    ~StageDriver() override;

    // True when the loaded content is a stage (a player car, or the pool the
    // game loads stages with).
    bool IsStage() const;
    void OnPreUpdate() override;
    // " spawned=.. killed=.. alive=.. pool_created=.. player_dead=.. boss_killed=..
    // level=.. boons=.. pickups=.. companions=.. wrecks=.. repairs=.. boons_offered=..".
    std::string SummaryFields() const;

private:
    engine::World& world_;
    void AnswerSelectionScreen();
    void AnswerMainMenu();
    void Subscribe();

    bool steer_;
    bool pick_;
    bool touchControls_;
    bool subscribed_ = false;
    int64_t offers_ = 0;
    uint64_t offersToken_ = 0;
    // The screen's current offer: when it was first seen, and whether the
    // take-all button has been pressed for it.
    double shownAt_ = -1;
    bool tookAll_ = false;
    // The menu: when it was seen open (or last dragged), and the drags made
    // since it opened.
    double menuAt_ = -1;
    int menuDrags_ = 0;
};
