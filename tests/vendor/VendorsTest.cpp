/*
 * Checks how vendor settings are read from YAML, both from a file and from text given in the test.
 * Good input must yield a settings value with each key in its place, and bad input must yield no
 * value plus an error message that names the culprit.
 */
#include "vendor/Vendors.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Reads the real data file, so changing its fill rate or callback thread means changing the
// expectations here.
TEST(VendorSettings, TheRunSettingsFileParses) {
    std::string error;
    auto s = sim::LoadVendorSettings(std::filesystem::path(WK_DATA_DIR) / "Vendor/vendors.yaml",
                                     &error);
    // Fatal on failure because the following lines dereference s.
    ASSERT_TRUE(s) << error;
    EXPECT_DOUBLE_EQ(s->mediation.fillRate, 0.9);
    EXPECT_EQ(s->mediation.thread, sim::CallbackThread::Foreign);
}

TEST(VendorSettings, ReadsEveryKeyAndNoNetwork) {
    std::string error;
    auto s = sim::ParseVendorSettings(R"(
no_network: true
mediation: {init: later, init_delay: 3, fill_rate: 0.25, load_latency: 10, ad_length: 5,
            reward_after_hidden: never, callbacks: main}
social: {init: never}
attribution: {conversion: non_organic, conversion_delay: 4, media_source: "", campaign: spring,
              validation_delay: 2, validation: [error, "success 0.5", "error 3"]}
)",
                                      &error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->mediation.init.mode, sim::InitScript::Mode::Later);
    EXPECT_DOUBLE_EQ(s->mediation.init.delay, 3);
    EXPECT_DOUBLE_EQ(s->mediation.fillRate, 0.25);
    EXPECT_DOUBLE_EQ(s->mediation.loadLatency, 10);
    EXPECT_DOUBLE_EQ(s->mediation.show.length, 5);
    // The value is optional: "never" leaves it empty, whereas a number, even 0, would count as
    // set.
    EXPECT_FALSE(s->mediation.show.rewardAfterHidden);
    EXPECT_TRUE(s->mediation.noNetwork);
    EXPECT_EQ(s->social.init.mode, sim::InitScript::Mode::Never);
    // No network: conversion data fails whatever was asked for.
    EXPECT_EQ(s->attribution.conversion.kind, sim::ConversionScript::Kind::Fail);
    // no_network replaces only the kind of result; the delay, media source and campaign from the
    // text are kept.
    EXPECT_DOUBLE_EQ(s->attribution.conversion.delay, 4);
    EXPECT_EQ(s->attribution.conversion.mediaSource, "");
    EXPECT_EQ(s->attribution.conversion.campaign, "spring");
    ASSERT_EQ(s->attribution.validation.size(), 3u);
    EXPECT_FALSE(s->attribution.validation[0].success);
    // An entry without a number takes validation_delay, here 2, while "success 0.5" and "error 3"
    // bring their own.
    EXPECT_DOUBLE_EQ(s->attribution.validation[0].delay, 2);
    EXPECT_TRUE(s->attribution.validation[1].success);
    EXPECT_DOUBLE_EQ(s->attribution.validation[1].delay, 0.5);
    EXPECT_DOUBLE_EQ(s->attribution.validation[2].delay, 3);
}

// Covers values out of range, unknown words, text where a number belongs, and lists or scalars of
// the wrong shape. For a root that is not a mapping there is no key to name, so the message must
// say "mapping".
TEST(VendorSettings, RefusesBadValuesWithTheKeyInTheMessage) {
    struct Case {
        const char* yaml;
        const char* key;
    } cases[] = {
        {"mediation: {fill_rate: 1.5}", "fill_rate"},
        {"mediation:\n  fill_rate: 0,5", "fill_rate"},  // a decimal comma is not a number here
        {"mediation: {init: soon}", "init"},
        {"mediation: {callbacks: sometimes}", "callbacks"},
        {"attribution: {conversion: maybe}", "conversion"},
        {"no_network: perhaps", "no_network"},
        {"- a list", "mapping"},
        {"mediation: [1, 2]", "mediation"},
        {"mediation: {load_latency: [1]}", "load_latency"},
        {"attribution: {validation: [maybe]}", "validation"},
        {"attribution: {validation: [\"error soon\"]}", "validation"},
        {"attribution: {validation: error}", "validation"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(sim::ParseVendorSettings(c.yaml, &error)) << c.yaml;
        // Failing is not enough: the message has to contain the key, so that a typo can be found
        // in a long file.
        EXPECT_NE(error.find(c.key), std::string::npos) << c.yaml << " -> " << error;
    }
    std::string error;
    // An unreadable file is reported through the same error string instead of an exception.
    EXPECT_FALSE(sim::LoadVendorSettings("/nonexistent/vendors.yaml", &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
}

}  // namespace
