#pragma once
// The scene's pool of enemy copies by key. All copies are made while the game
// loads, one pool per frame; during play they are only moved, reparented and
// switched on and off. Pools never grow: an empty one hands out nothing.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/assets/DataAsset.h"
#include "engine/assets/PersistentEvent.h"
#include "engine/core/Object.h"
#include "engine/core/Timers.h"

class ObjectPool : public engine::Behaviour {
public:
    struct PoolData {
        std::string Key;
        bool KeyFromTemplateName = false;
        engine::Template* Template = nullptr;
        int32_t Size = 0;
    };

    // Starts the build on the first frame (now included) on which this
    // component is active and enabled; later calls do nothing.
    void Initialize();

    // The oldest available copy of that key, detached and placed, still
    // switched off; null when there is no such pool or it is empty.
    engine::Object* Pull(std::string_view key, glm::vec3 position, glm::quat rotation,
                         engine::Scene* scene);
    template <class T>
    T* Pull(std::string_view key, glm::vec3 position, glm::quat rotation, engine::Scene* scene) {
        engine::Object* o = Pull(key, position, rotation, scene);
        return o ? o->GetComponent<T>() : nullptr;
    }
    // Back under the key's holder, queued last. The caller switches it off
    // first. An instance already queued is refused (never handed out twice).
    void Put(std::string_view key, engine::Object& instance);

    bool IsCreated() const { return isCreated_; }
    float LoadingPercent() const { return loadingPercent_; }
    // Copies made by the build, over all pools.
    int64_t CreatedCount() const { return created_; }
    // Copies waiting in the pool of that key (0 for an unknown key).
    size_t AvailableCount(std::string_view key) const;
    size_t AvailableCount() const;
    bool IsQueued(const engine::Object& instance) const;

    void OnDestroy() override;

    std::vector<PoolData> poolDataList;
    engine::PersistentEvent<> PoolCreated;

private:
    using Queue = std::deque<engine::Ref<engine::Object>>;
    engine::Routine Build();
    engine::Transform* HolderOf(std::string_view key) const;
    static uint64_t Id(const engine::Object& o) {
        return (uint64_t(o.HandleIndex()) << 32) | o.HandleGeneration();
    }

    std::unordered_map<std::string, Queue> cachedPool;
    std::vector<engine::Ref<engine::Transform>> parents;
    std::unordered_set<uint64_t> queued_;
    engine::Disposable waitForActive_;
    bool initializing_ = false;
    bool isCreated_ = false;
    float loadingPercent_ = 0.0f;
    int64_t created_ = 0;
};
