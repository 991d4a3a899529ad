#pragma once
// The consent service as the rest of the SDK sees it.

#include "runtime/core/Event.h"
#include "runtime/core/Task.h"
#include "sdk/core/Consent/ConsentTypes.h"
#include "sdk/core/Services/ICoreService.h"

namespace Quorvane::Privacy {

class IConsentService : public virtual ICoreService {
public:
    // Always one single type. Safe to subscribe from any thread.
    virtual rt::Event<ConsentType, ConsentStatus>& ConsentStatusChanged() = 0;
    // Single types only; a combination warns and answers Unknown.
    virtual ConsentStatus GetConsentStatus(ConsentType consentType) = 0;
    // Writes every single type of the mask; announces and saves nothing.
    virtual void SetConsentStatus(ConsentType consentType, ConsentStatus consentStatus) = 0;
    virtual rt::Task<ConsentViewResult> AskForConsentAsync(ConsentType consentType) = 0;
    virtual rt::Task<ConsentViewResult> OpenConsentManagementAsync() = 0;
};

// A view that asks the user; one instance per ask.
class IConsentView : public virtual rt::Object {
public:
    virtual ConsentType SupportedConsentTypes() const = 0;
    virtual rt::Task<ConsentViewResult> Show(std::vector<ConsentState> consentsStates) = 0;
};

// Where the answers are kept.
class IConsentStatusData : public virtual rt::Object {
public:
    virtual rt::Task<void> WaitForInitialization() = 0;
    virtual ConsentStatus GetConsentStatus(ConsentType consentType) = 0;
    virtual void SetConsentStatus(ConsentType consentType, ConsentStatus consentStatus) = 0;
    virtual rt::Task<bool> SaveConsentStatuses() = 0;
};

}  // namespace Quorvane::Privacy
