#pragma once

namespace engine {

// "Engine.Animator" (component), "Engine.AnimationCurve", "Engine.Keyframe",
// "Engine.AnimationClip" and "Engine.AnimationEvent" (value types), module
// "Engine". Call after RegisterEngineTypes and RegisterAssetTypes.
void RegisterAnimationTypes();

}  // namespace engine
