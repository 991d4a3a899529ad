#pragma once
// The device's country as an ISO 3166-1 alpha-2 code, from the alpha-3 code
// that the maker's native utility class reports. Global namespace, as the
// facade's child component.

#include <string>
#include <string_view>

#include "engine/core/Behaviour.h"

class DeviceRegionMechanism : public engine::Behaviour {
public:
    // The native class's country, converted; "US" when it cannot be read.
    std::string GetDeviceLocalization();
    // Upper-cased with invariant rules and looked up exactly; "US" for a code
    // that is not in the table (or empty). The table keeps two rows of its
    // own: "TAJ" for Tajikistan and the withdrawn "SCG" as "CS".
    static std::string ConvertISO3ToISO2(std::string_view iso3);
};
