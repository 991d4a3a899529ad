/*
 * Builds the object pool when the component starts, preferring a pool on its own object to one
 * found elsewhere, and registers the component type.
 */
#include "game/StageBootstrap.h"

#include "engine/core/World.h"
#include "game/ObjectPool.h"
#include "game/RegisterTypes.h"

void StageBootstrap::Start() {
    ObjectPool* pool = GetComponent<ObjectPool>();
    if (!pool) pool = engine::FindObjectOfType<ObjectPool>();
    if (pool) pool->Initialize();
}

void RegisterStageBootstrap(rt::TypeRegistry& reg) {
    constexpr const char* kModule = "Game";
    engine::RegisterComponent<StageBootstrap>("StageBootstrap", kModule).Base<engine::Behaviour>();
}
