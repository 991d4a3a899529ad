#pragma once

#include "runtime/core/TypeRegistry.h"

namespace engine {

// Registers the asset layer's types (Engine.DataAsset, Engine.Template) and
// installs its value codecs. Call after RegisterEngineTypes().
void RegisterAssetTypes();

void RegisterDataAsset(rt::TypeRegistry& reg);

}  // namespace engine
