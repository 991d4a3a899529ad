/*
 * Turns a sprite component into one renderer call per draw, and registers its fields by name;
 * without a sprite it draws nothing.
 */
#include "engine/render/SpriteRenderer.h"

#include "engine/render/RegisterTypes.h"
#include "engine/render/Renderer.h"

namespace engine {

void SpriteRenderer::Draw(RenderContext& context) {
    if (!sprite) return;
    // The right-hand matrix applies first: local points go to the world, then to pixels.
    glm::mat4 m = context.worldToPixels * GetTransform().LocalToWorldMatrix();
    context.renderer.DrawSprite(*sprite, m, color, flipX, flipY);
}

}  // namespace engine

namespace engine {

void RegisterSpriteRenderer(rt::TypeRegistry& reg) {
    RegisterComponent<SpriteRenderer>("Engine.SpriteRenderer", "Engine")
        .Base<Drawable>()
        .Field("sprite", &SpriteRenderer::sprite)
        .Field("color", &SpriteRenderer::color)
        .Field("flipX", &SpriteRenderer::flipX)
        .Field("flipY", &SpriteRenderer::flipY);
}

}  // namespace engine
