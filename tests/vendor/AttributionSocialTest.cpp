/*
 * Checks the simulated attribution and social SDKs against scripted outcomes. A test passes its
 * script to Reset, makes the SDK calls and then pumps the simulator's own clock, which is what
 * delivers the callbacks; nothing waits in real time. Both SDKs are single shared instances, so
 * settings carry over from one test to the next unless a test clears them when it ends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "vendor/Attribution.h"
#include "vendor/Social.h"

namespace {

// Both outcomes go into one list, failures marked with "fail:", so its size shows how many
// callbacks came in all.
struct Listener : sim::IConversionListener {
    std::vector<std::string> got;
    void onConversionDataSuccess(const std::string& json) override { got.push_back(json); }
    void onConversionDataFail(const std::string& error) override { got.push_back("fail:" + error); }
};

TEST(Attribution, DeviceIdStaysTheSameForAnInstall) {
    // The process id keeps runs that go on at the same time out of each other's folder.
    auto dir = std::filesystem::temp_directory_path() /
               ("wk-attr-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    auto& a = sim::Attribution::Instance();
    a.SetInstallFolder(dir);
    a.Reset();
    std::string first = a.GetDeviceId();
    EXPECT_EQ(first, a.GetDeviceId());
    // The id belongs to the install folder and not to the run: it survives a reset and changes
    // with the folder.
    a.Reset();  // a new run of the same install
    EXPECT_EQ(first, a.GetDeviceId());
    a.SetInstallFolder(dir / "other");
    EXPECT_NE(first, a.GetDeviceId());
    a.SetInstallFolder({});
    std::filesystem::remove_all(dir);
}

TEST(Attribution, ConversionDataFollowsItsScript) {
    using K = sim::ConversionScript::Kind;
    // An empty expected start means that no callback may come at all. Malformed data still arrives
    // through the success callback, cut short.
    struct Case {
        K kind;
        std::string expectedStart;
    } cases[] = {{K::Organic, R"({"af_status":"Organic")"},
                 {K::NonOrganic, R"({"af_status":"Non-organic","media_source":"sim_network")"},
                 {K::Malformed, R"({"af_status":)"},
                 {K::Fail, "fail:"},
                 {K::Never, ""}};
    auto& a = sim::Attribution::Instance();
    for (const auto& c : cases) {
        sim::AttributionSettings s;
        s.conversion.kind = c.kind;
        s.conversion.delay = 2;
        a.Reset(s);
        Listener l;
        a.InitSdk("secret-dev-key", "app", &l);
        a.StartSdk();
        // Just short of the scripted delay of 2, so nothing may have arrived yet.
        a.Time().Pump(1.9);
        EXPECT_TRUE(l.got.empty());
        a.Time().Pump(2.0);
        if (c.expectedStart.empty()) {
            a.Time().Pump(1000);
            EXPECT_TRUE(l.got.empty());
        } else {
            ASSERT_EQ(l.got.size(), 1u);
            EXPECT_EQ(l.got[0].rfind(c.expectedStart, 0), 0u) << l.got[0];
        }
        // The developer key never reaches the call log.
        EXPECT_EQ(a.Calls().Last("InitSdk"), (std::vector<std::string>{"<set>", "app"}));
        a.Reset();
    }
}

TEST(Attribution, ValidationsAreAnsweredInScriptOrderOnlyToLiveListeners) {
    struct Validator : sim::IValidationListener {
        std::vector<std::string> got;
        void didFinishValidateReceipt(const std::string&) override { got.push_back("ok"); }
        void didFinishValidateReceiptWithError(const std::string&) override { got.push_back("error"); }
    };
    auto& a = sim::Attribution::Instance();
    sim::AttributionSettings s;
    // The first two purchases take these results and delays; later ones succeed after
    // validationDelay. Answers come by due time, not call order: the third at 0.5, the first as an
    // error at 1, the second at 3.
    s.validation = {{false, 1}, {true, 3}};
    s.validationDelay = 0.5;
    a.Reset(s);
    Validator v, gone;
    for (int i = 0; i < 3; ++i) a.ValidateAndSendInAppPurchase("key", "sig", "{}", "1", "USD", {}, &v);
    a.ValidateAndSendInAppPurchase("key", "sig", "{}", "1", "USD", {}, &gone);
    // Removed before its answer falls due at 0.5, so it hears nothing.
    a.RemoveValidationListener(&gone);
    a.Time().Pump(0.5);
    EXPECT_EQ(v.got, (std::vector<std::string>{"ok"}));  // the third, unscripted
    a.Time().Pump(3);
    EXPECT_EQ(v.got, (std::vector<std::string>{"ok", "error", "ok"}));
    a.Time().Pump(100);
    EXPECT_TRUE(gone.got.empty());
    a.Reset();
}

TEST(Social, InitialisationCompletesOnceAsScripted) {
    auto& s = sim::Social::Instance();
    // Two Init calls lead to one completion at most. Even in mode Now it waits for the first pump.
    struct Case {
        sim::InitScript init;
        int completionsBy1s, completionsBy10s;
    } cases[] = {{{sim::InitScript::Mode::Now, 0}, 1, 1},
                 {{sim::InitScript::Mode::Later, 5}, 0, 1},
                 {{sim::InitScript::Mode::Never, 0}, 0, 0}};
    for (const auto& c : cases) {
        s.Reset({c.init});
        int done = 0;
        s.Init("fb-app", [&] { ++done; });
        s.Init("fb-app", [&] { ++done; });
        EXPECT_EQ(done, 0);
        s.Time().Pump(1);
        EXPECT_EQ(done, c.completionsBy1s);
        s.Time().Pump(10);
        EXPECT_EQ(done, c.completionsBy10s);
        EXPECT_EQ(s.IsInitialized(), c.completionsBy10s == 1);
    }
    s.SetDataProcessingOptions({});
    s.SetAdvertiserTrackingEnabled(false);
    EXPECT_EQ(s.Calls().Count("SetDataProcessingOptions"), 1u);
    EXPECT_EQ(s.AdvertiserTracking(), 0);
    s.Reset();
}

}  // namespace
