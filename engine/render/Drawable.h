#pragma once
// Base of the components a camera draws (sprites, world-space text). Every
// drawable is listed from construction to destruction; a camera draws those
// of its world that are active and enabled.

#include <glm/mat4x4.hpp>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

class Camera;
class Renderer;
class World;

struct RenderContext {
    Renderer& renderer;
    const Camera& camera;
    glm::mat4 worldToPixels;  // world units to output pixels (origin top left)
    float pixelsPerUnit;      // output pixels per world unit
};

class Drawable : public Behaviour {
public:
    int sortingOrder = 0;

    Drawable();
    ~Drawable() override;

    int SortingOrder() const { return sortingOrder; }
    void SetSortingOrder(int order) { sortingOrder = order; }

    virtual void Draw(RenderContext& context) = 0;

    // Active and enabled drawables of a world, in creation order.
    static std::vector<Drawable*> ActiveIn(const World& world);

protected:
    void OnAttach(World& world) override;
    void OnDetach(World& world) override;
};

}  // namespace engine
