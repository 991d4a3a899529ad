/*
 * Checks curve evaluation at, between and outside keys, then an animator's parameters. The curve
 * checks need no world, while the animator is a component and lives on an object in a headless
 * one. Parameters may be written by name and read by hash or the other way round, because both
 * lead to the same entry.
 */
#include "engine/animation/AnimationCurve.h"
#include "engine/animation/Animator.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/core/HeadlessWorld.h"

namespace engine {
namespace {

TEST(AnimationCurveTest, HermiteBetweenKeysAndHeldOutside) {
    auto line = AnimationCurve::Linear(0, 0, 10, 20);
    EXPECT_FLOAT_EQ(line.Evaluate(5), 10);
    EXPECT_FLOAT_EQ(line.Evaluate(2.5f), 5);
    EXPECT_FLOAT_EQ(line.Evaluate(-1), 0);
    EXPECT_FLOAT_EQ(line.Evaluate(11), 20);

    // Flat tangents ease in and out: the midpoint is the mean, a quarter is not a quarter.
    AnimationCurve ease{{Keyframe{0, 0, 0, 0}, Keyframe{1, 1, 0, 0}}};
    EXPECT_FLOAT_EQ(ease.Evaluate(0.5f), 0.5f);
    // With zero tangents the curve is 3t² - 2t³: at t = 0.25 that is 0.1875 - 0.03125 = 0.15625.
    EXPECT_FLOAT_EQ(ease.Evaluate(0.25f), 0.15625f);

    const float inf = std::numeric_limits<float>::infinity();
    // Infinite tangents make a step: the first key's value holds right up to the second key's
    // time, where it jumps to 2.
    AnimationCurve step{{Keyframe{0, 1, 0, inf}, Keyframe{1, 2, inf, 0}}};
    EXPECT_FLOAT_EQ(step.Evaluate(0.9f), 1);
    EXPECT_FLOAT_EQ(step.Evaluate(1), 2);

    EXPECT_FLOAT_EQ(AnimationCurve{}.Evaluate(3), 0);
    AnimationCurve single{{Keyframe{2, 7, 0, 0}}};
    EXPECT_FLOAT_EQ(single.Evaluate(-5), 7);
}

TEST(AnimatorTest, ParametersByHash) {
    EXPECT_EQ(Animator::StringToHash("RunBlend"), Animator::StringToHash("RunBlend"));
    EXPECT_NE(Animator::StringToHash("Jump"), Animator::StringToHash("FreeFall"));

    HeadlessWorld world;
    auto* anim = world.GetWorld().CreateObject("A").AddComponent<Animator>();
    anim->SetFloat("RunBlend", 2.5f);
    anim->SetBool(Animator::StringToHash("Jump"), true);
    anim->SetInteger("Count", 3);
    EXPECT_FLOAT_EQ(anim->GetFloat(Animator::StringToHash("RunBlend")), 2.5f);
    EXPECT_TRUE(anim->GetBool("Jump"));
    EXPECT_FALSE(anim->GetBool("FreeFall"));
    EXPECT_EQ(anim->GetInteger("Count"), 3);
    anim->SetTrigger("Hit");
    EXPECT_TRUE(anim->IsTriggerSet("Hit"));
    anim->ResetTrigger("Hit");
    EXPECT_FALSE(anim->IsTriggerSet("Hit"));
    // The count records how often the trigger was set, so resetting it does not take it back.
    EXPECT_EQ(anim->TriggerCount(Animator::StringToHash("Hit")), 1);
}

}  // namespace
}  // namespace engine
