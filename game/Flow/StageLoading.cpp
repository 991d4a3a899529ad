/*
 * Builds the enemy pool in its own scene, then loads the stage beside it and hands the stage back
 * as the active scene.
 */
#include "game/Flow/StageLoading.h"

#include "engine/assets/Instantiate.h"
#include "engine/assets/Scenes.h"
#include "engine/core/World.h"
#include "game/ObjectPool.h"

engine::Scene& LoadStageAlone(std::string_view stageScene,
                              const std::function<void(ObjectPool&)>& configure) {
    engine::World* world = engine::World::Current();
    if (!world) throw std::logic_error("no world to load a stage in");
    engine::Scene& poolScene = world->CreateScene("Pool");
    // Active before the template is instantiated, so the pool lands in this scene and not in
    // whichever was active before.
    world->SetActiveScene(poolScene);
    engine::Object& holder = engine::Instantiate(kEnemyPoolTemplate);
    if (auto* pool = holder.GetComponent<ObjectPool>()) {
        if (configure) configure(*pool);
        pool->Initialize();
    }
    engine::Scene& stage =
        engine::SceneManager::LoadScene(stageScene, engine::LoadSceneMode::Additive);
    engine::SceneManager::SetActiveScene(stage);
    return stage;
}
