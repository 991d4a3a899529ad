/*
 * Turns the platform's three-letter country code into a two-letter one by binary search in a fixed
 * table. GetDeviceLocalization reads the code afresh on each call and passes it to
 * ConvertISO3ToISO2, which needs no instance and keeps no state.
 */
#include "sdk/ads/DeviceRegionMechanism.h"

#include <algorithm>
#include <array>
#include <utility>

#include "sdk/ads/Platform.h"

namespace {

// Sorted by the alpha-3 key.
constexpr std::array<std::pair<std::string_view, std::string_view>, 126> kIso3ToIso2{{
    {"AFG", "AF"}, {"ALB", "AL"}, {"ARE", "AE"}, {"ARG", "AR"}, {"ARM", "AM"}, {"AUS", "AU"},
    {"AUT", "AT"}, {"AZE", "AZ"}, {"BEL", "BE"}, {"BGD", "BD"}, {"BGR", "BG"}, {"BHR", "BH"},
    {"BIH", "BA"}, {"BLR", "BY"}, {"BLZ", "BZ"}, {"BOL", "BO"}, {"BRA", "BR"}, {"BRN", "BN"},
    {"CAN", "CA"}, {"CHE", "CH"}, {"CHL", "CL"}, {"CHN", "CN"}, {"COL", "CO"}, {"CRI", "CR"},
    {"CZE", "CZ"}, {"DEU", "DE"}, {"DNK", "DK"}, {"DOM", "DO"}, {"DZA", "DZ"}, {"ECU", "EC"},
    {"EGY", "EG"}, {"ESP", "ES"}, {"EST", "EE"}, {"ETH", "ET"}, {"FIN", "FI"}, {"FRA", "FR"},
    {"FRO", "FO"}, {"GBR", "GB"}, {"GEO", "GE"}, {"GRC", "GR"}, {"GRL", "GL"}, {"GTM", "GT"},
    {"HKG", "HK"}, {"HND", "HN"}, {"HRV", "HR"}, {"HUN", "HU"}, {"IDN", "ID"}, {"IND", "IN"},
    {"IRL", "IE"}, {"IRN", "IR"}, {"IRQ", "IQ"}, {"ISL", "IS"}, {"ISR", "IL"}, {"ITA", "IT"},
    {"JAM", "JM"}, {"JOR", "JO"}, {"JPN", "JP"}, {"KAZ", "KZ"}, {"KEN", "KE"}, {"KGZ", "KG"},
    {"KHM", "KH"}, {"KOR", "KR"}, {"KWT", "KW"}, {"LAO", "LA"}, {"LBN", "LB"}, {"LBY", "LY"},
    {"LIE", "LI"}, {"LKA", "LK"}, {"LTU", "LT"}, {"LUX", "LU"}, {"LVA", "LV"}, {"MAC", "MO"},
    {"MAR", "MA"}, {"MCO", "MC"}, {"MDV", "MV"}, {"MEX", "MX"}, {"MKD", "MK"}, {"MLT", "MT"},
    {"MNE", "ME"}, {"MNG", "MN"}, {"MYS", "MY"}, {"NGA", "NG"}, {"NIC", "NI"}, {"NLD", "NL"},
    {"NOR", "NO"}, {"NPL", "NP"}, {"NZL", "NZ"}, {"OMN", "OM"}, {"PAK", "PK"}, {"PAN", "PA"},
    {"PER", "PE"}, {"PHL", "PH"}, {"POL", "PL"}, {"PRI", "PR"}, {"PRT", "PT"}, {"PRY", "PY"},
    {"QAT", "QA"}, {"ROU", "RO"}, {"RUS", "RU"}, {"RWA", "RW"}, {"SAU", "SA"}, {"SCG", "CS"},
    {"SEN", "SN"}, {"SGP", "SG"}, {"SLV", "SV"}, {"SRB", "RS"}, {"SVK", "SK"}, {"SVN", "SI"},
    {"SWE", "SE"}, {"SYR", "SY"}, {"TAJ", "TJ"}, {"THA", "TH"}, {"TKM", "TM"}, {"TTO", "TT"},
    {"TUN", "TN"}, {"TUR", "TR"}, {"TWN", "TW"}, {"UKR", "UA"}, {"URY", "UY"}, {"USA", "US"},
    {"UZB", "UZ"}, {"VEN", "VE"}, {"VNM", "VN"}, {"YEM", "YE"}, {"ZAF", "ZA"}, {"ZWE", "ZW"},
}};

}  // namespace

// For example, "deu" becomes "DEU" and gives "DE". A caller cannot tell a real "USA" from the
// fallback, as both give "US".
std::string DeviceRegionMechanism::ConvertISO3ToISO2(std::string_view iso3) {
    std::string key(iso3);
    // Invariant rules: ASCII letters only change.
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    // The search relies on the rows being in ascending order; a row added out of place could hide
    // itself or others. The declared size must match too: spare elements would be empty keys at
    // the end, which sort before "AFG" and break the order.
    auto it = std::lower_bound(kIso3ToIso2.begin(), kIso3ToIso2.end(), key,
                               [](const auto& row, const std::string& k) { return row.first < k; });
    // lower_bound gives the first row not below the key, which need not be a match: "AND" lands on
    // "ARE", and a key above "ZWE" lands on the end. Hence both tests, with the end checked before
    // the row is read.
    if (it != kIso3ToIso2.end() && it->first == key) return std::string(it->second);
    return "US";
}

std::string DeviceRegionMechanism::GetDeviceLocalization() {
    return ConvertISO3ToISO2(Vantorp::HyperCasual::Platform::NativeIsoCountry());
}
