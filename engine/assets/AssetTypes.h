#pragma once

namespace engine {

// Registers the asset layer's types (Engine.DataAsset, Engine.Template) and
// installs its value codecs. Call after RegisterEngineTypes().
void RegisterAssetTypes();

}  // namespace engine
