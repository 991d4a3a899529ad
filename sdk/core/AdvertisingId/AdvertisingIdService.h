#pragma once
// Asks the device for the advertising identifier and its limit-ad-tracking
// setting, keeps the last answer and turns the setting into the consent of
// ConsentType::AdvertisingIdentifier.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "android/AndroidJava.h"
#include "sdk/core/AdvertisingId/IAdvertisingIdService.h"
#include "sdk/core/Configuration/ConfigNode.h"
#include "sdk/core/Native/ServiceLink.h"
#include "sdk/core/Services/CoreService.h"

namespace Quorvane::AdvertisingId {

namespace Configuration {
// Read only by an editor; on the device the answer comes from Java.
class AdvertisingIdConfigNode : public ConfigNode {
public:
    static constexpr std::string_view ConfigKey = "advertising_id";
    std::string_view Key() const override { return ConfigKey; }
    AdvertisingIdConfigNode();

    bool maskAdvertisingIdConsentValueWhenNotRequired = true;
    Privacy::ConsentStatus editorAdvertisingIdConsentStatus = Privacy::ConsentStatus::Granted;
    std::string editorAdvertisingId;  // a new random GUID; kept out of the document
};
}  // namespace Configuration

class AdvertisingIdService : public CoreService, public virtual IAdvertisingIdService {
public:
    ~AdvertisingIdService() override { link_->Clear(); }
    rt::Event<Privacy::ConsentStatus>& ConsentStatusChanged() override {
        return consentStatusChanged_;
    }
    rt::Task<AdvertisingIdInfo> GetAdvertisingIdInfoAsync() override;
    Privacy::ConsentStatus GetCachedConsentStatus() override;
    // The last answer whose status differed from the one before.
    std::optional<AdvertisingIdInfo> CachedAdvertisingIdInfo();

    // The native answer, on the thread that reports it.
    void OnAdvertisingIdInfoReceived(const AdvertisingIdInfo& info);

protected:
    bool InitializeService() override { return true; }
    void DeinitializeService() override {}
    // Starts one native fetch; an exception fails the pending fetch.
    virtual void FetchAdvertisingIdInfo() = 0;
    // For the Java listener of a fetch.
    const std::shared_ptr<Native::ServiceLink<AdvertisingIdService>>& Link() const { return link_; }

private:
    rt::Event<Privacy::ConsentStatus> consentStatusChanged_;
    // The answer arrives on the Java thread while the main thread may start
    // the next fetch.
    std::mutex mutex_;
    bool awaitingNativeResponse_ = false;
    std::optional<rt::TaskCompletionSource<AdvertisingIdInfo>> taskCompletionSource_;
    std::optional<AdvertisingIdInfo> cachedAdvertisingIdInfo_;
    std::shared_ptr<Native::ServiceLink<AdvertisingIdService>> link_ =
        std::make_shared<Native::ServiceLink<AdvertisingIdService>>(this);
};

class AndroidAdvertisingIdService : public AdvertisingIdService {
public:
    // Before anything of this object is torn down, so an answer arriving on
    // the Java thread meanwhile finds no service.
    ~AndroidAdvertisingIdService() override { Link()->Clear(); }

protected:
    void FetchAdvertisingIdInfo() override;
};

// The Java listener of the identifier class; finds the service when called.
class AndroidAdvertisingIdNativeProxy : public android::JavaProxy {
public:
    // Without a link the answer goes to the registry's Android service.
    explicit AndroidAdvertisingIdNativeProxy(
        std::shared_ptr<Native::ServiceLink<AdvertisingIdService>> link = {});
    android::Value Invoke(const std::string& method, const android::Args& args) override;
    void AdvertisingIdInfoReceived(bool isLimitAdTrackingEnabled, const std::string& id,
                                   const std::string& errorMessage);

private:
    std::shared_ptr<Native::ServiceLink<AdvertisingIdService>> link_;
};

}  // namespace Quorvane::AdvertisingId
