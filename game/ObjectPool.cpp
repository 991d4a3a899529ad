/*
 * Builds queues of inactive template copies by key and lends them out. Initialize waits until the
 * component is active, Build fills the queues over several frames, then Pull takes from the front
 * and Put appends at the back. Three records must agree: the queues hold the waiting copies,
 * parents holds the holder transforms by which Put recognises a key, and queued_ holds the ids of
 * waiting copies. Neither Pull nor Put switches a copy on or off; that is left to the caller.
 */
#include "game/ObjectPool.h"

#include <algorithm>

#include "engine/assets/Instantiate.h"
#include "engine/core/Debug.h"
#include "engine/core/World.h"
#include "game/RegisterTypes.h"

namespace {

// The build switches the engine log off; this puts it back however the build
// ends (finished, failed, or stopped with its object).
struct LogOffScope {
    // The member initializer runs before the constructor body, so this captures the state from
    // before the log is switched off.
    bool was = engine::Debug::IsEnabled();
    LogOffScope() { engine::Debug::SetEnabled(false); }
    ~LogOffScope() { engine::Debug::SetEnabled(was); }
};

}  // namespace

void ObjectPool::Initialize() {
    if (initializing_) return;
    initializing_ = true;
    // Shared by the immediate attempt and the per-frame retry. It ends the wait before starting
    // the build, so the retry cannot start a second one.
    auto tryStart = [this]() {
        if (!IsActiveAndEnabled()) return false;
        waitForActive_.Dispose();
        StartRoutine(Build());
        return true;
    };
    if (tryStart()) return;
    // tryStart holds a raw this, so the callback tests the Ref before calling it.
    engine::Ref<ObjectPool> self(this);
    waitForActive_ = engine::Timers::EveryFrame([self, tryStart]() {
                         if (self) tryStart();
                     }).AddTo(*this);
}

engine::Routine ObjectPool::Build() {
    loadingPercent_ = 0.0f;
    cachedPool.clear();
    parents.clear();
    queued_.clear();
    {
        // The inner block ends the scope before PoolCreated fires, so listeners run with the log
        // setting restored.
        LogOffScope logOff;
        const size_t total = poolDataList.size();
        for (size_t i = 0; i < total; ++i) {
            const PoolData data = poolDataList[i];
            if (cachedPool.count(data.Key) || HolderOf(data.Key)) {
                // A second pool under one key would hide the first; keep the first.
                engine::Debug::SetEnabled(true);
                engine::Debug::LogError("[ObjectPool] Duplicate pool key: " + data.Key +
                                        " (entry skipped)");
                engine::Debug::SetEnabled(false);
            } else {
                Queue queue;
                engine::Object& holder =
                    engine::CreateObject("Pool_" + data.Key, GetObject().GetScene());
                parents.emplace_back(&holder.GetTransform());
                if (data.Template) {
                    for (int32_t n = 0; n < data.Size; ++n) {
                        engine::Object& copy =
                            engine::Instantiate(*data.Template, &holder.GetTransform());
                        ++created_;
                        copy.GetTransform().SetLocalPositionAndRotation(glm::vec3(0.0f),
                                                                        glm::quat(1, 0, 0, 0));
                        copy.SetActive(false);
                        // Keeps the id set in step with the queue: a Put of this copy before any
                        // Pull is refused.
                        queued_.insert(Id(copy));
                        queue.emplace_back(&copy);
                    }
                } else if (data.Size > 0) {
                    engine::Debug::SetEnabled(true);
                    engine::Debug::LogError("[ObjectPool] No template for pool: " + data.Key);
                    engine::Debug::SetEnabled(false);
                }
                // Stored even when the template is missing. The key then has an empty queue, so
                // Pull returns null while Put still finds the holder.
                cachedPool[data.Key] = std::move(queue);
            }
            // With four entries this reads 0.25 after the first. Skipped entries count too and
            // also take a frame.
            loadingPercent_ = float(i + 1) / float(total);
            co_await engine::NextFrame{};
        }
    }
    // An empty list never enters the loop, so this line is what brings its progress to full.
    loadingPercent_ = 1.0f;
    PoolCreated.Invoke();
    isCreated_ = true;
}

// Matches by object name, so renaming a holder makes its pool unreachable for Put.
engine::Transform* ObjectPool::HolderOf(std::string_view key) const {
    std::string name = "Pool_" + std::string(key);
    for (const auto& p : parents)
        if (engine::Transform* t = p.Get(); t && t->GetObject().Name() == name) return t;
    return nullptr;
}

engine::Object* ObjectPool::Pull(std::string_view key, glm::vec3 position, glm::quat rotation,
                                 engine::Scene* scene) {
    auto it = cachedPool.find(std::string(key));
    if (it == cachedPool.end()) return nullptr;
    Queue& q = it->second;
    while (!q.empty()) {
        engine::Object* o = q.front().Get();
        q.pop_front();
        if (!o || o->IsDestroyed()) continue;  // destroyed from outside: gone for good
        queued_.erase(Id(*o));
        o->GetTransform().SetParent(nullptr, true);
        o->GetTransform().SetPositionAndRotation(position, rotation);
        // A null scene means the copy stays in the scene it is in.
        if (scene && scene != o->GetScene()) o->GetWorld().MoveObjectToScene(*o, *scene);
        return o;
    }
    return nullptr;
}

void ObjectPool::Put(std::string_view key, engine::Object& instance) {
    engine::Transform* holder = HolderOf(key);
    if (!holder) {
        engine::Debug::LogError("[ObjectPool] No Pool with name: " + std::string(key) + " found");
        return;
    }
    if (instance.IsDestroyed()) return;
    // Tests and records in one step. It comes after the holder and destroyed checks so that an
    // instance turned away there is not marked as queued.
    if (!queued_.insert(Id(instance)).second) {
        engine::Debug::LogWarning("[ObjectPool] " + instance.Name() +
                                  " is already in the pool; not queued again");
        return;
    }
    engine::Scene* own = GetObject().GetScene();
    // Detached before the scene move, then hung under the holder once both are in the pool's
    // scene.
    instance.GetTransform().SetParent(nullptr, true);
    if (own && instance.GetScene() != own) instance.GetWorld().MoveObjectToScene(instance, *own);
    instance.GetTransform().SetParent(holder, false);
    instance.GetTransform().SetLocalPositionAndRotation(glm::vec3(0.0f), glm::quat(1, 0, 0, 0));
    cachedPool[std::string(key)].emplace_back(&instance);
}

size_t ObjectPool::AvailableCount(std::string_view key) const {
    auto it = cachedPool.find(std::string(key));
    // Counts queue entries, so a copy destroyed while waiting is included until a Pull discards
    // it.
    return it == cachedPool.end() ? 0 : it->second.size();
}

size_t ObjectPool::AvailableCount() const {
    size_t n = 0;
    for (const auto& [k, q] : cachedPool) n += q.size();
    return n;
}

bool ObjectPool::IsQueued(const engine::Object& instance) const {
    // The id joins handle index and generation, so a reused index with a new generation does not
    // match an old entry.
    return queued_.count(Id(instance)) != 0;
}

void ObjectPool::OnDestroy() {
    waitForActive_.Dispose();
}

void RegisterObjectPool(rt::TypeRegistry& reg) {
    constexpr const char* kModule = "Game";
    reg.Register<ObjectPool::PoolData>("ObjectPool+PoolData", kModule)
        .Field("Key", &ObjectPool::PoolData::Key)
        .Field("KeyFromTemplateName", &ObjectPool::PoolData::KeyFromTemplateName)
        .Field("Template", &ObjectPool::PoolData::Template)
        .Field("Size", &ObjectPool::PoolData::Size);
    engine::RegisterComponent<ObjectPool>("ObjectPool", kModule)
        .Base<engine::Behaviour>()
        .Field("poolDataList", &ObjectPool::poolDataList)
        .Field("PoolCreated", &ObjectPool::PoolCreated)
        .Method("Initialize", &ObjectPool::Initialize);
}
