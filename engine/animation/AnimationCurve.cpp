/*
 * Evaluates keyed curves by holding the end values outside the keys and blending between the two
 * neighbouring keys inside them. Evaluate finds that pair by binary search, so the keys must be
 * sorted by time. Linear and Constant build curves whose tangents make the blend a straight or
 * flat line.
 */
#include "engine/animation/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include "engine/animation/RegisterTypes.h"

namespace engine {

float AnimationCurve::Evaluate(float time) const {
    if (keys.empty()) return 0.0f;
    // NaN fails both end checks below, and the search would then return end(), which must not be
    // dereferenced.
    if (std::isnan(time)) return keys.front().value;
    if (keys.size() == 1 || time <= keys.front().time) return keys.front().value;
    if (time >= keys.back().time) return keys.back().value;
    // Finds the first key later than time. The end checks guarantee that it exists and has a key
    // before it.
    auto next = std::upper_bound(keys.begin(), keys.end(), time,
                                 [](float t, const Keyframe& k) { return t < k.time; });
    const Keyframe& b = *next;
    const Keyframe& a = *(next - 1);
    float span = b.time - a.time;
    if (span <= 0.0f) return b.value;
    // An infinite tangent on either side makes the segment a step.
    if (std::isinf(a.outTangent) || std::isinf(b.inTangent)) return a.value;
    float t = (time - a.time) / span;
    float t2 = t * t;
    float t3 = t2 * t;
    // Tangents are slopes per unit of time, so they are scaled to the segment's length. From (0,
    // 0) to (2, 10) with slope 5, both become 10, and time 1 gives 1.25 + 5 - 1.25 = 5.
    float m0 = a.outTangent * span;
    float m1 = b.inTangent * span;
    return (2 * t3 - 3 * t2 + 1) * a.value + (t3 - 2 * t2 + t) * m0 + (-2 * t3 + 3 * t2) * b.value +
           (t3 - t2) * m1;
}

AnimationCurve AnimationCurve::Linear(float timeStart, float valueStart, float timeEnd,
                                      float valueEnd) {
    // Equal times would divide by zero below; the single key keeps valueStart and drops valueEnd.
    if (timeStart == timeEnd) return AnimationCurve{{Keyframe{timeStart, valueStart, 0, 0}}};
    float slope = (valueEnd - valueStart) / (timeEnd - timeStart);
    return AnimationCurve{
        {Keyframe{timeStart, valueStart, 0, slope}, Keyframe{timeEnd, valueEnd, slope, 0}}};
}

AnimationCurve AnimationCurve::Constant(float timeStart, float timeEnd, float value) {
    return AnimationCurve{{Keyframe{timeStart, value, 0, 0}, Keyframe{timeEnd, value, 0, 0}}};
}

}  // namespace engine

namespace engine {

void RegisterAnimationCurve(rt::TypeRegistry& reg) {
    reg.Register<Keyframe>("Engine.Keyframe", "Engine")
        .Field("time", &Keyframe::time)
        .Field("value", &Keyframe::value)
        .Field("inTangent", &Keyframe::inTangent)
        .Field("outTangent", &Keyframe::outTangent);
    reg.Register<AnimationCurve>("Engine.AnimationCurve", "Engine")
        .Field("keys", &AnimationCurve::keys);
}

}  // namespace engine
