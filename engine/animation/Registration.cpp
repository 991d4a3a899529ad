/*
 * Describes the animation types to the shared type registry, giving each a dotted name, its module
 * and its fields as pairs of a name and a member pointer. Value types come first and the animator
 * component last. A field's string is separate from its member, so renaming the C++ member leaves
 * the registered name as it was.
 */
#include "engine/animation/Registration.h"

#include "engine/animation/AnimationCurve.h"
#include "engine/animation/Animator.h"
#include "engine/assets/DataAsset.h"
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
    reg.Register<AnimationEvent>("Engine.AnimationEvent", "Engine")
        .Field("time", &AnimationEvent::time)
        .Field("functionName", &AnimationEvent::functionName)
        .Field("objectReferenceParameter", &AnimationEvent::objectReferenceParameter);
    reg.Register<AnimationClip>("Engine.AnimationClip", "Engine")
        .Field("name", &AnimationClip::name)
        .Field("trigger", &AnimationClip::trigger)
        .Field("length", &AnimationClip::length)
        .Field("events", &AnimationClip::events);
    // Goes through RegisterComponent and names a base, unlike the four value types above, which
    // register on reg directly.
    RegisterComponent<Animator>("Engine.Animator", "Engine")
        .Base<Behaviour>()
        .Field("clips", &Animator::clips);
}

}  // namespace engine
