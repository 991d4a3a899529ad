#pragma once
// Each class registers itself beside its own code; RegisterAnimationTypes calls them in
// one fixed order (a base before what builds on it).

#include "engine/core/RegisterTypes.h"
#include "runtime/core/TypeRegistry.h"

namespace engine {

// "Engine.Animator" (component), "Engine.AnimationCurve", "Engine.Keyframe",
// "Engine.AnimationClip" and "Engine.AnimationEvent" (value types), module
// "Engine". Call after RegisterEngineTypes and RegisterAssetTypes.
void RegisterAnimationTypes();

void RegisterAnimationCurve(rt::TypeRegistry& reg);
void RegisterAnimator(rt::TypeRegistry& reg);

}  // namespace engine
