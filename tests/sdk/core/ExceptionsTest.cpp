/*
 * Checks the process-wide switch that decides whether Exceptions::Throw throws or merely logs and
 * announces the exception. The tests hand Initialize a property tree parsed from JSON and then
 * observe the switch through the Throws probe, the getter, the log or the WouldThrow event. The
 * setting is static and survives from one test to the next, so each test calls Initialize before
 * its first probe.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "sdk/core/Exceptions.h"
#include "sdk/core/Serialization/Json/JsonParser.h"

namespace {

using Quorvane::Exceptions;
using Quorvane::PropertyTree;

std::shared_ptr<PropertyTree> Diagnostics(std::string_view json) {
    return Quorvane::Serialization::Json::JsonParser::ParseJsonToPropertyTree(json, 0);
}

// Returns false when Throw comes back normally. An exception of an unrelated type would pass
// through the catch and fail the calling test instead of counting as a throw.
bool Throws() {
    try {
        Exceptions::Throw(rt::ArgumentException("gate check"));
    } catch (const rt::ArgumentException&) {
        return true;
    }
    return false;
}

TEST(ExceptionsTest, TheDiagnosticsNodeDecides) {
    struct Case {
        std::shared_ptr<PropertyTree> node;
        bool throws;
    };
    const Case cases[] = {
        {nullptr, true},  // no document or no "diagnostics" node
        {Diagnostics(R"({"throwExceptions":"true"})"), true},
        {Diagnostics(R"({"throwExceptions":"TRUE"})"), true},
        {Diagnostics(R"({"throwExceptions":true})"), true},
        {Diagnostics(R"({"throwExceptions":"false"})"), false},
        {Diagnostics(R"({"throwExceptions":"no"})"), false},
        {Diagnostics(R"({"throwExceptions":"true "})"), false},
        {Diagnostics(R"({"other":"true"})"), false},  // a node without the key
    };
    // The cases share one static setting, so each Initialize must fully replace the result of the
    // case before it.
    for (const auto& c : cases) {
        Exceptions::Initialize(c.node);
        EXPECT_EQ(Throws(), c.throws);
        EXPECT_EQ(Exceptions::ThrowExceptions(), c.throws);
    }
    // Leaves the switch off for whichever test runs next in this process.
    Exceptions::Initialize(Diagnostics(R"({"throwExceptions":"false"})"));
}

TEST(ExceptionsTest, NotThrownLogsAndTellsWouldThrow) {
    Exceptions::Initialize(Diagnostics(R"({"throwExceptions":"false"})"));
    std::string told;
    // The handler writes to a local by reference, so the token is kept and unsubscribed before
    // that local goes away.
    auto token = Exceptions::WouldThrow().Subscribe(
        [&](const rt::Exception& e) { told = std::string(e.TypeName()) + "|" + e.Message(); });
    engine::LogCapture log;
    Exceptions::Throw(rt::ArgumentNullException("key"));
    Exceptions::WouldThrow().Unsubscribe(token);
    EXPECT_EQ(told, "System.ArgumentNullException|Value cannot be null. (Parameter 'key')");
    auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, engine::LogType::Error);
    EXPECT_EQ(entries[0].message,
              "Exception has not been thrown! Value cannot be null. (Parameter 'key')");
}

TEST(ExceptionsTest, AChangedLeafSwitchesAtOnceUntilDeinitialized) {
    auto node = Diagnostics(R"({"throwExceptions":"false"})");
    Exceptions::Initialize(node);
    EXPECT_FALSE(Throws());
    // The test writes to the node it handed over and does not call Initialize again, so the switch
    // has to follow changes of the leaf itself.
    node->GetProperty("throwExceptions")->SetValue("True");
    EXPECT_TRUE(Throws());
    // A patch merged into the node reaches the gate the same way.
    node->Update(*Diagnostics(R"({"throwExceptions":"off"})"));
    EXPECT_FALSE(Throws());
    // The last value seen was "off", so the probe must keep returning false although the leaf
    // becomes "true" afterwards.
    Exceptions::Deinitialize();
    node->GetProperty("throwExceptions")->SetValue("true");
    EXPECT_FALSE(Throws());  // the setting stays as it was
    // A later document without the key does not keep an earlier "true".
    Exceptions::Initialize(Diagnostics(R"({"throwExceptions":"true"})"));
    // An empty object gives a node without the key, which means false, whereas a null node means
    // true.
    Exceptions::Initialize(Diagnostics(R"({})"));
    EXPECT_FALSE(Throws());
}

}  // namespace
