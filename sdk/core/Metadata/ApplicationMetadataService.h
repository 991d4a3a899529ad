#pragma once
// The application's store identifier and its policy addresses, localised by
// the device language.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/core/Configuration/ConfigNode.h"
#include "sdk/core/Services/CoreService.h"

namespace Quorvane::Metadata {

class IApplicationMetadataService : public virtual ICoreService {
public:
    virtual std::string StoreApplicationIdentifier() const = 0;
    // Null when neither the language's entry nor the default has one.
    virtual std::optional<std::string> GetPrivacyPolicyUrl() = 0;
    virtual std::optional<std::string> GetTermsOfServiceUrl() = 0;
};

struct LocalizedPrivacyPolicyUrls {
    std::string isoLanguageCode;
    std::optional<std::string> privacyPolicyUrl;
    std::optional<std::string> termsOfServiceUrl;
};

namespace Configuration {
class ApplicationMetadataConfigNode : public ConfigNode, public IVersionedConfigNode {
public:
    static constexpr std::string_view ConfigKey = "core_applicationMetadata";
    static constexpr std::string_view LegacyAttributionReportEndpoint =
        "https://attribution.quorvane.example/v1/report";
    static constexpr std::string_view DefaultAttributionReportEndpoint =
        "https://attribution.quorvane.example/v2/report";
    std::string_view Key() const override { return ConfigKey; }

    int32_t companyIndex = 0;  // kept out of the document
    std::optional<std::string> termsOfServiceUrl;
    std::optional<std::string> privacyPolicyUrl;
    std::vector<LocalizedPrivacyPolicyUrls> localizedUrls;
    std::string advertisingAttributionReportEndpoint{DefaultAttributionReportEndpoint};
    std::optional<std::string> appStoreId;

    // Replaces exactly the legacy endpoint with the current one.
    bool UpgradeVersion() override;
};
}  // namespace Configuration

class ApplicationMetadataService : public CoreService, public virtual IApplicationMetadataService {
public:
    std::string StoreApplicationIdentifier() const override { return engineApplicationIdentifier_; }
    std::optional<std::string> GetPrivacyPolicyUrl() override;
    std::optional<std::string> GetTermsOfServiceUrl() override;

protected:
    bool InitializeService() override;
    void DeinitializeService() override {}

private:
    // The entry of the device language, or null.
    const LocalizedPrivacyPolicyUrls* LocalizedEntry() const;
    std::shared_ptr<Configuration::ApplicationMetadataConfigNode> configNode_;
    std::string engineApplicationIdentifier_;
};

}  // namespace Quorvane::Metadata
