/*
 * Drives the game from its first frame to the last event of the session. Start leads into
 * InitialLoading, which ends at either the menu or the first stage; from then on LoadLevel and
 * UnloadLevel start routines that swap stage scenes through ISceneFlow, so the same steps run over
 * the engine or a fake. The selected stage variable says what to load, while loadedStageScene_
 * remembers what was loaded. OnGameStart opens an attempt and the first BossDied or PlayerDied
 * closes it, which is when progress is stored and the analytics event goes out.
 */
#include "game/Flow/GameManager.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "engine/assets/Scenes.h"
#include "engine/core/Debug.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/platform/AppPlatform.h"
#include "engine/prefs/Prefs.h"
#include "game/Enemy.h"
#include "game/Flow/ActorEventReporter.h"
#include "game/ObjectPool.h"
#include "game/RegisterTypes.h"
#include "runtime/format/Culture.h"
#include "sdk/core/Engine/Application.h"

namespace {

// The remote configuration as the game last received it.
struct RemoteState {
    std::shared_ptr<const RemoteValues> values;
    bool loaded = false;
    rt::Event<> updated;
};

// The static accessors and the fetch callback all reach the configuration through here, so none of
// them needs a live GameManager.
RemoteState& Remote() {
    return engine::World::CurrentContextOrWorldless<RemoteState>();
}

class EngineSceneFlow final : public ISceneFlow {
public:
    // Tries the plain scene name first, then compares resolved paths, so a scene asked for by file
    // name is found too. Comparing as filesystem paths goes element by element, so "a//b" equals
    // "a/b". An empty resolved path matches nothing; otherwise a scene without a path of its own
    // could be taken for the one asked for.
    static engine::Scene* Find(const std::string& name) {
        if (engine::Scene* s = engine::SceneManager::GetSceneByName(name)) return s;
        engine::World* w = engine::World::Current();
        if (!w) return nullptr;
        const std::string path = engine::SceneManager::ResolvePath(name);
        for (engine::Scene* s : w->Scenes())
            if (!path.empty() && std::filesystem::path(s->Path()) == std::filesystem::path(path))
                return s;
        return nullptr;
    }
    bool IsLoaded(const std::string& name) override { return Find(name) != nullptr; }
    // The returned check holds the operation by shared pointer, so the load stays alive for as
    // long as somebody polls it. Callers stop polling at the first true, which keeps the failure
    // message to a single line per load.
    std::function<bool()> LoadAdditive(const std::string& name) override {
        std::shared_ptr<engine::SceneLoadOperation> op;
        try {
            op = engine::SceneManager::LoadSceneAsync(name, engine::LoadSceneMode::Additive);
        } catch (const std::exception& e) {
            // A load that cannot even start counts as done: LoadAndActivateScene then leaves its
            // waiting loop, and SetActive finds no such scene and leaves the active one alone.
            engine::Debug::LogError("[GameManager] Cannot load scene " + name + ": " + e.what());
            return [] { return true; };
        }
        // A headless run steps its frames as fast as it can: there the file
        // is read before the next frame, so what a run does never depends on
        // the machine's speed.
        if (engine::AppPlatform::IsBatchMode()) op->WaitForParse();
        return [op, name] {
            if (!op->IsDone()) return false;
            if (op->Failed())
                engine::Debug::LogError("[GameManager] Cannot load scene " + name + ": " +
                                        op->Error());
            return true;
        };
    }
    std::function<bool()> Unload(const std::string& name) override {
        engine::Scene* s = Find(name);
        // Nothing to unload is the same as finished, so a caller can wait on the result without
        // asking IsLoaded first.
        if (!s) return [] { return true; };
        auto op = engine::SceneManager::UnloadSceneAsync(*s);
        return [op] { return op->IsDone(); };
    }
    void SetActive(const std::string& name) override {
        if (engine::Scene* s = Find(name)) engine::SceneManager::SetActiveScene(*s);
    }
};

}  // namespace

std::vector<std::string> PrefKeys::GameKeys() {
    return {INT_FIRSTPLAY, INT_STAGELEVEL};
}

ISceneFlow& ISceneFlow::Engine() {
    static EngineSceneFlow flow;
    return flow;
}

std::shared_ptr<const RemoteValues> GameManager::RemoteConfig() {
    return Remote().values;
}

bool GameManager::RemoteConfigLoaded() {
    return Remote().loaded;
}

rt::Event<>& GameManager::RemoteConfigUpdated() {
    return Remote().updated;
}

// Listeners of the updated event stay subscribed; only the values and the flag go back to their
// first state.
void GameManager::ResetRemoteConfig() {
    Remote().values.reset();
    Remote().loaded = false;
}

// The culture is settled before any service starts or any scene loads. With vsync off,
// targetFrameRate alone sets the pace: the default of 40 gives 25 ms a frame. In a development
// build a debugCulture that Find does not know leaves the current culture in place.
void GameManager::Start() {
    engine::AppPlatform::SetVSyncCount(0);
    engine::AppPlatform::SetTargetFrameRate(targetFrameRate);
    engine::Debug::Log("[GameManager] Current Culture: " + rt::Culture::Current()->Name());
    if constexpr (Quorvane::Engine::Application::IsDevelopmentBuild) {
        if (auto culture = rt::Culture::Find(debugCulture)) {
            rt::Culture::SetCurrent(culture);
            engine::Debug::Log("[GameManager] Switching Culture as Debug Build: " +
                               culture->Name());
        }
    }
    IGameServices::Current().StartAds();
    FetchRemoteConfig();
    StartRoutine(InitialLoading());
}

void GameManager::OnDestroy() {
    SendLevelEvent(nullptr);
}

// The success handler captures nothing and writes to the shared state, so an answer that lands
// after this manager is destroyed is still kept.
void GameManager::FetchRemoteConfig() {
    engine::Debug::Log("[GameManager] Initializing [IFirebaseRemoteConfigService] RemoteConfig");
    bool asked = IGameServices::Current().FetchRemoteConfig(
        [](RemoteValues values) {
            RemoteState& r = Remote();
            // Each fetch publishes a new map instead of changing the old one: whoever holds an
            // earlier RemoteConfig() pointer keeps a consistent set of values.
            r.values = std::make_shared<const RemoteValues>(std::move(values));
            r.loaded = true;
            engine::Debug::Log("[GameManager] Remote Config downloaded.");
            for (const auto& [key, value] : *r.values)
                engine::Debug::Log("[" + key + "] | " + value);
            // Raised last, so a listener that calls RemoteConfig() or RemoteConfigLoaded() already
            // sees this fetch.
            r.updated.Raise();
        },
        [] { engine::Debug::LogError("[GameManager] Remote Config failed to download."); });
    if (!asked)
        engine::Debug::LogWarning("[GameManager] No remote configuration service; defaults stay.");
}

void GameManager::SetProgress(float pct) {
    if (loadingPctVariable) loadingPctVariable->SetValue(pct);
}

// The loading waits run on real time: a stage may pause the game as it
// arrives (a level-up screen), and a game-time wait would then keep the
// loading screen over it for good.
engine::Routine GameManager::InitialLoading() {
    // The UI scene comes before gameLoadStartEvent, so objects in it that listen for the event
    // exist by the time it is raised.
    co_await LoadAndActivateScene(uiSceneName);
    Gearkit::Variables::RaiseIfSet(gameLoadStartEvent);
    SetProgress(0.2f);
    co_await engine::WaitFrames{2};
    if (ObjectPool* p = pool.Get()) {
        p->Initialize();
        // The reference is tested again on each pass because the pool may be destroyed during the
        // wait; the raw pointer above is not used past a wait for the same reason. Pool progress
        // fills the first three quarters of the bar: half built shows as 0.5 * 0.75 = 0.375.
        while (pool && !pool->IsCreated()) {
            SetProgress(std::clamp(pool->LoadingPercent(), 0.0f, 1.0f) * 0.75f);
            co_await engine::WaitFrames{2};
        }
    }
    SetProgress(0.75f);
    co_await engine::WaitRealSeconds{0.2f};
    // Only the presence of the key counts, not its value. ClearPrefs deletes it, so the launch
    // after that takes the first-launch branch again.
    if (engine::Prefs::HasKey(PrefKeys::INT_FIRSTPLAY)) {
        Gearkit::Variables::RaiseIfSet(eventShowMenu);
    } else {
        // The stage must be selected before eventLevelStart is raised: LoadLevel reads this
        // variable and gives up when it is null.
        if (selectedStageVariable) selectedStageVariable->SetValue(initialLevelData);
        engine::Prefs::SetInt(PrefKeys::INT_FIRSTPLAY, 1);
        engine::Prefs::SetInt(PrefKeys::INT_STAGELEVEL, 1);
        // Saved before the stage starts, so a game closed during the first stage opens with the
        // menu next time.
        engine::Prefs::Save();
        Gearkit::Variables::RaiseIfSet(eventLevelStart);
    }
    co_await engine::WaitRealSeconds{0.2f};
    Gearkit::Variables::RaiseIfSet(gameLoadEndEvent);
}

// Unloading first means a replay of the same stage gets a fresh scene, where an additive load
// alone would put a second copy beside the old one. The name is taken by value because the routine
// outlives the call that started it, and a reference to a temporary would dangle after the first
// wait.
engine::Routine GameManager::LoadAndActivateScene(std::string sceneName) {
    co_await UnloadScene(sceneName);
    std::function<bool()> done = Scenes().LoadAdditive(sceneName);
    while (!done()) co_await engine::WaitFrames{1};
    Scenes().SetActive(sceneName);
}

engine::Routine GameManager::UnloadScene(std::string sceneName) {
    if (!Scenes().IsLoaded(sceneName)) co_return;
    std::function<bool()> done = Scenes().Unload(sceneName);
    while (!done()) co_await engine::WaitFrames{1};
}

std::string GameManager::SelectedStageName() const {
    StageData* s = selectedStageVariable ? selectedStageVariable->Value() : nullptr;
    return s ? s->StageName() : std::string();
}

// The selection is checked before the bookkeeping, so a call without a stage adds no attempt and
// sends no event.
void GameManager::LoadLevel() {
    StageData* s = selectedStageVariable ? selectedStageVariable->Value() : nullptr;
    if (!s) {
        engine::Debug::LogError("[GameManager] No stage selected to load.", this);
        return;
    }
    // One level start, one "level_start": the bookkeeping runs here only.
    OnGameStart();
    StartRoutine(LevelLoad());
}

engine::Routine GameManager::LevelLoad() {
    Gearkit::Variables::RaiseIfSet(gameLoadStartEvent);
    SetProgress(0.0f);
    co_await engine::WaitRealSeconds{0.25f};
    // Read again after the wait, since the selection may have changed or been cleared meanwhile.
    // With no stage left the load is skipped, but the end event still goes out and the loading
    // phase closes.
    StageData* s = selectedStageVariable ? selectedStageVariable->Value() : nullptr;
    if (s) {
        // A stage still loaded from the last run goes first.
        if (!loadedStageScene_.empty() && loadedStageScene_ != s->SceneAssetName())
            co_await UnloadScene(loadedStageScene_);
        // Recorded after the old scene is gone, as the test above needs the old name, and before
        // the load, so that an UnloadLevel during the load already names this stage.
        loadedStageScene_ = s->SceneAssetName();
        co_await LoadAndActivateScene(s->SceneAssetName());
    }
    SetProgress(1.0f);
    co_await engine::WaitRealSeconds{0.25f};
    Gearkit::Variables::RaiseIfSet(gameLoadEndEvent);
}

// The recorded scene wins over the selection. The selected stage is only the fallback for when no
// load has been recorded, and the routine receives its own copy of the name.
void GameManager::UnloadLevel() {
    std::string scene = loadedStageScene_;
    if (scene.empty())
        if (StageData* s = selectedStageVariable ? selectedStageVariable->Value() : nullptr)
            scene = s->SceneAssetName();
    StartRoutine(LevelUnload(std::move(scene)));
}

engine::Routine GameManager::LevelUnload(std::string sceneName) {
    // Enemies go back to the pool before the scene is unloaded, and also when there is no scene
    // name to unload.
    for (EnemyBehaviour* e : GetObject().GetWorld().FindObjectsOfType<EnemyBehaviour>())
        e->PutInPool();
    if (sceneName.empty()) co_return;
    // Cleared before the wait, not after it: a LevelLoad that starts meanwhile stores its own
    // name, which a later clear would wipe.
    if (sceneName == loadedStageScene_) loadedStageScene_.clear();
    co_await UnloadScene(sceneName);
}

void GameManager::LoadUI() {
    StartRoutine(LoadAndActivateScene("UI"));
}

void GameManager::UnloadUI() {
    StartRoutine(UnloadScene("UI"));
}

// A null name stands for the end of the session and reports the real time since start-up; any
// other name is sent with the selected stage, whose id is empty when none is selected.
void GameManager::SendLevelEvent(const char* name) {
    if (!name) {
        IGameServices::Current().LogEvent(
            "session_ended",
            {{"session_time", float(engine::Time::RealtimeSinceStartupAsDouble())}});
        return;
    }
    IGameServices::Current().LogEvent(name, {{"level_id", SelectedStageName()}});
}

// Clearing attemptDecided_ is what lets the next death count; until then BossDied and PlayerDied
// return early.
void GameManager::OnGameStart() {
    ++attemptProgression;
    SendLevelEvent("level_start");
    engine::Debug::Log("Attempt(Start) : " + SelectedStageName());
    enemiesKilled = 0;
    attemptDecided_ = false;
}

void GameManager::BossDied(engine::Ref<Gearkit::Actors::Actor>) {
    // The exchange reads the old flag and sets it in one step. If the boss dies first it gets
    // false and goes on, and the player's death right after gets true and stops.
    if (std::exchange(attemptDecided_, true)) return;  // the player fell first
    int32_t level = engine::Prefs::GetInt(PrefKeys::INT_STAGELEVEL, 0) + 1;
    // Replays of a won stage unlock nothing past the last stage.
    if (!stages.empty()) level = std::min(level, int32_t(stages.size()));
    engine::Prefs::SetInt(PrefKeys::INT_STAGELEVEL, level);
    engine::Prefs::Save();
    SendLevelEvent("level_completed");
}

void GameManager::PlayerDied(engine::Ref<Gearkit::Actors::Actor>) {
    if (std::exchange(attemptDecided_, true)) return;  // the stage was won already
    SendLevelEvent("level_failed");
    engine::Debug::Log("Attempt(PlayerDied) " + std::to_string(attemptProgression));
}

// Counts kills whether or not the attempt is decided; OnGameStart sets the count back to zero.
void GameManager::EnemyDied(engine::Ref<Gearkit::Actors::Actor>) {
    ++enemiesKilled;
}

void GameManager::ClearPrefs() {
    // Only the game's progress: consent answers, a bought no-ads flag and the
    // SDK's own markers are not the game's to wipe.
    for (const std::string& key : PrefKeys::GameKeys()) engine::Prefs::DeleteKey(key);
    engine::Prefs::Save();
}

// The strings are the names under which data finds these members, so renaming a C++ member is
// harmless as long as its string stays, while changing a string breaks the data that uses it.
void RegisterGameManager(rt::TypeRegistry& reg) {
    using G = GameManager;
    engine::RegisterComponent<G>("GameManager", "Game")
        .Base<engine::Behaviour>()
        .Field("targetFrameRate", &G::targetFrameRate)
        .Field("debugCulture", &G::debugCulture)
        .Field("uiSceneName", &G::uiSceneName)
        .Field("initialLevelData", &G::initialLevelData)
        .Field("pool", &G::pool)
        .Field("gameLoadStartEvent", &G::gameLoadStartEvent)
        .Field("gameLoadEndEvent", &G::gameLoadEndEvent)
        .Field("loadingPctVariable", &G::loadingPctVariable)
        .Field("selectedStageVariable", &G::selectedStageVariable)
        .Field("eventShowMenu", &G::eventShowMenu)
        .Field("eventLevelStart", &G::eventLevelStart)
        .Field("currencyVariable", &G::currencyVariable)
        .Field("stages", &G::stages)
        .Field("attemptProgression", &G::attemptProgression)
        .Field("enemiesKilled", &G::enemiesKilled)
        .Method("LoadLevel", &G::LoadLevel)
        .Method("UnloadLevel", &G::UnloadLevel)
        .Method("LoadUI", &G::LoadUI)
        .Method("UnloadUI", &G::UnloadUI)
        .Method("BossDied", &G::BossDied)
        .Method("PlayerDied", &G::PlayerDied)
        .Method("EnemyDied", &G::EnemyDied)
        .Method("ClearPrefs", &G::ClearPrefs)
        .Method("OnGameStart", &G::OnGameStart);
    engine::RegisterComponent<ActorEventReporter>("ActorEventReporter", "Game")
        .Base<engine::Behaviour>()
        .Field("variable", &ActorEventReporter::variable)
        .Field("actor", &ActorEventReporter::actor)
        .Method("Report", &ActorEventReporter::Report);
}
