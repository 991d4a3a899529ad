#pragma once
// The game's entry point and the owner of the stage flow: frame pacing and
// culture on the first frame, the ads facade and the remote configuration
// started without waiting for them, the loading routine (UI scene, pool
// pre-warm with progress, then the first stage on the first launch or the
// menu on later ones), stage loads and unloads, stored progress, and the
// level and session events for analytics.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "game/Flow/GameServices.h"
#include "game/GameData.h"
#include "runtime/core/Event.h"
#include "toolkit/Actors/Actor.h"
#include "toolkit/Variables/Variables.h"

class ObjectPool;

// The game's own preference keys.
struct PrefKeys {
    static constexpr const char* INT_FIRSTPLAY = "first_play";
    static constexpr const char* INT_STAGELEVEL = "stage_level";
    // Every key the game stores; what ClearPrefs removes.
    static std::vector<std::string> GameKeys();
};

// The scenes the stage flow loads by name: the engine's scene manager, or a
// test's fake.
class ISceneFlow {
public:
    virtual ~ISceneFlow() = default;
    // A scene of that name (or file name) is loaded.
    virtual bool IsLoaded(const std::string& name) = 0;
    // Starts an additive load; the returned check turns true once it is done
    // (also when it failed).
    virtual std::function<bool()> LoadAdditive(const std::string& name) = 0;
    virtual std::function<bool()> Unload(const std::string& name) = 0;
    virtual void SetActive(const std::string& name) = 0;

    static ISceneFlow& Engine();
};

class GameManager : public engine::Behaviour {
public:
    void Start() override;
    void OnDestroy() override;

    void FetchRemoteConfig();
    engine::Routine LoadAndActivateScene(std::string sceneName);
    engine::Routine UnloadScene(std::string sceneName);
    void LoadLevel();
    void UnloadLevel();
    void LoadUI();
    void UnloadUI();
    void OnGameStart();
    void BossDied(engine::Ref<Gearkit::Actors::Actor> actor);
    void PlayerDied(engine::Ref<Gearkit::Actors::Actor> actor);
    void EnemyDied(engine::Ref<Gearkit::Actors::Actor> actor);
    void ClearPrefs();

    // The last remote configuration fetched (null before the first), and
    // whether one has arrived. Set on the main thread.
    static std::shared_ptr<const RemoteValues> RemoteConfig();
    static bool RemoteConfigLoaded();
    // Raised on the main thread each time a fetch has landed in the two.
    static rt::Event<>& RemoteConfigUpdated();
    // Forgets both (tests).
    static void ResetRemoteConfig();

    int32_t AttemptProgression() const { return attemptProgression; }
    int32_t EnemiesKilled() const { return enemiesKilled; }
    // Where the stage flow loads scenes; the engine's unless set.
    void SetSceneFlow(ISceneFlow* flow) { scenes_ = flow; }

    int32_t targetFrameRate = 40;
    std::string debugCulture = "en-US";
    std::string uiSceneName = "UI";
    StageData* initialLevelData = nullptr;
    engine::Ref<ObjectPool> pool;
    Gearkit::Variables::VoidVariable* gameLoadStartEvent = nullptr;
    Gearkit::Variables::VoidVariable* gameLoadEndEvent = nullptr;
    Gearkit::Variables::FloatVariable* loadingPctVariable = nullptr;
    StageDataVariable* selectedStageVariable = nullptr;
    Gearkit::Variables::VoidVariable* eventShowMenu = nullptr;
    Gearkit::Variables::VoidVariable* eventLevelStart = nullptr;
    Gearkit::Variables::IntVariable* currencyVariable = nullptr;
    // Every stage in play order; a boss death never unlocks past the last.
    std::vector<StageData*> stages;
    int32_t attemptProgression = 0;
    int32_t enemiesKilled = 0;
    // The first death of the attempt, the boss's or the player's, decides it:
    // the game runs on for a moment under the run-end screens.
    bool attemptDecided_ = false;

private:
    engine::Routine InitialLoading();
    engine::Routine LevelLoad();
    engine::Routine LevelUnload(std::string sceneName);
    ISceneFlow& Scenes() { return scenes_ ? *scenes_ : ISceneFlow::Engine(); }
    std::string SelectedStageName() const;
    void SendLevelEvent(const char* name);
    void SetProgress(float pct);

    ISceneFlow* scenes_ = nullptr;
    // The stage scene loaded last, which UnloadLevel takes away (the menu
    // may change the selection before that).
    std::string loadedStageScene_;
};
