#pragma once
// Type registration of the engine core, and a helper for component types of
// other libraries that also records which per-frame handlers they override.

#include <string>

#include "engine/core/Object.h"
#include "runtime/core/TypeRegistry.h"

namespace engine {

// "Engine.Component", "Engine.Behaviour", "Engine.Transform" (module "Engine").
// Each library keeps one such ordered list in its RegisterTypes.cpp, calling
// the registration each class keeps beside its own code.
void RegisterEngineTypes();

void RegisterObject(rt::TypeRegistry& reg);
void RegisterTransform(rt::TypeRegistry& reg);

// Registers T like TypeRegistry::Register and remembers its handler mask, so
// that components made by name skip the handlers they do not override.
template <class T>
rt::TypeBuilder<T> RegisterComponent(std::string fullName, std::string module = {}) {
    static_assert(std::is_base_of_v<Component, T>);
    detail::RememberCallbackMaskOf<T>();
    return rt::TypeRegistry::Instance().Register<T>(std::move(fullName), std::move(module));
}

}  // namespace engine
