/*
 * Pins down the arithmetic language the evaluator accepts, through one-shot calls, an evaluator
 * object holding a random source, and a text parsed once and evaluated repeatedly. Accepted texts
 * are compared with worked values; refused ones must come back with ok false and a reason in
 * error. The random source is a callable the test supplies, so draws can be scripted and counted.
 * One test swaps the process-wide locale and must put the old one back before an assertion can
 * leave the test.
 */
#include "runtime/expr/Expression.h"

#include <cmath>
#include <locale>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct ValueCase {
    const char* text;
    double expected;
};

TEST(ExpressionTest, EvaluatesTheVocabulary) {
    const double pi = std::numbers::pi;
    // Grouping shows in the values: 7-2-1 is 4 from the left but would be 6 from the right, and
    // 2^3^2 is 2^9 = 512, not 8^2 = 64. round takes a tie to the even neighbour, so 2.5 gives 2
    // and 3.5 gives 4.
    const std::vector<ValueCase> cases = {
        {"1+2*3", 7},
        {"(1+2)*3", 9},
        {"7-2-1", 4},
        {"8/2/2", 2},
        {"2^3^2", 512},  // right-associative
        {"-2^2", -4},    // negation binds looser than power
        {"-3*2", -6},
        {"2*-3", -6},
        {"2--3", 5},
        {"--3", 3},  // "-b" with a negative base substituted
        {"- -3", 3},
        {"2*--3", 6},
        {"1.5E+07/1E+07", 1.5},
        {"1E-05*100000", 1},
        {".5+1.", 1.5},
        {"PI", pi},
        {"e", std::numbers::e},
        {"sqrt(16)", 4},
        {"abs(-2.5)", 2.5},
        {"ln(e)", 1},
        {"floor(-1.5)", -2},
        {"ceiling(1.2)", 2},
        {"round(2.5)", 2},
        {"round(3.5)", 4},
        {"round(-2.5)", -2},
        {"round(0.5000001)", 1},
        {"sin(PI/2)", 1},
        {"cos(0)", 1},
        {"tan(0)", 0},
        {"asin(1)", pi / 2},
        {"acos(1)", 0},
        {"atan(1)", pi / 4},
        {"atan2(1, 0)", pi / 2},
        {"min(3, 1)", 1},
        {"max(3, 1, 7)", 7},
        {"  3 * ( 2 + 1 ) ", 9},
    };
    for (const auto& c : cases) {
        auto r = rt::EvaluateExpression(c.text);
        ASSERT_TRUE(r.ok) << c.text << ": " << r.error;
        EXPECT_NEAR(r.value, c.expected, 1e-12) << c.text;
        EXPECT_TRUE(r.error.empty());
    }
}

TEST(ExpressionTest, NothingOutsideTheVocabularyIsCallable) {
    // Names are case-sensitive: PI and e are constants, while pi and E are unknown.
    const char* rejected[] = {
        "",       "   ",       "(1",       "1)",    "1 2",        "2(3)",     "1+",       "x+1",
        "_pi",    "_e",        "pi",       "E",     "sum(1,2)",   "avg(1,2)", "sign(-1)", "log(10)",
        "exp(1)", "rint(1.5)", "log10(1)", "1<2",   "1==1",       "1!=2",     "1&&1",     "1||0",
        "1?2:3",  "a=1",       "\"s\"",    "1,2",   "(1,2)",      "min()",    "sqrt",     "0x10",
        "1;2",    "1%2",       "+1",       "3 # 4", "rnd(1,2,3)",
    };
    for (const char* text : rejected) {
        // A source is supplied so that rnd(1,2,3) fails for its three arguments and not for want
        // of randomness.
        auto r = rt::EvaluateExpression(text, [] { return 0.5; });
        EXPECT_FALSE(r.ok) << text << " gave " << r.value;
        EXPECT_FALSE(r.error.empty()) << text;
    }
}

TEST(ExpressionTest, RndDrawsFromTheSourceHandedIn) {
    std::vector<double> draws = {0.25, 0.5, 0.75};
    size_t next = 0;
    int calls = 0;
    // The index wraps, so the fourth and fifth draws reuse 0.25 and 0.5.
    rt::ExpressionEvaluator eval([&] {
        ++calls;
        return draws[next++ % draws.size()];
    });
    auto a = eval.Evaluate("rnd()");
    auto b = eval.Evaluate("rnd(10)");
    auto c = eval.Evaluate("rnd(2, 6)");
    ASSERT_TRUE(a && b && c) << a.error << b.error << c.error;
    EXPECT_DOUBLE_EQ(a.value, 0.25);
    // One argument scales the draw, 10 * 0.5 = 5; two give a range, 2 + (6 - 2) * 0.75 = 5.
    EXPECT_DOUBLE_EQ(b.value, 5.0);
    EXPECT_DOUBLE_EQ(c.value, 5.0);
    // Each occurrence draws once; nothing is folded away at parse time.
    auto d = eval.Evaluate("rnd() + rnd ( )");
    ASSERT_TRUE(d) << d.error;
    EXPECT_EQ(calls, 5);
}

// Parsed once, a text evaluates as a fresh one would, each time: draws are
// new on every evaluation, and a bad text keeps failing with the same reason.
TEST(ExpressionTest, AParsedTextEvaluatesAgainAndAgainAsAFreshOne) {
    double u = 0.1;
    // u is captured by reference, so a new value shows in the next evaluation: 2 * (10 * 0.1) + 9
    // = 11, then 2 * (10 * 0.3) + 9 = 15.
    rt::ParsedExpression rnd("2*rnd(10) + 3^2", [&] { return u; });
    auto first = rnd.Evaluate();
    u = 0.3;
    auto second = rnd.Evaluate();
    ASSERT_TRUE(first && second) << first.error << second.error;
    EXPECT_DOUBLE_EQ(first.value, 11.0);
    EXPECT_DOUBLE_EQ(second.value, 15.0);
    EXPECT_EQ(rnd.Text(), "2*rnd(10) + 3^2");

    for (const char* bad : {"2 +* 3", "x + 1", "1 # 2", "1, 2"}) {
        rt::ParsedExpression parsed(bad);
        auto fresh = rt::EvaluateExpression(bad);
        for (int i = 0; i < 2; ++i) {
            auto r = parsed.Evaluate();
            EXPECT_FALSE(r.ok) << bad;
            EXPECT_EQ(r.error, fresh.error) << bad;
        }
    }
}

TEST(ExpressionTest, RndWithoutASourceIsAnError) {
    auto r = rt::EvaluateExpression("rnd()");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("random source"), std::string::npos) << r.error;
}

TEST(ExpressionTest, NonFiniteArithmeticIsAValueNotAFailure) {
    auto inf = rt::EvaluateExpression("1/0");
    ASSERT_TRUE(inf.ok);
    // ok speaks for the text and not for the result, so a caller that needs a finite number has to
    // test for it.
    EXPECT_TRUE(std::isinf(inf.value));
    auto nan = rt::EvaluateExpression("sqrt(-1)");
    ASSERT_TRUE(nan.ok);
    EXPECT_TRUE(std::isnan(nan.value));
}

// A locale whose decimal separator is a comma must not change how "1.5" reads.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(ExpressionTest, NumbersAreReadInvariantly) {
    std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    auto r = rt::EvaluateExpression("1.5*2");
    auto comma = rt::EvaluateExpression("1,5*2");
    // Restored before the assertions, since a failed ASSERT returns at once and would leave the
    // comma locale to later tests.
    std::locale::global(saved);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_DOUBLE_EQ(r.value, 3.0);
    EXPECT_FALSE(comma.ok);
}

}  // namespace
