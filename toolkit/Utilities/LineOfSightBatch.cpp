/*
 * Gathers the blockers of a region once and tests many lines against them. Begin comes first and
 * End last; in between, Covers tells whether a line lies in the region, as blockers beyond it may
 * not have been gathered. Shapes are taken in world space at Begin, so a collider that moves
 * afterwards is still tested where it was.
 */
#include "toolkit/Utilities/LineOfSightBatch.h"

#include <cmath>

#include "engine/physics3d/Collider.h"

namespace Gearkit::Utilities {
namespace {
bool Finite(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
}  // namespace

void LineOfSightBatch::Begin(const engine::PhysicsScene& scene, int blockingLayerMask,
                             engine::QueryTriggerInteraction triggers, glm::vec3 regionMin,
                             glm::vec3 regionMax) {
    blockers_.clear();
    // An inactive batch stays inactive for a box with NaN or infinite corners, so Covers turns
    // down each line.
    if (!Finite(regionMin) || !Finite(regionMax)) return;
    active_ = true;
    region_ = {regionMin, regionMax};
    // The sphere encloses the box: from (0, 0, 0) to (2, 4, 4) the centre is (1, 2, 2), the half
    // diagonal 3 and the radius with slack about 3.004.
    glm::vec3 center = (regionMin + regionMax) * 0.5f;
    // A little slack, so that a blocker just touching the box is not lost to rounding.
    float radius = glm::length(regionMax - regionMin) * 0.5f * 1.001f + 1e-3f;
    for (engine::Collider* c : scene.OverlapSphere(center, radius, blockingLayerMask, triggers)) {
        engine::geom3d::Shape shape = c->WorldShape();
        blockers_.push_back({shape, engine::geom3d::Bounds(shape)});
    }
}

void LineOfSightBatch::End() {
    blockers_.clear();
    active_ = false;
}

bool LineOfSightBatch::Covers(glm::vec3 origin, glm::vec3 target) const {
    if (!active_) return false;
    auto inside = [this](glm::vec3 p) {
        return p.x >= region_.min.x && p.y >= region_.min.y && p.z >= region_.min.z &&
               p.x <= region_.max.x && p.y <= region_.max.y && p.z <= region_.max.z;
    };
    return inside(origin) && inside(target);
}

bool LineOfSightBatch::IsLineObstructed(glm::vec3 origin, glm::vec3 target) const {
    glm::vec3 d = target - origin;
    float length = glm::length(d);
    // Written as a negation so that a NaN length fails too. A line without length has no direction
    // and counts as clear.
    if (!(length > 0.0f) || !std::isfinite(length) || !Finite(origin)) return false;
    glm::vec3 dir = d / length;
    glm::vec3 end = origin + dir * length;
    engine::geom3d::Aabb line{glm::min(origin, end), glm::max(origin, end)};
    // The cheap box test comes first and spares the exact ray test for blockers away from the
    // line.
    for (const Blocker& b : blockers_)
        if (b.bounds.Overlaps(line) && engine::geom3d::Raycast(b.shape, origin, dir, length))
            return true;
    return false;
}

}  // namespace Gearkit::Utilities
