#pragma once
// Plays a stage scene without the boot flow (tests, benchmarks, tools): the
// enemy pool that the game manager pre-warms at start-up comes from its
// template into a scene of its own and starts building, then the stage
// loads beside it and becomes the active scene. Throws engine::AssetError.
// `configure` sees the pool before it starts building (a benchmark sizes it).

#include <functional>
#include <string_view>

namespace engine {
class Scene;
}
class ObjectPool;

inline constexpr const char* kEnemyPoolTemplate = "templates/game/EnemyPool.yaml";

engine::Scene& LoadStageAlone(std::string_view stageScene,
                              const std::function<void(ObjectPool&)>& configure = {});
