#pragma once

namespace engine {

// Registers the rendering types: "Engine.Sprite" (a data asset),
// "Engine.SpriteRenderer", "Engine.Camera", "Engine.TextMesh" and their enums.
// Needs the engine core's and the assets' types registered first.
void RegisterRenderTypes();

}  // namespace engine
