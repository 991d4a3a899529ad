/*
 * Checks the variable assets and the components that listen to them. An assignment through
 * SetValue is announced to subscribers and, for an integer with a key, stored in the preferences;
 * loading either resets a variable or reads it back. Listeners subscribe while enabled and pass
 * the value on to their own events.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ToolkitTestSupport.h"
#include "engine/prefs/Prefs.h"
#include "toolkit/Variables/VariableEventListener.h"
#include "toolkit/Variables/Variables.h"

using namespace Gearkit::Variables;

namespace toolkit_test {
namespace {

class VariablesTest : public ToolkitTest {};

TEST_F(VariablesTest, EveryAssignmentIsAnnouncedAndPersisted) {
    auto& score = MakeAsset<IntVariable>("Score");
    score.prefKey = "score";
    std::vector<int> seen;
    score.OnValueChanged.Subscribe([&](int v) { seen.push_back(v); });
    score.SetValue(5);
    // Removes what the first assignment stored, so finding the key afterwards proves that the
    // second one wrote it again.
    engine::Prefs::DeleteKey("score");
    score.SetValue(5);  // the same value again: raised and written again
    EXPECT_EQ(seen, (std::vector<int>{5, 5}));
    EXPECT_TRUE(engine::Prefs::HasKey("score"));
    EXPECT_EQ(engine::Prefs::GetInt("score"), 5);
}

TEST_F(VariablesTest, LoadingResetsOrReadsBack) {
    // No key: the default.
    auto& plain = MakeAsset<IntVariable>("Plain");
    // Written to the field directly, past the setter, so nothing is announced or stored and the
    // asset looks as if it had just been loaded.
    plain.value = 9;
    plain.defaultValue = 1;
    plain.OnLoaded();
    EXPECT_EQ(plain.Value(), 1);

    // A key that is not stored keeps the asset's value.
    auto& stage = MakeAsset<IntVariable>("Stage");
    stage.value = 4;
    stage.defaultValue = 0;
    stage.prefKey = "stage_level";
    stage.OnLoaded();
    EXPECT_EQ(stage.Value(), 4);
    EXPECT_FALSE(engine::Prefs::HasKey("stage_level"));

    // A stored key is read through the setter (announced, written back).
    engine::Prefs::SetInt("stage_level", 7);
    int raised = 0;
    stage.OnValueChanged.Subscribe([&](int v) {
        EXPECT_EQ(v, 7);
        ++raised;
    });
    stage.OnLoaded();
    EXPECT_EQ(stage.Value(), 7);
    EXPECT_EQ(raised, 1);

    // Floats keep nothing: with a key they are neither read nor reset.
    auto& speed = MakeAsset<FloatVariable>("Speed");
    speed.value = 2.5f;
    speed.defaultValue = 1.0f;
    speed.prefKey = "speed";
    speed.OnLoaded();
    speed.SetValue(3.0f);
    EXPECT_EQ(speed.Value(), 3.0f);
    EXPECT_FALSE(engine::Prefs::HasKey("speed"));
}

TEST_F(VariablesTest, ResetAnnouncesTheDefault) {
    auto& name = MakeAsset<StringVariable>("Name");
    name.defaultValue = "none";
    std::string seen;
    name.OnValueChanged.Subscribe([&](std::string v) { seen = v; });
    name.SetValue("x");
    name.Reset();
    EXPECT_EQ(seen, "none");
}

TEST_F(VariablesTest, SubscribersAllGetTheAssignedValueAndMayUnsubscribe) {
    auto& v = MakeAsset<IntVariable>("V");
    std::vector<std::string> calls;
    // Declared before the handler, because the handler captures it by reference to remove itself.
    // It is filled before the first value is raised.
    rt::Subscription first;
    first = v.OnValueChanged.Subscribe([&](int x) {
        calls.push_back("first " + std::to_string(x));
        v.OnValueChanged.Unsubscribe(first);
        if (x == 1) v.SetValue(2);  // re-enters the setter
    });
    v.OnValueChanged.Subscribe([&](int x) { calls.push_back("second " + std::to_string(x)); });
    v.SetValue(1);
    // The first handler removes itself and assigns 2, so the inner round reaches only the second
    // handler. The outer round then goes on and still delivers its own value 1, although the
    // variable already holds 2.
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "second 2", "second 1"}));
    calls.clear();
    v.SetValue(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"second 3"}));
}

TEST_F(VariablesTest, VoidRaiseLogsEveryTimeEvenUnheard) {
    auto& ev = MakeAsset<VoidVariable>("OpenShop");
    engine::LogCapture log;
    ev.Raise();
    ev.Raise();
    EXPECT_EQ(log.Count(engine::LogType::Log), 2u);
    EXPECT_TRUE(log.Contains("Void Variable Event: OpenShop Raised"));
}

TEST_F(VariablesTest, ListenersForwardWhileEnabled) {
    auto& hp = MakeAsset<IntVariable>("Hp");
    engine::Object& o = hw.GetWorld().CreateObject("Listener");
    IntVariableListener* l = nullptr;
    {
        // Keeps the listener from being enabled until its fields are set, since it needs the
        // variable by then to subscribe.
        engine::AwakeBatch batch(&hw.GetWorld());
        l = o.AddComponent<IntVariableListener>();
        l->variable = &hp;
        l->allValues = false;
        l->valueToListen = 5;
    }
    std::vector<std::string> calls;
    l->Response.AddListener([&](int v) { calls.push_back("response " + std::to_string(v)); });
    l->OnValueEqual.AddListener([&](int) { calls.push_back("equal"); });
    l->OnValueGreaterThan.AddListener([&](int) { calls.push_back("greater"); });
    l->OnValueLessThan.AddListener([&](int) { calls.push_back("less"); });

    // Response is called for each value, followed by one event chosen by comparing the value with
    // 5: equal for 5, greater for 7, less for 3.
    for (int v : {5, 7, 3}) hp.SetValue(v);
    EXPECT_EQ(calls, (std::vector<std::string>{"response 5", "equal", "response 7", "greater",
                                               "response 3", "less"}));
    calls.clear();
    // Now the comparison events stay silent, even for a value equal to the one listened for.
    l->allValues = true;
    hp.SetValue(5);
    EXPECT_EQ(calls, (std::vector<std::string>{"response 5"}));

    calls.clear();
    l->SetEnabled(false);
    hp.SetValue(6);
    EXPECT_TRUE(calls.empty());
    // Enabling does not replay the 6 assigned in the meantime; only the next assignment is heard.
    l->SetEnabled(true);
    hp.SetValue(6);
    EXPECT_EQ(calls, (std::vector<std::string>{"response 6"}));

    // A destroyed listener hears nothing more.
    calls.clear();
    engine::DestroyImmediate(o);
    hp.SetValue(1);
    EXPECT_TRUE(calls.empty());
    // The destroyed listener has also removed its subscription, so the longer-lived asset holds no
    // callback into it.
    EXPECT_EQ(hp.OnValueChanged.Count(), 0u);
}

TEST_F(VariablesTest, ListenerWithoutVariableReportsIt) {
    engine::LogCapture log;
    // Added without a batch, so it is enabled during the call with no variable set. The log
    // capture therefore has to exist before this line.
    hw.GetWorld().CreateObject("Unbound").AddComponent<VoidVariableListener>();
    EXPECT_TRUE(log.Contains(engine::LogType::Error, "No variable to listen to"));
}

}  // namespace
}  // namespace toolkit_test
