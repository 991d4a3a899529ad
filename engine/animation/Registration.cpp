#include "engine/animation/Registration.h"

#include "engine/animation/AnimationCurve.h"
#include "engine/animation/Animator.h"
#include "engine/core/Registration.h"

namespace engine {

void RegisterAnimationTypes() {
    auto& reg = rt::TypeRegistry::Instance();
    reg.Register<Keyframe>("Engine.Keyframe", "Engine")
        .Field("time", &Keyframe::time)
        .Field("value", &Keyframe::value)
        .Field("inTangent", &Keyframe::inTangent)
        .Field("outTangent", &Keyframe::outTangent);
    reg.Register<AnimationCurve>("Engine.AnimationCurve", "Engine")
        .Field("keys", &AnimationCurve::keys);
    RegisterComponent<Animator>("Engine.Animator", "Engine").Base<Behaviour>();
}

}  // namespace engine
