#pragma once

namespace engine {

// "Engine.Animator" (component), "Engine.AnimationCurve" and "Engine.Keyframe"
// (value types), module "Engine". Call after RegisterEngineTypes.
void RegisterAnimationTypes();

}  // namespace engine
