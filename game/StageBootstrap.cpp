#include "game/StageBootstrap.h"

#include "engine/core/World.h"
#include "game/ObjectPool.h"

void StageBootstrap::Start() {
    ObjectPool* pool = GetComponent<ObjectPool>();
    if (!pool) pool = engine::FindObjectOfType<ObjectPool>();
    if (pool) pool->Initialize();
}
