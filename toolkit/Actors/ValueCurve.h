#pragma once
// A keyframed curve with scaled input and output: curve(scaleX * x) * scaleY.

#include "engine/animation/AnimationCurve.h"
#include "engine/assets/DataAsset.h"

namespace Gearkit::Actors {

class ValueCurve : public engine::DataAsset {
public:
    float Evaluate(float x) const { return curve.Evaluate(scaleX * x) * scaleY; }

    float scaleX = 1.0f;
    float scaleY = 1.0f;
    engine::AnimationCurve curve;
    // Preview values for authoring; no run-time role.
    float eval = 0.5f;
    bool roundToInt = false;
    float result = 0.0f;
};

}  // namespace Gearkit::Actors
