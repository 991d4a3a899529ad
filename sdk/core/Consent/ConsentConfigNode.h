#pragma once
// The "consent" node: which view asks for which consent type, the
// management view and the class that stores the answers.

#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/Configuration/ConfigNode.h"
#include "sdk/core/Consent/ConsentTypes.h"

namespace Quorvane::Privacy::Configuration {

struct ConsentTypeViewConfiguration {
    ConsentType consentType = ConsentType::None;
    std::string consentViewTypeName;
    bool askForConsentAutomatically = false;
};

class ConsentConfigNode : public ConfigNode {
public:
    static constexpr std::string_view ConfigKey = "consent";
    std::string_view Key() const override { return ConfigKey; }

    std::vector<ConsentTypeViewConfiguration> consentTypeViewConfigurations;
    std::string consentManagementViewTypeName;
    std::string consentStatusDataTypeName;
};

}  // namespace Quorvane::Privacy::Configuration
