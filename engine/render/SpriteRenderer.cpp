#include "engine/render/SpriteRenderer.h"

#include "engine/render/Renderer.h"

namespace engine {

void SpriteRenderer::Draw(RenderContext& context) {
    if (!sprite) return;
    glm::mat4 m = context.worldToPixels * GetTransform().LocalToWorldMatrix();
    context.renderer.DrawSprite(*sprite, m, color, flipX, flipY);
}

}  // namespace engine
