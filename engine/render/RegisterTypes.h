#pragma once
// Each class registers itself beside its own code; RegisterRenderTypes calls them in
// one fixed order (a base before what builds on it).

#include "engine/core/RegisterTypes.h"
#include "runtime/core/TypeRegistry.h"

namespace engine {

// Registers the rendering types: "Engine.Sprite" (a data asset),
// "Engine.SpriteRenderer", "Engine.Camera", "Engine.TextMesh" and their enums.
// Needs the engine core's and the assets' types registered first.
void RegisterRenderTypes();

void RegisterSprite(rt::TypeRegistry& reg);
void RegisterRenderer(rt::TypeRegistry& reg);
void RegisterDrawable(rt::TypeRegistry& reg);
void RegisterSpriteRenderer(rt::TypeRegistry& reg);
void RegisterTextMesh(rt::TypeRegistry& reg);
void RegisterCamera(rt::TypeRegistry& reg);

}  // namespace engine
