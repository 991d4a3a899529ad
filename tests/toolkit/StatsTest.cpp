/*
 * Checks how an actor's numbers are derived: stats from base values, curves, multipliers and
 * additions, then text expressions over those stats, and finally levels, movement speed and
 * resource limits built on them. The fixture makes one hero with the stats "str" at 10 and "agi"
 * at 4. Current stats are first computed when the hero starts, so tests that read them or name a
 * stat in an expression run one step first. The order of notifications is collected in a global
 * list that the fixture clears for each test.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ToolkitTestSupport.h"
#include "engine/core/RegisterTypes.h"
#include "toolkit/Actors/ActorResourceContainer.h"
#include "toolkit/Actors/Damageable.h"
#include "toolkit/Variables/Variables.h"

using namespace Gearkit::Actors;
using Gearkit::Variables::FloatVariable;
using Gearkit::Variables::IntVariable;

namespace toolkit_test {
namespace {

// Global because the recorders are created by the engine and have no link to the running test. It
// has to be emptied between tests.
std::vector<std::string> g_order;

// Answers the stats message like the toolkit's own components do.
class StatsRecorder : public engine::Behaviour {
public:
    // Adds the object's name, so a test can tell in which order a parent and its child were
    // reached.
    void OnActorStatsUpdate() { g_order.push_back("message:" + GetObject().Name()); }
};

class StatsTest : public ToolkitTest {
protected:
    StatsTest() {
        // The fixture is built anew for each test, but a static initialiser runs once per process,
        // so the type is registered a single time. The base constructor has already registered the
        // engine's types by then.
        static const bool registered = [] {
            engine::RegisterComponent<StatsRecorder>("Tests.StatsRecorder", "Tests")
                .Base<engine::Behaviour>()
                .Method("OnActorStatsUpdate", &StatsRecorder::OnActorStatsUpdate);
            return true;
        }();
        (void)registered;
        g_order.clear();
        // Expressions refer to a stat by this short name, not by the asset's name. Strength stands
        // before agility in the base stats, and the tests on order and substitution depend on
        // that.
        strength.variableName = "str";
        agility.variableName = "agi";
        data.actorBaseStats = {{&strength, 10}, {&agility, 4}};
        hero = MakeCharacter("Hero", &data);
    }

    ValueCurve& ConstantCurve(float value) {
        // A new asset for each call, kept until the fixture goes. The curve is flat from 0 to
        // 1000, so the result does not depend on the level at which it is read.
        auto& c = MakeAsset<ValueCurve>("curve");
        c.curve = engine::AnimationCurve::Constant(0, 1000, value);
        return c;
    }

    ActorAttribute& strength = MakeAsset<ActorAttribute>("Strength");
    ActorAttribute& agility = MakeAsset<ActorAttribute>("Agility");
    ActorAttribute& luck = MakeAsset<ActorAttribute>("Luck");
    ActorData& data = MakeAsset<ActorData>("HeroData");
    Character hero;
};

// Each case is computed directly from the data and the provider's lists, so no step is needed and
// no cached stat can get in the way.
TEST_F(StatsTest, CurrentStatIsBasePlusCurveTimesMultiplierPlusAdditionRoundedHalfToEven) {
    struct Case {
        int base;
        bool listed;  // the data has a base entry for the stat
        float curve;  // NAN: no curve entry
        float mult;   // NAN: no multiplier entry
        int add;      // 0: no addition entry
        int expected;
    } cases[] = {
        {10, true, 2.5f, 1.5f, 1, 20},  // (10 + 2.5) * 1.5 + 1 = 19.75
        {10, true, NAN, NAN, 0, 10},   {10, true, 2.5f, NAN, 0, 12},  // 12.5 goes to the even 12
        {3, true, 0.5f, NAN, 0, 4},                                   // 3.5 goes to 4
        {-3, true, 0.5f, NAN, 0, -2},                                 // -2.5 goes to -2
        {10, true, NAN, 2.0f, 0, 20},  {10, true, NAN, NAN, 5, 15},
        {7, false, 2.0f, NAN, 0, 2},  // no base entry starts from 0
    };
    for (const auto& c : cases) {
        // Starts again from data that lacks strength, so the case with listed set to false really
        // has no base entry: its 7 is ignored and the result is 0 + 2.
        data.actorBaseStats = {{&agility, 1}};
        if (c.listed) data.actorBaseStats.push_back({&strength, c.base});
        hero.stats->actorStatsLevelCurves.clear();
        hero.stats->statMultipliers.clear();
        hero.stats->statAdditions.clear();
        // Entries of another stat come first: only the stat's own count.
        hero.stats->statMultipliers.push_back({&agility, 100.0f});
        // NAN marks a missing entry and is not equal even to itself, so it has to be tested with
        // isnan and not with a comparison.
        if (!std::isnan(c.curve))
            hero.stats->actorStatsLevelCurves.push_back({&strength, &ConstantCurve(c.curve)});
        if (!std::isnan(c.mult)) hero.stats->statMultipliers.push_back({&strength, c.mult});
        if (c.add != 0) hero.stats->statAdditions.push_back({&strength, c.add});
        EXPECT_EQ(hero.stats->CalculateStatValue(&strength), c.expected)
            << "base " << c.base << " curve " << c.curve << " mult " << c.mult << " add " << c.add;
    }
}

TEST_F(StatsTest, WithoutOwnerOrDataEveryStatIsMinusOne) {
    hero.actor->actorData = nullptr;
    EXPECT_EQ(hero.stats->CalculateStatValue(&strength), -1);
    // Puts the data back first, so the second -1 can come only from the missing owner.
    hero.actor->actorData = &data;
    hero.stats->_owner = nullptr;
    EXPECT_EQ(hero.stats->CalculateStatValue(&strength), -1);
}

TEST_F(StatsTest, StartComputesCurrentStatsInBaseOrder) {
    hw.Step();
    const auto& current = hero.stats->ActorCurrentStats();
    ASSERT_EQ(current.size(), 2u);
    EXPECT_EQ(current[0].ActorAttribute, &strength);
    EXPECT_EQ(current[0].Value, 10);
    EXPECT_EQ(current[1].ActorAttribute, &agility);
    EXPECT_EQ(current[1].Value, 4);
    auto defs = hero.stats->ActorStatDefinitions();
    EXPECT_EQ(defs, (std::vector<ActorAttribute*>{&strength, &agility}));
}

TEST_F(StatsTest, ScalesCastAndMultiply) {
    hw.Step();
    engine::LogCapture log;

    // The letter b stands for BaseValue, so this gives 7.5. An integer scale does not round the
    // expression's result: a fraction is a failure, returned as -1 and stored in Value too.
    IntStatScale fractional;
    fractional.BaseValue = 3;
    fractional.Expression = "b*2.5";
    EXPECT_EQ(fractional.Evaluate(hero.actor), -1);
    EXPECT_EQ(fractional.Value, -1);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "[IntStatScale] Failed to parse value: 7.5"));

    IntStatScale whole;
    whole.BaseValue = 3;
    whole.Expression = "b*2";
    EXPECT_EQ(whole.Evaluate(hero.actor), 6);
    // The multiplier is applied after the expression has been read as an integer, and that product
    // may be fractional: 6 * 1.5 is 9, and 6 * 0.5 is 3.
    whole.Multiplier = 1.5f;
    EXPECT_EQ(whole.Evaluate(hero.actor), 9);
    whole.Multiplier = 0.5f;
    EXPECT_EQ(whole.Evaluate(hero.actor), 3);
    whole.Expression = "b*5";  // 15 * 0.5 = 7.5 -> 8
    EXPECT_EQ(whole.Evaluate(hero.actor), 8);

    FloatStatScale f;
    f.BaseValue = 1.5f;
    // The multiplier covers the whole expression and not just b: (1.5 + 1) * 2 is 5.
    f.Multiplier = 2.0f;
    f.Expression = "b+1";
    EXPECT_FLOAT_EQ(f.Evaluate(hero.actor), 5.0f);

    IntStatScale stats;
    // Reads the hero's stats by name: 10 * 2 + 4.
    stats.Expression = "str*2+agi";
    EXPECT_EQ(stats.Evaluate(hero.actor), 24);

    IntStatScale huge;
    huge.BaseValue = 3;
    huge.Expression = "b*1E+15";  // prints with an exponent: no integer
    EXPECT_EQ(huge.Evaluate(hero.actor), -1);
    EXPECT_TRUE(log.Contains("[IntStatScale] Failed to parse value: 3E+15"));
}

// Having nothing to evaluate is not an error: the call returns 0 and leaves the cached Value as it
// was, unlike a failed evaluation, which returns -1.
TEST_F(StatsTest, EvaluateWithoutProviderOrExpressionLeavesValue) {
    FloatStatScale s;
    s.Expression = "b+1";
    s.Value = 7.0f;
    engine::Object& bare = hw.GetWorld().CreateObject("Bare");
    auto* lonely = bare.AddComponent<Actor>();
    EXPECT_EQ(s.Evaluate(lonely), 0.0f);
    EXPECT_EQ(s.Evaluate(nullptr), 0.0f);
    s.Expression.clear();
    EXPECT_EQ(s.Evaluate(hero.actor), 0.0f);
    EXPECT_EQ(s.Value, 7.0f);
}

TEST_F(StatsTest, FailuresAreReportedNotThrown) {
    hw.Step();
    engine::LogCapture log;
    struct Case {
        const char* expression;
        const char* logged;
    } cases[] = {
        {"str*", "[FloatStatScale] Failed to evaluate expression"},
        {"unknown+1", "[FloatStatScale] Failed to evaluate expression"},
        {"abs(-2)", "[FloatStatScale] Failed to evaluate expression"},  // its b is replaced too
        {"sqrt(-1)", "[FloatStatScale] Failed to parse value: NaN"},
        {"1/0", "[FloatStatScale] Failed to parse value: Infinity"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so a message left by an earlier expression cannot satisfy the
        // check.
        log.Clear();
        FloatStatScale s;
        s.Value = 4.0f;
        s.Expression = c.expression;
        EXPECT_EQ(s.Evaluate(hero.actor), -1.0f) << c.expression;
        EXPECT_TRUE(log.Contains(engine::LogType::Error, c.logged)) << c.expression;
    }
    // An unreadable text leaves the cached value; an unusable number replaces it.
    FloatStatScale keep;
    keep.Value = 4.0f;
    keep.Expression = "str*";
    keep.Evaluate(hero.actor);
    EXPECT_EQ(keep.Value, 4.0f);
}

// Replacement works on the raw text, first b and then each stat name in definition order, with no
// brackets added and no regard for word boundaries. Names that contain b or another stat's name
// are therefore broken up before their own turn comes.
TEST_F(StatsTest, SubstitutionIsPlainTextInOrder) {
    hw.Step();
    IntStatScale s;
    s.BaseValue = -3;
    s.Expression = "b*2";
    EXPECT_EQ(s.ParseExpression(*hero.stats), "-3*2");
    s.Expression = "-b";
    // The minus of the expression and that of the value end up side by side, and the evaluator
    // reads them as a double negation, giving 3.
    EXPECT_EQ(s.ParseExpression(*hero.stats), "--3");
    EXPECT_EQ(s.Evaluate(hero.actor), 3);

    // A stat whose name holds a "b" is not found once "b" is replaced.
    luck.variableName = "bonus";
    data.actorBaseStats.push_back({&luck, 5});
    // The data has just gained a third stat, so the provider is updated before the expression is
    // parsed.
    hero.stats->UpdateActorCurrentStats();
    s.BaseValue = 3;
    s.Expression = "bonus";
    EXPECT_EQ(s.ParseExpression(*hero.stats), "3onus");

    // An attribute without a name names nothing.
    luck.variableName.clear();
    s.Expression = "b+1";
    EXPECT_EQ(s.ParseExpression(*hero.stats), "3+1");

    // A name inside a longer name is replaced there too, in definition order.
    luck.variableName = "stroke";
    s.Expression = "stroke+str";
    // "str" is defined first and is replaced inside "stroke" as well, so luck's own name no longer
    // occurs in the text when its turn comes.
    EXPECT_EQ(s.ParseExpression(*hero.stats), "10oke+10");

    // The float must be written in its short form, "0.1", and not with the digits of its binary
    // value, since the text is what gets evaluated.
    FloatStatScale f;
    f.BaseValue = 0.1f;
    f.Expression = "b*10";
    EXPECT_EQ(f.ParseExpression(*hero.stats), "0.1*10");
    EXPECT_FLOAT_EQ(f.Evaluate(hero.actor), 1.0f);
}

TEST_F(StatsTest, RndDrawsFromTheSeedableEngineSource) {
    hw.Step();
    FloatStatScale s;
    s.Expression = "rnd(10)";
    // Seeding again with the same number must repeat both draws in order, which shows that the
    // expression takes its numbers from the engine's source and keeps none of its own.
    engine::Random::InitState(42);
    float first = s.Evaluate(hero.actor);
    float second = s.Evaluate(hero.actor);
    engine::Random::InitState(42);
    EXPECT_EQ(s.Evaluate(hero.actor), first);
    EXPECT_EQ(s.Evaluate(hero.actor), second);
    EXPECT_GE(first, 0.0f);
    EXPECT_LE(first, 10.0f);
}

// Connects the provider to variable assets and records what they announce. Levels are kept as a
// list, because a repeated or skipped level matters; for the other two only the number of writes
// counts.
class LevelTest : public StatsTest {
protected:
    LevelTest() {
        hero.stats->levelVariable = &level;
        hero.stats->expVariable = &exp;
        hero.stats->expPctVariable = &pct;
        level.OnValueChanged.Subscribe([this](int v) { levels.push_back(v); });
        exp.OnValueChanged.Subscribe([this](int) { ++expWrites; });
        pct.OnValueChanged.Subscribe([this](float) { ++pctWrites; });
    }
    IntVariable& level = MakeAsset<IntVariable>("Level");
    IntVariable& exp = MakeAsset<IntVariable>("Exp");
    FloatVariable& pct = MakeAsset<FloatVariable>("ExpPct");
    std::vector<int> levels;
    int expWrites = 0;
    int pctWrites = 0;
};

TEST_F(LevelTest, OneLevelPerGainWithCumulativeThresholds) {
    // Each level-up adds 20 to the previous threshold. With 12 points against a threshold of 10,
    // the new base is 12, the points held, and not the old threshold; the next threshold is 10 +
    // 20 = 30.
    hero.stats->expLevelCurve = &ConstantCurve(20);
    hero.stats->level = 1;
    hero.stats->expNextLevel = 10;
    hero.stats->SetExperience(12);
    EXPECT_EQ(hero.stats->Level(), 2);
    EXPECT_EQ(hero.stats->ExpBaseLevel(), 12);
    EXPECT_EQ(hero.stats->ExpNextLevel(), 30);
    EXPECT_FLOAT_EQ(pct.Value(), 0.0f);
    EXPECT_EQ(exp.Value(), 12);

    hero.stats->SetExperience(20);
    EXPECT_EQ(hero.stats->Level(), 2);
    // Progress is measured from base to threshold: (20 - 12) of (30 - 12), about 44.4 percent.
    EXPECT_FLOAT_EQ(pct.Value(), 8.0f * 100.0f / 18.0f);

    // Far past several thresholds: still one level.
    hero.stats->SetExperience(200);
    EXPECT_EQ(hero.stats->Level(), 3);
    EXPECT_EQ(hero.stats->ExpNextLevel(), 50);
    // Assigning the same amount again is enough for another level, since 200 is also past the
    // threshold of 50.
    hero.stats->SetExperience(200);
    EXPECT_EQ(hero.stats->Level(), 4);
    EXPECT_EQ(levels, (std::vector<int>{2, 3, 4}));
}

// At start the experience and the threshold are both 0, and reaching the threshold counts as
// passing it. The initial level is therefore announced and then followed at once by a level-up to
// 2.
TEST_F(LevelTest, StartUpGainsOneLevelWhenTheThresholdIsStillZero) {
    auto& curve = MakeAsset<ValueCurve>("ExpCurve");
    curve.curve = engine::AnimationCurve::Linear(0, 0, 10, 100);  // 10 per level
    hero.stats->expLevelCurve = &curve;
    hero.stats->initialLevel = 1;
    hw.Step();
    EXPECT_EQ(levels, (std::vector<int>{1, 2}));
    EXPECT_EQ(hero.stats->Level(), 2);
    EXPECT_EQ(hero.stats->ExpBaseLevel(), 0);
    EXPECT_EQ(hero.stats->ExpNextLevel(), 30);  // the curve at level 3
}

TEST_F(LevelTest, WithoutACurveThereIsNoLevelling) {
    hw.Step();
    // Start-up may announce the initial level, so that is cleared. The two write counters are not,
    // so they also show that start-up wrote no experience.
    levels.clear();
    hero.stats->SetExperience(1000);
    EXPECT_EQ(hero.stats->Level(), 1);
    EXPECT_TRUE(levels.empty());
    EXPECT_EQ(expWrites, 0);
    EXPECT_EQ(pctWrites, 0);
}

TEST_F(LevelTest, ZeroSpanGivesZeroProgressNotNaN) {
    hero.stats->expLevelCurve = &ConstantCurve(0);
    hero.stats->expNextLevel = 5;
    hero.stats->SetExperience(5);  // level-up adds 0: base and next are both 5
    EXPECT_EQ(hero.stats->ExpBaseLevel(), hero.stats->ExpNextLevel());
    // The span is 5 - 5, and dividing by it would give 0/0, which is NaN for floats.
    EXPECT_EQ(pct.Value(), 0.0f);
}

TEST_F(StatsTest, TheObjectTreeHearsTheMessageBeforeTheEvent) {
    engine::Object& child = hw.GetWorld().CreateObject("Child");
    child.GetTransform().SetParent(&hero.object->GetTransform());
    child.AddComponent<StatsRecorder>();
    hero.object->AddComponent<StatsRecorder>();
    hero.stats->ActorStatsUpdated.AddListener([] { g_order.push_back("event"); });

    // Set before the first step, so the stats update at start already finds it: 4 * 2 is 8.
    hero.actor->maxMovementSpeed.Expression = "agi*2";
    hw.Step();
    EXPECT_EQ(g_order, (std::vector<std::string>{"message:Hero", "message:Child", "event"}));
    // The actor answers the message by re-evaluating its speed.
    EXPECT_FLOAT_EQ(hero.actor->MaxMovementSpeed(), 8.0f);

    hero.stats->statAdditions.push_back({&agility, 1});
    // Sends the message again, and the actor then recomputes its speed as (4 + 1) * 2.
    hero.stats->UpdateActorCurrentStats();
    EXPECT_FLOAT_EQ(hero.actor->MaxMovementSpeed(), 10.0f);
}

// The maximum is a scale over the stats, evaluated on each assignment and cached between them. The
// amount is held between 0 and that maximum, and the percentage follows it: 20 of 50 is 40.
TEST_F(StatsTest, ResourceContainerClampsUnderItsScaledMaximum) {
    auto* mana = hero.object->AddComponent<ActorResourceContainer>();
    auto& amountVar = MakeAsset<IntVariable>("Mana");
    auto& pctVar = MakeAsset<FloatVariable>("ManaPct");
    mana->_owner = hero.actor;
    mana->resourceAmountVariable = &amountVar;
    mana->resourcePctVariable = &pctVar;
    mana->maxAmount.Expression = "str*5";  // 50
    hw.Step();

    mana->SetAmount(80);
    EXPECT_EQ(mana->Amount(), 50);
    mana->SetAmount(-4);
    EXPECT_EQ(mana->Amount(), 0);
    mana->SetAmount(20);
    EXPECT_EQ(amountVar.Value(), 20);
    EXPECT_FLOAT_EQ(pctVar.Value(), 40.0f);
    hero.stats->statAdditions.push_back({&strength, 2});  // maximum 60, read on assignment
    // Takes the cached 50 as the new amount, and assigning it evaluates the maximum again as 12 *
    // 5 = 60. Only the second call can therefore reach 60.
    mana->Restore();
    EXPECT_EQ(mana->Amount(), 50);  // Restore reads the cached maximum first
    mana->Restore();
    EXPECT_EQ(mana->Amount(), 60);

    // A failed maximum (-1) holds nothing, never a negative amount.
    engine::LogCapture log;
    // 12 * 0.3 is 3.6, which an integer scale rejects, so the maximum becomes -1.
    mana->maxAmount.Expression = "str*0.3";
    mana->SetAmount(10);
    EXPECT_EQ(mana->maxAmount.Value, -1);
    EXPECT_EQ(mana->Amount(), 0);
}

}  // namespace
}  // namespace toolkit_test
