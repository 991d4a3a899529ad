/*
 * Exercises the helpers that reach Android through a simulated Java bridge: region lookup, system
 * properties, installed app checks and conversion of dictionaries into Java containers. Each test
 * sets the simulated device, calls the helper, and then reads either its answer or the recorded
 * Java calls. The bridge is reset around each fixture test so that recorded calls start from
 * nothing. The string splitting helpers are tested separately and need no world.
 */
#include <gtest/gtest.h>

#include "AdsTestSupport.h"
#include "android/Classes.h"
#include "android/Device.h"
#include "android/Java.h"
#include "android/Recorder.h"
#include "sdk/ads/AndroidUtils.h"
#include "sdk/ads/DeviceRegionMechanism.h"
#include "sdk/ads/WhitelistMechanism.h"

namespace {

using Vantorp::HyperCasual::AndroidUtils;

// The world is a member, so it is built before SetUp registers the Java classes and outlives the
// reset in TearDown.
class AndroidUtilitiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        android::RegisterSimulatedClasses();
        android::Bridge::Reset();
    }
    void TearDown() override { android::Bridge::Reset(); }
    adstest::AdsWorld w;
};

TEST_F(AndroidUtilitiesTest, DeviceRegionComesFromTheNativeCountry) {
    auto* region =
        w.world.GetWorld().CreateObject("DeviceRegionMechanism").AddComponent<DeviceRegionMechanism>();
    // Matching depends on the exact code: upper-case "TAJ" gives "TJ", while lower-case "tjk"
    // gives "US".
    for (auto [iso3, iso2] : {std::pair{"DEU", "DE"}, {"tjk", "US"}, {"TAJ", "TJ"}}) {
        android::Device::Update([&](android::DeviceSettings& s) { s.utils.iso3Country = iso3; });
        EXPECT_EQ(region->GetDeviceLocalization(), iso2) << iso3;
    }
    // Three questions make three native calls, so the country is read afresh each time and a
    // change on the device is seen at once.
    EXPECT_EQ(android::Recorder::Count(android::names::NativeUtils), 3u);
}

TEST_F(AndroidUtilitiesTest, SystemPropertiesAsTheNativeClassAnswers) {
    android::Device::Update([](android::DeviceSettings& s) {
        s.utils.systemProperties["debug.purchase.moxta"] = "enabled";
    });
    EXPECT_EQ(AndroidUtils::GetProp("debug.purchase.moxta"), "enabled");
    // A property that is not set reads as an empty string, so callers cannot tell it from one set
    // to nothing.
    EXPECT_EQ(AndroidUtils::GetProp("not.set"), "");
    EXPECT_EQ(AndroidUtils::GetCurrentStorefront(), AndroidUtils::Storefront::GooglePlayStore);
}

TEST_F(AndroidUtilitiesTest, InstalledAppsAreCheckedInOrderAndJavaErrorsAnswerFalse) {
    auto* list = w.world.GetWorld().CreateObject("WhitelistMechanism").AddComponent<WhitelistMechanism>();
    // Adding the component is not enough to publish the shared instance; Initialize does that.
    EXPECT_EQ(WhitelistMechanism::instance(), nullptr);
    list->Initialize();
    EXPECT_EQ(WhitelistMechanism::instance(), list);
    EXPECT_FALSE(list->IsFbInstalled());
    auto asked = android::Recorder::Of("android.content.pm.PackageManager");
    // With no package installed, none of the checks can end the search early, so all four names
    // are asked and their order can be compared.
    ASSERT_EQ(asked.size(), 4u);
    const char* order[] = {"com.facebook.orca", "com.facebook.mlite", "com.facebook.lite",
                           "com.facebook.katana"};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(android::StringArg(asked[i].args, 0), order[i]);

    android::Device::Update(
        [](android::DeviceSettings& s) { s.utils.installedPackages = {"com.facebook.lite"}; });
    EXPECT_TRUE(list->IsFbInstalled());
    EXPECT_TRUE(list->HasApp("com.facebook.lite"));
    EXPECT_FALSE(list->HasApp("com.other"));

    // No activity class at all: a Java error, answered as not installed.
    auto player = android::Bridge::FindClass(android::names::EnginePlayer);
    android::Bridge::RegisterClass(std::make_shared<android::JavaClass>(android::names::EnginePlayer));
    EXPECT_FALSE(list->HasApp("com.facebook.lite"));
    android::Bridge::RegisterClass(player);
}

// The C++ type held by each value picks the Java kind, and entries keep the order in which they
// were given. That is why index 3 must be the 64-bit "l", whose value of 2 to the power 40 would
// not fit an int, and index 4 the float "f".
TEST_F(AndroidUtilitiesTest, DictionariesBecomeBoxedJavaValues) {
    AndroidUtils::Dictionary values{{"s", std::string("text")}, {"b", true},       {"i", int32_t(3)},
                                    {"l", int64_t(1) << 40},    {"f", 1.5f},       {"d", 2.25}};
    auto bundle = AndroidUtils::CreateAndroidBundleFromDictionary(values);
    auto entries = std::static_pointer_cast<android::Bundle>(bundle)->Entries();
    ASSERT_EQ(entries.size(), 6u);
    const char* kinds[] = {"String", "Boolean", "Int", "Long", "Float", "Double"};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(entries[i].kind, kinds[i]) << entries[i].key;

    auto map = std::static_pointer_cast<android::HashMap>(AndroidUtils::CreateJavaMapFromDictionary(values));
    auto boxed = map->Entries();
    ASSERT_EQ(boxed.size(), 6u);
    EXPECT_TRUE(std::holds_alternative<int64_t>(boxed[3].second));
    EXPECT_TRUE(std::holds_alternative<float>(boxed[4].second));
}

TEST(StringExtensions, SplitForms) {
    using HCExtension::StringExtensions;
    using V = std::vector<std::string>;
    EXPECT_EQ(StringExtensions::SplitWithoutEmpty(",a,,b,", ','), (V{"a", "b"}));
    // The plain form keeps empty pieces, so the trailing separator yields a last "". A limit of 2
    // stops after the first cut and leaves the rest whole as "b,c,d"; a limit larger than the
    // number of pieces adds nothing.
    EXPECT_EQ(StringExtensions::Split("a::b::", "::"), (V{"a", "b", ""}));
    EXPECT_EQ(StringExtensions::Split("a,b,c,d", ',', 2), (V{"a", "b,c,d"}));
    EXPECT_EQ(StringExtensions::Split("a", ',', 3), (V{"a"}));
}

}  // namespace
