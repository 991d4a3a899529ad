/*
 * Tests a line of sight with a single ray and lengthens direction vectors. The scene overload
 * finds the scene's physics and passes on to the other one, which writes its hits to one static
 * buffer.
 */
#include "toolkit/Utilities/GearUtilities.h"

#include "engine/core/World.h"

namespace Gearkit::Utilities {

// One buffer for the whole program: each sight test may overwrite the hits of the one before.
std::array<engine::RaycastHit, 100>& GearUtilities::hits() {
    static std::array<engine::RaycastHit, 100> buffer;
    return buffer;
}

bool GearUtilities::IsLineObstructed(glm::vec3 origin, glm::vec3 target, int blockingLayerMask,
                                     const engine::PhysicsScene& physicsScene,
                                     engine::QueryTriggerInteraction triggers) {
    glm::vec3 d = target - origin;
    int count = physicsScene.RaycastNonAlloc(origin, d, hits(), glm::length(d), blockingLayerMask,
                                             triggers);
    return count > 0;
}

bool GearUtilities::IsLineObstructed(glm::vec3 origin, glm::vec3 target, int blockingLayerMask,
                                     const engine::Scene& scene,
                                     engine::QueryTriggerInteraction triggers) {
    return IsLineObstructed(origin, target, blockingLayerMask, engine::PhysicsScene::Of(scene),
                            triggers);
}

glm::vec3 GearUtilities::GetPointFromDirectionWithOffset(glm::vec3 direction, float offset) {
    float length = glm::length(direction);
    // Dividing by a length near zero would give NaN or wild values. Otherwise (3, 0, 4) with
    // offset 5 has length 5 and becomes (6, 0, 8).
    if (length <= 1e-5f) return direction;
    return direction + direction / length * offset;
}

}  // namespace Gearkit::Utilities
