#pragma once
// A keyframed curve: cubic Hermite segments between keys with in and out
// tangents; before the first key and after the last it holds their values.

#include <vector>

namespace engine {

struct Keyframe {
    float time = 0.0f;
    float value = 0.0f;
    float inTangent = 0.0f;
    float outTangent = 0.0f;
};

struct AnimationCurve {
    // By ascending time.
    std::vector<Keyframe> keys;

    // 0 without keys.
    float Evaluate(float time) const;

    static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd);
    static AnimationCurve Constant(float timeStart, float timeEnd, float value);
};

}  // namespace engine
