#pragma once
// The device's advertising identifier and the consent its limit-ad-tracking
// setting stands for.

#include <string>

#include "runtime/core/Event.h"
#include "runtime/core/Task.h"
#include "sdk/core/Consent/ConsentTypes.h"
#include "sdk/core/Services/ICoreService.h"

namespace Quorvane::AdvertisingId {

struct AdvertisingIdInfo {
    bool IsSupported = false;
    std::string Id;
    Privacy::ConsentStatus ConsentStatus = Privacy::ConsentStatus::Unknown;
    std::string ErrorMessage;
};

class IAdvertisingIdService : public virtual ICoreService {
public:
    // Raised on the thread that reports the answer (the Java thread).
    virtual rt::Event<Privacy::ConsentStatus>& ConsentStatusChanged() = 0;
    // Callers during one fetch share its one native request and its record.
    virtual rt::Task<AdvertisingIdInfo> GetAdvertisingIdInfoAsync() = 0;
    virtual Privacy::ConsentStatus GetCachedConsentStatus() = 0;
};

// The identifier for logs: only its last four characters.
std::string MaskIdentifier(const std::string& id);

}  // namespace Quorvane::AdvertisingId
