/*
 * Checks when the attribution provider announces conversion data and what it holds afterwards.
 * Each case scripts the simulated SDK's answer, starts the provider and steps 15 seconds while
 * noting the time of each announcement.
 */
#include "sdk/ads/AppsFlyerProvider.h"

#include <gtest/gtest.h>

#include "AdsTestSupport.h"

namespace {

using Vantorp::HyperCasual::AppsFlyerProvider;

TEST(AppsFlyerProvider, ConversionDataOrItsTimeOutIsAnnounced) {
    using K = sim::ConversionScript::Kind;
    struct Case {
        K kind;
        double delay;
        std::vector<double> raisedAround;  // seconds after the start
        bool dictionary;
    } cases[] = {
        {K::NonOrganic, 2, {2}, true},
        {K::Malformed, 2, {2}, false},
        {K::Fail, 2, {2}, false},
        {K::Never, 0, {10}, false},
        {K::Organic, 12, {10, 12}, true},  // late data is announced again
    };
    for (const auto& c : cases) {
        sim::VendorSettings s;
        s.attribution.conversion.kind = c.kind;
        s.attribution.conversion.delay = c.delay;
        adstest::AdsWorld w(s, 0.05);
        auto* p = w.world.GetWorld().CreateObject("AppsFlyerProvider").AddComponent<AppsFlyerProvider>();
        std::vector<double> raised;
        p->ReceivedConversionData.Subscribe([&] { raised.push_back(w.Now()); });
        p->Initialize("app", "dev-key");
        w.StepSeconds(15);
        ASSERT_EQ(raised.size(), c.raisedAround.size()) << int(c.kind);
        // The tolerance of 0.11 is just over two frames of 0.05 seconds.
        for (size_t i = 0; i < raised.size(); ++i) EXPECT_NEAR(raised[i], c.raisedAround[i], 0.11);
        // This is true after a failure or time-out as well, so it says that the wait is over; only
        // Data tells whether a dictionary was received.
        EXPECT_TRUE(p->HasConversionData());
        EXPECT_EQ(p->Data().has_value(), c.dictionary) << int(c.kind);
        if (c.kind == K::NonOrganic) EXPECT_EQ(p->Data()->at("media_source"), "sim_network");
    }
}

}  // namespace
