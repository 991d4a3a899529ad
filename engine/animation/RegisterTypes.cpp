/*
 * Hands the one shared type registry to the curve's registration, then the animator's.
 */
#include "engine/animation/RegisterTypes.h"

namespace engine {

void RegisterAnimationTypes() {
    auto& reg = rt::TypeRegistry::Instance();
    RegisterAnimationCurve(reg);
    RegisterAnimator(reg);
}

}  // namespace engine
