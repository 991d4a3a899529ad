/*
 * Checks the engine's math and random helpers against hand-worked values and against properties
 * that must hold for random input. Rotations are compared through ExpectSameRotation and through
 * the vectors they turn, because one rotation can be written as many Euler triples. Angles are in
 * degrees, and Euler and ToEuler are tested as a pair that must undo each other. The random draws
 * start from fixed seeds or states, so a failure repeats on the next run.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Random.h"

using namespace engine;

namespace {

// A quaternion and its negation describe the same rotation, so the dot product of two equal unit
// quaternions is 1 or -1. Taking the absolute value accepts both.
void ExpectSameRotation(const glm::quat& a, const glm::quat& b) {
    EXPECT_NEAR(std::fabs(glm::dot(a, b)), 1.0f, 1e-5f);
}
void ExpectVec(glm::vec3 v, glm::vec3 want) {
    EXPECT_NEAR(v.x, want.x, 1e-4f);
    EXPECT_NEAR(v.y, want.y, 1e-4f);
    EXPECT_NEAR(v.z, want.z, 1e-4f);
}

TEST(MathTest, EulerAppliesZThenXThenY) {
    // Axes of a left-handed, y-up frame with z forward.
    ExpectVec(Euler(0, 90, 0) * glm::vec3(0, 0, 1), {1, 0, 0});
    ExpectVec(Euler(90, 0, 0) * glm::vec3(0, 0, 1), {0, -1, 0});
    ExpectVec(Euler(0, 0, 90) * glm::vec3(1, 0, 0), {0, 1, 0});
    // The rightmost factor acts on a vector first, so this product turns about z, then x, then y.
    // Three different angles are used so that a swapped order gives a different rotation.
    glm::quat composed = Quaternion::AngleAxis(45, {0, 1, 0}) *
                         Quaternion::AngleAxis(30, {1, 0, 0}) *
                         Quaternion::AngleAxis(60, {0, 0, 1});
    ExpectSameRotation(Euler(30, 45, 60), composed);
}

TEST(MathTest, EulerAnglesComeBackInZeroTo360) {
    struct Case {
        glm::vec3 in, out;
    };
    // A pitch beyond 90 degrees comes back as another triple for the same rotation: 120 about x
    // equals 60 about x with y and z both turned by 180. Other angles only wrap, so -30 gives 330
    // and 400 gives 40.
    const std::vector<Case> cases = {
        {{0, 0, 0}, {0, 0, 0}},        {{10, 20, 30}, {10, 20, 30}},
        {{0, -90, 0}, {0, 270, 0}},    {{-30, 0, -45}, {330, 0, 315}},
        {{120, 0, 0}, {60, 180, 180}}, {{0, 400, 0}, {0, 40, 0}},
        {{89, 10, 5}, {89, 10, 5}},    {{45, 135, 270}, {45, 135, 270}},
    };
    for (const auto& c : cases) {
        glm::vec3 e = ToEuler(Euler(c.in));
        ExpectVec(e, c.out);
        ExpectSameRotation(Euler(e), Euler(c.in));
    }
}

TEST(MathTest, QuaternionRoundTripsIncludingGimbalLock) {
    RandomSource rnd(3);
    for (int i = 0; i < 200; ++i) {
        glm::vec3 e(rnd.Range(-360.f, 360.f), rnd.Range(-360.f, 360.f), rnd.Range(-360.f, 360.f));
        glm::quat q = Euler(e);
        glm::vec3 back = ToEuler(q);
        for (int k = 0; k < 3; ++k) {
            // The range is half open: 360 itself must come back as 0.
            EXPECT_GE(back[k], 0.0f);
            EXPECT_LT(back[k], 360.0f);
        }
        ExpectSameRotation(Euler(back), q);
    }
    // At a pitch of 90 or -90 degrees, y and z turn about the same line, so the split between them
    // is not unique. Only the resulting rotations can be compared here, not the angles.
    for (float x : {90.0f, -90.0f, 270.0f})
        for (float y : {0.0f, 30.0f, 200.0f})
            ExpectSameRotation(Euler(ToEuler(Euler(x, y, 25))), Euler(x, y, 25));
}

TEST(MathTest, RoundHalfEvenTable) {
    struct Case {
        float in, out;
    };
    // Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, while 2.5001 is no tie and
    // gives 3. A result of -0 for -0.5 would also pass, because -0 equals 0.
    for (Case c : std::vector<Case>{{0.5f, 0},
                                    {1.5f, 2},
                                    {2.5f, 2},
                                    {3.5f, 4},
                                    {-0.5f, 0},
                                    {-1.5f, -2},
                                    {-2.5f, -2},
                                    {2.4999f, 2},
                                    {2.5001f, 3},
                                    {7.0f, 7}}) {
        EXPECT_EQ(Mathf::RoundHalfEven(c.in), c.out) << c.in;
        EXPECT_EQ(Mathf::RoundToInt(c.in), int(c.out)) << c.in;
    }
    // Casting NaN or an out-of-range float to int is undefined in C++, so RoundToInt must give
    // fixed results: 0 for NaN and the nearest int limit for the rest.
    EXPECT_EQ(Mathf::RoundToInt(std::nanf("")), 0);
    EXPECT_EQ(Mathf::RoundToInt(1e20f), INT_MAX);
    EXPECT_EQ(Mathf::RoundToInt(-1e20f), INT_MIN);
    EXPECT_EQ(Mathf::RoundToInt(1.0f / 0.0f), INT_MAX);  // 1 / a zero frame time
}

TEST(MathTest, SmoothDampConvergesRespectsMaxSpeedAndNeverGoesNaN) {
    float v = 0, x = 0;
    // v carries the velocity from one call to the next and must belong to this one motion. The
    // loop covers 4 s, many times the smooth time of 0.3 s.
    for (int i = 0; i < 200; ++i) x = Mathf::SmoothDamp(x, 10, v, 0.3f, Mathf::Infinity, 0.02f);
    EXPECT_NEAR(x, 10, 1e-2);
    // Never overshoots.
    v = 0;
    x = 0;
    float maxSeen = 0;
    // The step is half the smooth time, coarse enough for a careless integration to shoot past the
    // target.
    for (int i = 0; i < 200; ++i) {
        x = Mathf::SmoothDamp(x, 1, v, 0.1f, Mathf::Infinity, 0.05f);
        maxSeen = std::max(maxSeen, x);
    }
    EXPECT_LE(maxSeen, 1.0f);
    v = 0;
    // With a speed limit of 2 and a step of 0.1 s, x may move by 0.2 at most, however far away the
    // target is.
    x = Mathf::SmoothDamp(0, 100, v, 1.0f, 2.0f, 0.1f);
    EXPECT_LE(x, 2.0f * 0.1f + 1e-4f);
    // A zero frame time, also at the target where the formula would divide 0 by 0.
    for (float cur : {3.0f, 5.0f}) {
        v = 1.5f;
        // No time passes, so neither the position nor the stored velocity may change.
        float r = Mathf::SmoothDamp(cur, 5, v, 0.2f, Mathf::Infinity, 0.0f);
        EXPECT_EQ(r, cur);
        EXPECT_EQ(v, 1.5f);
    }
    glm::vec3 vel(0);
    glm::vec3 p = Vector3::SmoothDamp({1, 1, 1}, {1, 1, 1}, vel, 0.2f, Mathf::Infinity, 0.0f);
    EXPECT_FALSE(std::isnan(p.x) || std::isnan(vel.x));
    float av = 0;
    float a = Mathf::SmoothDampAngle(350, 10, av, 0.1f, Mathf::Infinity, 0.02f);
    EXPECT_GT(a, 350.0f);  // goes the short way, up through 360
}

TEST(MathTest, AnglesAndScalars) {
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(350, 10), 20);
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(10, 350), -20);
    // Both ways round are equally long here, and the positive one is chosen.
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(0, 180), 180);
    EXPECT_FLOAT_EQ(Mathf::Repeat(-1, 360), 359);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(0, 10, 3), 3);
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(9, 10, 3), 10);
    // An empty range from 2 to 2 gives 0 instead of a division by zero.
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(2, 2, 5), 0);
    EXPECT_FLOAT_EQ(Mathf::Atan2Deg(1, 0), 90);
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.001f));
    EXPECT_FLOAT_EQ(Vector3::Angle({1, 0, 0}, {0, 1, 0}), 90);
    // A zero vector has no direction; the angle is defined as 0 so that no NaN comes out.
    EXPECT_FLOAT_EQ(Vector3::Angle({0, 0, 0}, {0, 1, 0}), 0);
    // The cross product of x and z points along -y, against the given axis, which makes the angle
    // negative.
    EXPECT_FLOAT_EQ(Vector3::SignedAngle({1, 0, 0}, {0, 0, 1}, {0, 1, 0}), -90);
    EXPECT_FLOAT_EQ(Vector2::SignedAngle({1, 0}, {0, 1}), 90);
    ExpectVec(Quaternion::LookRotation({1, 0, 0}) * glm::vec3(0, 0, 1), {1, 0, 0});
    ExpectSameRotation(Quaternion::LookRotation({1, 0, 0}), Euler(0, 90, 0));
    // Looking straight up leaves the roll open, so only the direction is checked.
    ExpectVec(Quaternion::LookRotation({0, 1, 0}) * glm::vec3(0, 0, 1), {0, 1, 0});
    EXPECT_NEAR(Quaternion::Angle(Euler(0, 0, 0), Euler(0, 90, 0)), 90, 1e-3);
    EXPECT_NEAR(Quaternion::Angle(Quaternion::RotateTowards(Euler(0, 0, 0), Euler(0, 90, 0), 30),
                                  Euler(0, 30, 0)),
                0, 1e-2);
}

TEST(MathTest, RandomReproducesForASeed) {
    // The generator's published first outputs for the state {1, 2, 3, 4}.
    RandomSource raw;
    raw.SetState({{1, 2, 3, 4}});
    EXPECT_EQ(raw.NextUInt(), 11520u);
    EXPECT_EQ(raw.NextUInt(), 0u);
    EXPECT_EQ(raw.NextUInt(), 5927040u);
    EXPECT_EQ(raw.NextUInt(), 70819200u);

    Random::InitState(42);
    std::vector<int> got;
    for (int i = 0; i < 10; ++i) got.push_back(Random::Range(0, 100));
    // These values pin the seeding as well as the mapping from raw output to range; a change in
    // either breaks stored seeds.
    EXPECT_EQ(got, (std::vector<int>{41, 96, 0, 53, 65, 59, 68, 52, 83, 68}));
    RandomSource seven(7);
    got.clear();
    for (int i = 0; i < 10; ++i) got.push_back(seven.Range(-5, 5));
    EXPECT_EQ(got, (std::vector<int>{-1, -2, 1, 3, -1, -3, 2, -5, -4, -2}));

    RandomSource a(99), b(99);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a.Value(), b.Value());
    // Empty or reversed bounds return the first bound.
    EXPECT_EQ(a.Range(5, 5), 5);
    EXPECT_EQ(a.Range(5, 2), 5);
    for (int i = 0; i < 1000; ++i) {
        // The width of this range does not fit in an int, so computing it in signed arithmetic
        // would overflow.
        int r = a.Range(INT_MIN, INT_MAX);
        ASSERT_LT(r, INT_MAX);
        float f = a.Range(2.0f, 3.0f);
        // Unlike the int version, the float range may return its upper bound.
        ASSERT_TRUE(f >= 2.0f && f <= 3.0f);
        ASSERT_LE(glm::length(a.InsideUnitCircle()), 1.0f);
        ASSERT_NEAR(glm::length(a.OnUnitSphere()), 1.0f, 1e-5f);
    }
    // Every value of a small range turns up about equally often.
    std::vector<int> counts(3);
    // The upper bound is excluded, so the index stays within the three counters.
    for (int i = 0; i < 30000; ++i) ++counts[size_t(a.Range(0, 3))];
    // The expected spread is about 82 (the root of 30000 * 1/3 * 2/3), so 400 leaves nearly five
    // standard deviations.
    for (int c : counts) EXPECT_NEAR(c, 10000, 400);
}

}  // namespace
