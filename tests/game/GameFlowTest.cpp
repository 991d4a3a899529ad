/*
 * Runs the game manager through launches, level loads, deaths and remote configuration, first over
 * fake scenes and services and at the end on the shipped boot scene. A manager begins its loading
 * in the frames after it is created, so a test sets it up, steps until the load-end event has been
 * counted, and then reads the scene log, the analytics events and the stored preferences.
 * Preferences and remote configuration outlive a manager, which lets a test act out a second
 * launch by destroying one and making another; the fixtures reset them between tests.
 */
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "FlowTestSupport.h"
#include "GameTestSupport.h"
#include "engine/core/Time.h"
#include "engine/platform/AppPlatform.h"
#include "engine/prefs/Prefs.h"
#include "game/ObjectPool.h"

namespace game_test {
namespace {

using flow_test::FakeScenes;
using flow_test::FakeServices;
using Gearkit::Variables::FloatVariable;
using Gearkit::Variables::VoidVariable;

// A game manager over fake scenes and services, with its variables and a
// small pool of real enemy copies.
class GameFlowTest : public GameTest {
protected:
    GameFlowTest() : scenes(W()) {
        engine::Prefs::Close();  // a fresh store in memory
        // The configuration is static and would otherwise carry over from a test that loaded one.
        GameManager::ResetRemoteConfig();
        engine::Debug::SetEnabled(false);
        stage.stageName = "Stage 1";
        stage.sceneAssetName = "stage-01";
        // Keeps every value in order, so a test can check the whole course of the loading bar and
        // not just its end.
        pct.OnValueChanged.Subscribe([this](float v) { progress.push_back(v); });
        loadEnd.OnValueChanged.Subscribe([this](auto) { ++loadEnds; });
        menu.OnValueChanged.Subscribe([this](auto) { ++menus; });
        levelStart.OnValueChanged.Subscribe([this](auto) { ++levelStarts; });
    }
    ~GameFlowTest() override {
        // The manager still sends an event as it is destroyed, so it has to go while the services
        // fake is alive and before the preferences are closed.
        UnloadAll();
        engine::Debug::SetEnabled(true);
        engine::Prefs::Close();
        GameManager::ResetRemoteConfig();
    }

    // In a scene of its own, as in the boot scene: the flow loads and
    // unloads the others.
    GameManager& Manager(bool withPool = true) {
        // Made once and reused, so a second manager in the same test lands in the scene the first
        // one lived in.
        if (!boot) boot = &W().CreateScene("Boot");
        engine::Object& o = W().CreateObject("Game", boot);
        GameManager* gm = o.AddComponent<GameManager>();
        // These fields are set after the component is added but before any frame runs, so a test
        // must not step the world until Manager has returned.
        gm->SetSceneFlow(&scenes);
        gm->targetFrameRate = 30;
        gm->initialLevelData = &stage;
        gm->gameLoadStartEvent = &loadStart;
        gm->gameLoadEndEvent = &loadEnd;
        gm->loadingPctVariable = &pct;
        gm->selectedStageVariable = &selected;
        gm->eventShowMenu = &menu;
        gm->eventLevelStart = &levelStart;
        // Tests that do not look at the pool go without it, which leaves its share out of the
        // loading progress.
        if (withPool) {
            auto* pool = W().CreateObject("Pool", boot).AddComponent<ObjectPool>();
            pool->poolDataList = {{"Zombie", false, &Tpl("templates/game/Zombie.yaml"), 3},
                                  {"Runner", false, &Tpl("templates/game/Runner.yaml"), 3},
                                  {"Boss", false, &Tpl("templates/game/Boss.yaml"), 1}};
            gm->pool = engine::Ref<ObjectPool>(pool);
        }
        return *gm;
    }
    // The number is the total of finished loads since the test began, not since the last call, so
    // the second load is awaited with 2.
    void StepUntilLoaded(int ends = 1) {
        ASSERT_TRUE(StepUntil([&] { return loadEnds >= ends; }, 400));
    }

    FakeServices sdk;
    FakeScenes scenes;
    engine::Scene* boot = nullptr;
    StageData stage;
    VoidVariable loadStart, loadEnd, menu, levelStart;
    FloatVariable pct;
    StageDataVariable selected;
    std::vector<float> progress;
    int loadEnds = 0, menus = 0, levelStarts = 0;
};

TEST_F(GameFlowTest, FirstLaunchGoesStraightIntoTheFirstStageAndLaterLaunchesOpenTheMenu) {
    GameManager& first = Manager();
    hw.Step();
    // The first frame: frame pacing, the facade and the fetch, not waiting for either.
    EXPECT_EQ(engine::AppPlatform::VSyncCount(), 0);
    EXPECT_EQ(engine::AppPlatform::TargetFrameRate(), 30);
    EXPECT_EQ(sdk.adsStarted, 1);
    EXPECT_EQ(sdk.fetches, 1);
    StepUntilLoaded();
    // The first stage is selected and its start announced, but no stage scene is loaded by this:
    // that is left to LoadLevel.
    EXPECT_EQ(scenes.log, (std::vector<std::string>{"load UI"}));
    EXPECT_EQ(W().ActiveScene().Name(), "UI");
    EXPECT_TRUE(first.pool->IsCreated());
    // 0.2, then the pool's own progress scaled to at most 0.75, then 0.75.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_FLOAT_EQ(progress.front(), 0.2f);
    EXPECT_FLOAT_EQ(progress.back(), 0.75f);
    bool poolStep = false;
    // Leaves out the first and last values, which were checked above. At least one in between must
    // lie strictly between 0 and 0.75, which shows that the pool's own progress was passed on.
    for (size_t i = 1; i + 1 < progress.size(); ++i) {
        EXPECT_LE(progress[i], 0.75f);
        poolStep |= progress[i] > 0 && progress[i] < 0.75f;
    }
    EXPECT_TRUE(poolStep);
    EXPECT_EQ(levelStarts, 1);
    EXPECT_EQ(menus, 0);
    EXPECT_EQ(selected.Value(), &stage);
    // This mark is what the next launch goes by to open the menu.
    EXPECT_EQ(engine::Prefs::GetInt(PrefKeys::INT_FIRSTPLAY), 1);
    EXPECT_EQ(engine::Prefs::GetInt(PrefKeys::INT_STAGELEVEL), 1);

    // The next launch: the menu, and the unlocked stages stay as they are.
    engine::Prefs::SetInt(PrefKeys::INT_STAGELEVEL, 3);
    // Stands for quitting the game: the manager goes, while the preferences and the loaded UI
    // scene remain for the next one to find.
    engine::DestroyImmediate(first.GetObject());
    Manager(false);
    StepUntilLoaded(2);
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(levelStarts, 1);
    EXPECT_EQ(engine::Prefs::GetInt(PrefKeys::INT_STAGELEVEL), 3);
    // The UI scene, still loaded, was unloaded first: one copy.
    EXPECT_EQ(scenes.log, (std::vector<std::string>{"load UI", "unload UI", "load UI"}));
    EXPECT_EQ(scenes.Count("UI"), 1);
}

TEST_F(GameFlowTest, ALevelStartCountsOnceAndLoadsTheStageItUnloadsAfterwards) {
    GameManager& gm = Manager(false);
    StepUntilLoaded();
    // The launch has filled both records, so they are emptied to leave just what the level load
    // adds.
    progress.clear();
    sdk.events.clear();
    gm.LoadLevel();
    StepUntilLoaded(2);
    // The event carries the stage's display name as its level, not the name of its scene asset.
    ASSERT_EQ(sdk.EventNames(), (std::vector<std::string>{"level_start"}));
    ASSERT_EQ(sdk.events[0].second.size(), 1u);
    EXPECT_EQ(sdk.events[0].second[0].first, "level_id");
    EXPECT_EQ(std::get<std::string>(sdk.events[0].second[0].second), "Stage 1");
    EXPECT_EQ(gm.AttemptProgression(), 1);
    // There is no pool to fill, so the progress goes from 0 straight to 1.
    EXPECT_EQ(progress, (std::vector<float>{0.0f, 1.0f}));
    EXPECT_EQ(W().ActiveScene().Name(), "stage-01");
    // The menu may change the selection before the unload: the stage played goes.
    StageData other;
    other.sceneAssetName = "stage-02";
    selected.SetValue(&other);
    // Must remove the stage that was loaded, although the selection now names another one.
    gm.UnloadLevel();
    hw.Step(2);
    EXPECT_EQ(scenes.Count("stage-01"), 0);
}

TEST_F(GameFlowTest, ALoadStillEndsWhenTheStagePausesTheGameAsItArrives) {
    // A stage can open a pausing screen at once (a level-up): the loading
    // screen must still go, or it covers that screen for good.
    GameManager& gm = Manager(false);
    StepUntilLoaded();
    gm.LoadLevel();
    // Stops at the moment the stage becomes active, before the load has reported its end.
    ASSERT_TRUE(StepUntil([&] { return W().ActiveScene().Name() == "stage-01"; }, 100));
    engine::Time::SetTimeScale(0);
    // The time scale is 0 here, so this finishes only if what remains of the load does not wait on
    // game time.
    StepUntilLoaded(2);
    engine::Time::SetTimeScale(1);
}

TEST_F(GameFlowTest, DeathsReportTheLevelAndABossDeathUnlocksUpToTheLastStage) {
    GameManager& gm = Manager(false);
    StepUntilLoaded();
    selected.SetValue(&stage);
    sdk.events.clear();
    engine::Prefs::SetInt(PrefKeys::INT_STAGELEVEL, 3);
    // No stage list is set yet, so nothing limits the unlock and 3 becomes 4.
    gm.BossDied({});
    EXPECT_EQ(engine::Prefs::GetInt(PrefKeys::INT_STAGELEVEL), 4);
    // The first death decides the attempt: a player falling after the boss
    // loses nothing, a boss falling after the player wins nothing.
    gm.PlayerDied({});
    // Starts a new attempt, which sends a level start and lets the next death count again.
    gm.OnGameStart();
    // With the stage list known, replays never unlock past its end.
    StageData second;
    gm.stages = {&stage, &second};
    engine::Prefs::SetInt(PrefKeys::INT_STAGELEVEL, 1);
    gm.PlayerDied({});
    // The player fell first, so the boss's death changes nothing and the unlocked level stays at
    // 1.
    gm.BossDied({});
    EXPECT_EQ(engine::Prefs::GetInt(PrefKeys::INT_STAGELEVEL), 1);
    gm.OnGameStart();
    engine::Prefs::SetInt(PrefKeys::INT_STAGELEVEL, 2);
    // Level 2 is already the last of the two stages: the win is still reported, but the unlocked
    // level does not rise to 3.
    gm.BossDied({});
    EXPECT_EQ(engine::Prefs::GetInt(PrefKeys::INT_STAGELEVEL), 2);
    gm.EnemyDied({});
    gm.EnemyDied({});
    EXPECT_EQ(gm.EnemiesKilled(), 2);
    gm.OnGameStart();
    EXPECT_EQ(gm.EnemiesKilled(), 0);
    engine::DestroyImmediate(gm.GetObject());
    // The ignored deaths are missing here: three attempts give one result each, with a level start
    // after each, and destroying the manager adds the end of the session.
    EXPECT_EQ(sdk.EventNames(), (std::vector<std::string>{
                                    "level_completed", "level_start", "level_failed", "level_start",
                                    "level_completed", "level_start", "session_ended"}));
    // Covers all events but the last, which carries the session time instead of a level.
    for (size_t i = 0; i + 1 < sdk.events.size(); ++i)
        EXPECT_EQ(std::get<std::string>(sdk.events[i].second.at(0).second), "Stage 1");
    const auto& session = sdk.events.back().second.at(0);
    EXPECT_EQ(session.first, "session_time");
    EXPECT_GT(std::get<float>(session.second), 0.0f);
}

TEST_F(GameFlowTest, RemoteConfigurationLandsWheneverItArrives) {
    Manager(false);
    StepUntilLoaded();
    EXPECT_FALSE(GameManager::RemoteConfigLoaded());
    ASSERT_TRUE(sdk.onFailed && sdk.onLoaded);
    // A failure leaves the configuration empty but does not close the matter, since the later
    // success below is still taken.
    sdk.onFailed();
    EXPECT_FALSE(GameManager::RemoteConfigLoaded());
    EXPECT_EQ(GameManager::RemoteConfig(), nullptr);
    int updates = 0;
    // Declared after the counter it captures, so it is dropped first when the test ends.
    auto sub = GameManager::RemoteConfigUpdated().SubscribeScoped([&] { ++updates; });
    sdk.onLoaded({{"REVIEW_MODE", "0"}});
    EXPECT_TRUE(GameManager::RemoteConfigLoaded());
    ASSERT_NE(GameManager::RemoteConfig(), nullptr);
    EXPECT_EQ(GameManager::RemoteConfig()->at("REVIEW_MODE"), "0");
    EXPECT_EQ(updates, 1);
}

TEST_F(GameFlowTest, WithoutTheRemoteConfigurationServiceTheGameStillLoads) {
    // The fetch then returns false and neither callback ever comes, so a load that waited for one
    // would hang until the frame limit.
    sdk.hasRemoteConfig = false;
    Manager(false);
    StepUntilLoaded();
    EXPECT_EQ(levelStarts, 1);
    EXPECT_FALSE(GameManager::RemoteConfigLoaded());
}

TEST_F(GameFlowTest, ClearingProgressKeepsConsentAndABoughtNoAdsFlag) {
    GameManager& gm = Manager(false);
    StepUntilLoaded();
    engine::Prefs::SetInt("consent_status_PrivacyPolicy", 1);
    engine::Prefs::SetInt("MOXTA_NO_ADS", 1);
    // Removes the progress keys and leaves the two set above, which belong to the player and not
    // to the progress.
    gm.ClearPrefs();
    EXPECT_FALSE(engine::Prefs::HasKey(PrefKeys::INT_FIRSTPLAY));
    EXPECT_FALSE(engine::Prefs::HasKey(PrefKeys::INT_STAGELEVEL));
    EXPECT_EQ(engine::Prefs::GetInt("consent_status_PrivacyPolicy"), 1);
    EXPECT_EQ(engine::Prefs::GetInt("MOXTA_NO_ADS"), 1);
    // The next launch is a first launch again.
    engine::DestroyImmediate(gm.GetObject());
    Manager(false);
    // The missing first-play mark sends the new manager into the first stage again, hence a second
    // level start and still no menu.
    StepUntilLoaded(2);
    EXPECT_EQ(levelStarts, 2);
    EXPECT_EQ(menus, 0);
}

}  // namespace
}  // namespace game_test

#include "engine/assets/Scenes.h"
#include "engine/core/Time.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Presentation.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "game/Actor2D.h"
#include "game/Boons/BoonHolder.h"
#include "game/UI/BoonSelection.h"
#include "toolkit/Actors/ActorStatProvider.h"
#include "toolkit/Effects/Effects.h"

namespace game_test {
namespace {

// The shipped boot scene on a first launch, the SDK faked.
class BootFlowTest : public GameTest {
protected:
    BootFlowTest() : tweens(W()), presentation(W()) {
        // Closing the preferences leaves a fresh store, so the boot scene finds no mark of an
        // earlier play and behaves as on a first launch.
        engine::Prefs::Close();
        engine::Debug::SetEnabled(false);
    }
    ~BootFlowTest() override {
        UnloadAll();
        engine::Debug::SetEnabled(true);
        engine::Prefs::Close();
    }
    // Declaring the fake is enough to put it in place; nothing in the test hands it to the game
    // manager.
    flow_test::FakeServices sdk;
    engine::TweenSystem tweens;
    engine::Presentation presentation;
};

TEST_F(BootFlowTest, AFirstLaunchPlaysStageOneAndALevelUpWaitsForTheCardThePlayerTaps) {
    engine::SceneManager::LoadScene("scenes/boot.yaml");
    // Real scenes are loaded here, so the test waits for the result within a limit of frames
    // instead of counting them.
    ASSERT_TRUE(StepUntil([&] { return W().ActiveScene().Name() == "Stage-01"; }, 200));
    auto* loading = W().FindObjectOfType<LoadingScreen>(true);
    ASSERT_TRUE(loading);
    ASSERT_TRUE(StepUntil([&] { return !loading->IsVisible(); }, 100));
    EXPECT_EQ(sdk.EventNames(), (std::vector<std::string>{"level_start"}));
    EXPECT_EQ(engine::Prefs::GetInt(PrefKeys::INT_STAGELEVEL), 1);
    auto* pool = W().FindObjectOfType<ObjectPool>(true);
    ASSERT_TRUE(pool && pool->IsCreated());
    auto* car = W().FindObjectOfType<ActorCar2D>();
    auto* screen = W().FindObjectOfType<ActorBoonSelectionScreen>(true);
    ASSERT_TRUE(car && screen);
    BoonHolder* holder = car->GetComponent<BoonHolder>();
    // Stage 1 starts its level-up at once: the screen offers the cards and
    // the game eases to a stop while they wait.
    if (!screen->IsVisible()) {
        Gearkit::Actors::EffectExperience gem;
        // If the stage has not brought up the cards yet, this much experience is given to the car
        // to cause a level-up.
        gem.amount = 40;
        gem.ExecuteEffect(car);
    }
    ASSERT_TRUE(StepUntil([&] { return screen->IsVisible(); }, 100));
    // Gives the time scale a second to come down to 0.
    hw.StepSeconds(1.0);
    EXPECT_EQ(engine::Time::TimeScale(), 0.0f);
    const int before = int(holder->BoonRegistry().size());
    BoonUpgradeButton& card = *screen->boonButtons.at(0).Get();
    // Read before the tap, because the card may already hold the next offer once this one closes.
    BoonSystem::BoonDefinition* offered = card.CurrentBoon();
    glm::vec3 c[4];
    card.GetComponent<engine::RectTransform>()->GetWorldCorners(c);
    glm::vec2 at = engine::RectTransformUtility::WorldToScreenPoint(nullptr, (c[0] + c[2]) * 0.5f);
    // A press and release at the card's centre with no frame between them, so the pick is made
    // before the checks that follow.
    engine::EventSystem::Current()->ProcessPointer({-1, engine::PointerPhase::Down, at});
    engine::EventSystem::Current()->ProcessPointer({-1, engine::PointerPhase::Up, at});
    EXPECT_GE(holder->GetBoonStackCount(offered), 1);
    // Holds for a new boon, which adds an entry to the registry, and for one already held, which
    // raises its stack count instead.
    EXPECT_GE(int(holder->BoonRegistry().size()) + holder->GetBoonStackCount(offered), before + 1);
    hw.StepSeconds(0.6);
    // Closed, or showing the next level-up's cards; either way the pick stands.
    if (!screen->IsVisible()) {
        EXPECT_EQ(engine::Time::TimeScale(), 1.0f);
        // The time scale alone does not prove that the game runs, so the clock is compared across
        // ten frames.
        const double t = engine::Time::TimeSinceStartAsDouble();
        hw.Step(10);
        EXPECT_GT(engine::Time::TimeSinceStartAsDouble(), t);  // the game runs again
    }
}

}  // namespace
}  // namespace game_test
