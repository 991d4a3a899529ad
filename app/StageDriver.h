#pragma once
// With --autoplay, steers the player's car of a loaded stage with a scripted
// stick (otherwise the car's own player engine reads "Player/Move"), on foot
// walks to the car's parts, and answers the level-up screen through its own
// buttons: a click on the first card, and on every fourth offer the take-all
// button (a rewarded ad), with a card after all when no ad comes; the
// screens after a run likewise (the rewarded button, else the plain way on;
// retry after a death). Left alone, nobody answers and the game waits at
// the screen. With --autoplay it also plays the main menu as a finger
// would: it drags the carousel to the highest unlocked stage and presses
// play. Also gathers the stage figures for the headless summary.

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
    // level=.. boons=.. pickups=.. companions=.. wrecks=.. repairs=.. boons_offered=..
    // stages_won=.. wallet=..".
    std::string SummaryFields() const;
    // The player's cash as stored.
    static int64_t Wallet();

private:
    engine::World& world_;
    void AnswerSelectionScreen();
    // The companion pop-up and, when `all`, the screens after a run, through
    // their own buttons: the rewarded button first, the plain way on when no
    // ad comes, retry after a death.
    void AnswerRunEndScreens(bool all);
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
    // The run-end screen being answered, when it was first seen and whether
    // its rewarded button has been pressed.
    const void* endScreen_ = nullptr;
    double endShownAt_ = -1;
    bool endAskedAd_ = false;
    // The menu: when it was seen open (or last dragged), and the drags made
    // since it opened.
    double menuAt_ = -1;
    int menuDrags_ = 0;
};
