/*
 * Measures sprites, builds them in code and registers their fields by name. Bounds() and
 * BoundsMin() together give the box in units around the object's origin, each choosing by shape.
 * The Make functions fill in the fields their shape needs, leave the rest at their defaults, and
 * hand the sprite to Keep(), which owns it from then on, so callers get a plain pointer they must
 * not delete.
 */
#include "engine/render/Sprite.h"

#include <algorithm>
#include <glm/common.hpp>
#include <mutex>
#include "engine/render/RegisterTypes.h"

namespace engine {

glm::vec2 Sprite::Bounds() const {
    switch (shape) {
        case SpriteShape::Image: {
            // A rect lacking a positive width or height means the whole image. That size is (0, 0)
            // until loaded, and so are the bounds. An image of 200 by 100 pixels at 100 per unit
            // measures 2 by 1.
            glm::vec2 px =
                rect.z > 0 && rect.w > 0 ? glm::vec2(rect.z, rect.w) : glm::vec2(imageSize);
            return pixelsPerUnit > 0 ? px / pixelsPerUnit : glm::vec2(0);
        }
        case SpriteShape::Circle:
            return glm::vec2(2 * std::max(radius, 0.f));
        case SpriteShape::Rectangle:
            return glm::max(size, glm::vec2(0));
        case SpriteShape::Polygon: {
            if (points.empty()) return glm::vec2(0);
            // Starting from a real point, not from zero, keeps the origin out of the box when the
            // polygon lies to one side of it.
            glm::vec2 lo = points[0], hi = points[0];
            for (auto& p : points) {
                lo = glm::min(lo, p);
                hi = glm::max(hi, p);
            }
            return hi - lo;
        }
    }
    return glm::vec2(0);
}

glm::vec2 Sprite::BoundsMin() const {
    switch (shape) {
        case SpriteShape::Circle:
            return glm::vec2(-std::max(radius, 0.f));
        case SpriteShape::Polygon: {
            if (points.empty()) return glm::vec2(0);
            glm::vec2 lo = points[0];
            for (auto& p : points) lo = glm::min(lo, p);
            return lo;
        }
        default:
            // The pivot is a fraction of the size: a 2 by 1 rectangle with pivot (0.5, 0.5) starts
            // at (-1, -0.5). Circles and polygons ignore the pivot.
            return -pivot * Bounds();
    }
}

Sprite* Sprite::Keep(std::unique_ptr<Sprite> sprite) {
    static std::mutex mutex;
    static std::vector<std::unique_ptr<Sprite>> kept;
    // The lock lets sprites be made from several threads. Growth of the vector moves the owning
    // pointers, not the sprites, so pointers handed out earlier stay valid.
    std::lock_guard lock(mutex);
    kept.push_back(std::move(sprite));
    return kept.back().get();
}

Sprite* Sprite::MakeCircle(float radius, Color fill, int segments) {
    auto s = std::make_unique<Sprite>();
    s->shape = SpriteShape::Circle;
    s->radius = radius;
    s->segments = segments;
    s->fillColor = fill;
    return Keep(std::move(s));
}

Sprite* Sprite::MakeRectangle(glm::vec2 size, Color fill) {
    auto s = std::make_unique<Sprite>();
    s->shape = SpriteShape::Rectangle;
    s->size = size;
    s->fillColor = fill;
    return Keep(std::move(s));
}

Sprite* Sprite::MakePolygon(std::vector<glm::vec2> points, Color fill) {
    auto s = std::make_unique<Sprite>();
    s->shape = SpriteShape::Polygon;
    s->points = std::move(points);
    s->fillColor = fill;
    return Keep(std::move(s));
}

Sprite* Sprite::MakeImage(std::string texturePath, float pixelsPerUnit) {
    auto s = std::make_unique<Sprite>();
    s->shape = SpriteShape::Image;
    s->texture = std::move(texturePath);
    s->pixelsPerUnit = pixelsPerUnit;
    return Keep(std::move(s));
}

}  // namespace engine

namespace engine {

void RegisterSprite(rt::TypeRegistry& reg) {
    reg.Register<SpriteShape>("Engine.SpriteShape", "Engine")
        .Values({{"Image", 0}, {"Polygon", 1}, {"Circle", 2}, {"Rectangle", 3}});
    // imageSize is not registered, as it is filled in from the loaded file.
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
}

}  // namespace engine
