/*
 * Fetches the shared registry once and passes it to six per-class registration functions, bases
 * first.
 */
#include "engine/render/RegisterTypes.h"

namespace engine {

void RegisterRenderTypes() {
    auto& reg = rt::TypeRegistry::Instance();
    RegisterSprite(reg);
    RegisterRenderer(reg);
    RegisterDrawable(reg);
    RegisterSpriteRenderer(reg);
    RegisterTextMesh(reg);
    RegisterCamera(reg);
}

}  // namespace engine
