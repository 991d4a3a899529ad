/*
 * Runs the core's registration functions on the shared registry, object before transform.
 */
#include "engine/core/RegisterTypes.h"

namespace engine {

void RegisterEngineTypes() {
    auto& reg = rt::TypeRegistry::Instance();
    RegisterObject(reg);
    RegisterTransform(reg);
}

}  // namespace engine
