#include "sdk/ads/DeviceRegionMechanism.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceRegion, ConvertsAlpha3ToAlpha2ByItsTable) {
    struct Case {
        const char* iso3;
        const char* iso2;
    } cases[] = {
        {"gbr", "GB"}, {"GBR", "GB"}, {"DEU", "DE"}, {"usa", "US"}, {"MAC", "MO"}, {"SRB", "RS"},
        {"AFG", "AF"}, {"ZWE", "ZW"},  // both ends of the table
        {"TAJ", "TJ"}, {"SCG", "CS"},  // the table's own rows
        {"TJK", "US"},                 // the standard's Tajikistan is not in it
        {"FJI", "US"}, {"", "US"}, {"GB", "US"}, {"GBRX", "US"}, {" GBR", "US"},
    };
    for (auto c : cases)
        EXPECT_EQ(DeviceRegionMechanism::ConvertISO3ToISO2(c.iso3), c.iso2) << c.iso3;
}

}  // namespace
