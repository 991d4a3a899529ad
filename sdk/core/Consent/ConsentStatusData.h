#pragma once
// The stores of consent answers and the controller that puts the store and
// the advertising-identifier answer behind one front.

#include <memory>
#include <string>

#include "runtime/core/Event.h"
#include "sdk/core/Consent/IConsentService.h"

namespace Quorvane::AdvertisingId {
class IAdvertisingIdService;
}

namespace Quorvane::Privacy::Data {

struct ConsentStatusDataUtility {
    // "consent_status_" + the type's name.
    static std::string GetConsentStatusPrefKey(ConsentType consentType);
};

// One integer per single type in the engine's preferences. Saving writes the
// preferences to disk, so an answer survives a crash right after it.
class PreferencesConsentStatusData : public IConsentStatusData {
public:
    rt::Task<void> WaitForInitialization() override;
    ConsentStatus GetConsentStatus(ConsentType consentType) override;
    void SetConsentStatus(ConsentType consentType, ConsentStatus consentStatus) override;
    rt::Task<bool> SaveConsentStatuses() override;
};

// Answers kept by a data service, which this program does not have: creating
// it goes through Exceptions::Throw, and every read answers Unknown.
class DataServiceConsentStatusData : public IConsentStatusData {
public:
    DataServiceConsentStatusData();
    rt::Task<void> WaitForInitialization() override;
    ConsentStatus GetConsentStatus(ConsentType consentType) override;
    void SetConsentStatus(ConsentType consentType, ConsentStatus consentStatus) override;
    rt::Task<bool> SaveConsentStatuses() override;

private:
    bool Validate() const;
};

class ConsentStatusController {
public:
    // Creates the store by its registered name (only classes registered as
    // IConsentStatusData); subscribes to the advertising-identifier service
    // when the registry has one.
    explicit ConsentStatusController(const std::string& consentStatusDataTypeName);

    rt::Event<ConsentType, ConsentStatus>& ConsentStatusChanged() { return consentStatusChanged_; }
    ConsentStatus GetConsentStatus(ConsentType consentType);
    void SetConsentStatus(ConsentType consentType, ConsentStatus consentStatus);
    rt::Task<bool> SaveConsentStatuses();
    // One advertising-identifier answer, then the store's own wait.
    rt::Task<void> WaitForInitialization();

    const std::shared_ptr<IConsentStatusData>& Store() const { return consentStatusData_; }

private:
    std::shared_ptr<IConsentStatusData> consentStatusData_;
    std::shared_ptr<AdvertisingId::IAdvertisingIdService> advertisingId_;
    rt::Event<ConsentType, ConsentStatus> consentStatusChanged_;
    rt::ScopedSubscription advertisingIdSubscription_;
};

}  // namespace Quorvane::Privacy::Data
