#pragma once
// Many sight tests in a row with nothing moving in between (a scanner's
// refresh): the blockers of one layer mask are taken once, and each line is
// tested only against them. The answers are GearUtilities::IsLineObstructed's;
// the cost per line is the number of blockers near the lines instead of
// every collider of the world.

#include <vector>

#include <glm/glm.hpp>

#include "engine/physics3d/Geometry3D.h"
#include "engine/physics3d/Physics.h"

namespace Gearkit::Utilities {

class LineOfSightBatch {
public:
    // Takes the colliders on the blocking layers (triggers as `triggers`
    // says) that reach into the box holding every line to be tested.
    void Begin(const engine::PhysicsScene& scene, int blockingLayerMask,
               engine::QueryTriggerInteraction triggers, glm::vec3 regionMin, glm::vec3 regionMax);
    void End();
    bool Active() const { return active_; }
    // True while active for a line that lies inside its region.
    bool Covers(glm::vec3 origin, glm::vec3 target) const;

    // As GearUtilities::IsLineObstructed, for a line inside the region.
    bool IsLineObstructed(glm::vec3 origin, glm::vec3 target) const;

private:
    struct Blocker {
        engine::geom3d::Shape shape;
        engine::geom3d::Aabb bounds;
    };
    std::vector<Blocker> blockers_;
    engine::geom3d::Aabb region_;
    bool active_ = false;
};

}  // namespace Gearkit::Utilities
