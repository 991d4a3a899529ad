#pragma once
// A sprite is data: either a PNG (or a rectangle of one) read through
// SDL2_image, or a vector shape drawn as triangles, so the game reads without
// an art pipeline. Sizes are in world units; one unit is pixelsPerUnit pixels
// of the image. Sprites are data assets: loaded once, shared, never freed;
// those made in code are kept the same way.

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/DataAsset.h"
#include "engine/core/Math.h"  // glm value types for the registry
#include "engine/render/ColorUtil.h"

namespace engine {

enum class SpriteShape {
    Image = 0,      // the texture
    Polygon = 1,    // points, counter-clockwise or clockwise, simple
    Circle = 2,     // radius, segments
    Rectangle = 3,  // size
};

class Sprite : public DataAsset {
public:
    SpriteShape shape = SpriteShape::Image;

    // Image
    std::string texture;         // path under the data folder
    glm::vec4 rect{0, 0, 0, 0};  // x, y, width, height in pixels; zero size: whole image
    float pixelsPerUnit = 100;

    // Vector shapes in units around the object's origin: a circle centred
    // on it, a rectangle placed by the pivot, a polygon as its points stand.
    std::vector<glm::vec2> points;
    float radius = 0.5f;
    int segments = 32;
    glm::vec2 size{1, 1};
    bool filled = true;
    Color fillColor = Color::White();
    Color outlineColor = Color::Clear();
    float outlineWidth = 0;  // world units; 0: no outline

    // Normalised point of the bounds the sprite is placed by.
    glm::vec2 pivot{0.5f, 0.5f};

    // Size of the bounds in world units. An image needs its pixel size, which
    // the renderer fills in once it has read the file.
    glm::vec2 Bounds() const;
    // Lower-left corner of the bounds relative to the object's origin.
    glm::vec2 BoundsMin() const;

    // The image's pixel size, known once loaded (0 before).
    glm::ivec2 imageSize{0, 0};

    // Sprites made in code, kept for the rest of the program.
    static Sprite* MakeCircle(float radius, Color fill, int segments = 32);
    static Sprite* MakeRectangle(glm::vec2 size, Color fill);
    static Sprite* MakePolygon(std::vector<glm::vec2> points, Color fill);
    static Sprite* MakeImage(std::string texturePath, float pixelsPerUnit = 100);
    static Sprite* Keep(std::unique_ptr<Sprite> sprite);
};

}  // namespace engine
