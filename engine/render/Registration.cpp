/*
 * Describes the rendering enums, the sprite asset and the components to the shared type registry,
 * pairing each registered name with a value or a member pointer. Enums go in before the types
 * whose fields use them, and Drawable before the two components that name it as their base.
 */
#include "engine/render/Registration.h"

#include "engine/core/Math.h"  // glm value types for the registry

#include "engine/core/Registration.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextMesh.h"

namespace engine {

void RegisterRenderTypes() {
    auto& reg = rt::TypeRegistry::Instance();
    // The values are plain integers, not enumerators, so a change to the C++ enum must be repeated
    // here by hand.
    reg.Register<SpriteShape>("Engine.SpriteShape", "Engine")
        .Values({{"Image", 0}, {"Polygon", 1}, {"Circle", 2}, {"Rectangle", 3}});
    // Values run row by row, three columns to a row: LowerCenter is 3 * 2 + 1 = 7.
    reg.Register<TextAnchor>("Engine.TextAnchor", "Engine")
        .Values({{"UpperLeft", 0},
                 {"UpperCenter", 1},
                 {"UpperRight", 2},
                 {"MiddleLeft", 3},
                 {"MiddleCenter", 4},
                 {"MiddleRight", 5},
                 {"LowerLeft", 6},
                 {"LowerCenter", 7},
                 {"LowerRight", 8}});
    reg.Register<TextAlignment>("Engine.TextAlignment", "Engine")
        .Values({{"Left", 0}, {"Center", 1}, {"Right", 2}});

    // One flat field list serves every shape. Renderer::DrawSprite reads texture and rect only for
    // images, radius and segments only for circles, and points for polygons. The imageSize it
    // stores while drawing is not registered.
    reg.Register<Sprite>("Engine.Sprite", "Engine")
        .Base<DataAsset>()
        .Field("shape", &Sprite::shape)
        .Field("texture", &Sprite::texture)
        .Field("rect", &Sprite::rect)
        .Field("pixelsPerUnit", &Sprite::pixelsPerUnit)
        .Field("points", &Sprite::points)
        .Field("radius", &Sprite::radius)
        .Field("segments", &Sprite::segments)
        .Field("size", &Sprite::size)
        .Field("filled", &Sprite::filled)
        .Field("fillColor", &Sprite::fillColor)
        .Field("outlineColor", &Sprite::outlineColor)
        .Field("outlineWidth", &Sprite::outlineWidth)
        .Field("pivot", &Sprite::pivot);

    // sortingOrder is listed here only; the two types below reach it through their Base entry.
    RegisterComponent<Drawable>("Engine.Drawable", "Engine")
        .Base<Behaviour>()
        .Field("sortingOrder", &Drawable::sortingOrder);
    RegisterComponent<SpriteRenderer>("Engine.SpriteRenderer", "Engine")
        .Base<Drawable>()
        .Field("sprite", &SpriteRenderer::sprite)
        .Field("color", &SpriteRenderer::color)
        .Field("flipX", &SpriteRenderer::flipX)
        .Field("flipY", &SpriteRenderer::flipY);
    // The name "font" is bound to the member fontName, so the registered name and the C++ name can
    // change independently.
    RegisterComponent<TextMesh>("Engine.TextMesh", "Engine")
        .Base<Drawable>()
        .Field("text", &TextMesh::text)
        .Field("font", &TextMesh::fontName)
        .Field("fontSize", &TextMesh::fontSize)
        .Field("characterSize", &TextMesh::characterSize)
        .Field("color", &TextMesh::color)
        .Field("anchor", &TextMesh::anchor)
        .Field("alignment", &TextMesh::alignment);
    // Camera builds on Behaviour, not Drawable, so it has no sortingOrder. RenderSystem reads
    // cullingMask as one bit per object layer, and orthographicSize as half the visible height in
    // world units.
    RegisterComponent<Camera>("Engine.Camera", "Engine")
        .Base<Behaviour>()
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("backgroundColor", &Camera::backgroundColor)
        .Field("depth", &Camera::depth)
        .Field("cullingMask", &Camera::cullingMask)
        .Field("followTarget", &Camera::followTarget)
        .Field("followOffset", &Camera::followOffset)
        .Field("followSmoothTime", &Camera::followSmoothTime)
        .Field("useBounds", &Camera::useBounds)
        .Field("boundsMin", &Camera::boundsMin)
        .Field("boundsMax", &Camera::boundsMax);
}

}  // namespace engine
