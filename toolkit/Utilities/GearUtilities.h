#pragma once
// Small gameplay helpers: the line-of-sight ray test scanners use.

#include <array>

#include <glm/glm.hpp>

#include "engine/physics3d/Physics.h"

namespace engine {
class Scene;
}

namespace Gearkit::Utilities {

class GearUtilities {
public:
    static constexpr int MaxLineOfSightHits = 20;

    // One ray from origin toward target, as long as their distance, against
    // the blocking layers; true when it hits anything. Writes into the shared
    // hit buffer, so it allocates nothing of its own. Main thread only.
    static bool IsLineObstructed(glm::vec3 origin, glm::vec3 target, int blockingLayerMask,
                                 const engine::PhysicsScene& physicsScene,
                                 engine::QueryTriggerInteraction triggers);
    static bool IsLineObstructed(glm::vec3 origin, glm::vec3 target, int blockingLayerMask,
                                 const engine::Scene& scene,
                                 engine::QueryTriggerInteraction triggers);

    // direction + the normalised direction × offset; the direction alone when
    // it is (nearly) zero.
    static glm::vec3 GetPointFromDirectionWithOffset(glm::vec3 direction, float offset);

    static std::array<engine::RaycastHit, 100>& hits();
};

}  // namespace Gearkit::Utilities
