#pragma once
// The two consent views: the publisher's privacy popup, and the
// advertising-identifier view that only passes the device's answer on.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Behaviour.h"
#include "runtime/core/Event.h"
#include "sdk/core/Configuration/ConfigNode.h"
#include "sdk/core/Consent/IConsentService.h"

namespace Quorvane::Privacy {

class PrivacyPolicyViewConfigNode : public ConfigNode {
public:
    static constexpr std::string_view ConfigKey = "core.default_pp_screen";
    std::string_view Key() const override { return ConfigKey; }

    bool pauseEngineWhenDisplayingPopup = true;
    bool useLocalizationModule = true;
    std::string popupTitleKey = "pp_popup_title";
    std::string popupContentKey = "pp_popup_contents_both";
    std::string privacyPolicyButtonLabelKey = "pp_privacy_policy_button_label";
    std::string termsOfServiceButtonLabelKey = "pp_tos_button_label";
    std::string acknowledgeButtonLabelKey = "pp_ack_button_label";
    std::string cancelMessageKey = "pp_cancel_label";
    std::string popupTitleText = "Important Notice";
    std::string popupContentText =
        "I confirm I have read and accept the Privacy Policy and Terms of Service.";
    std::string privacyPolicyButtonLabelText = "Privacy Policy";
    std::string termsOfServiceButtonLabelText = "Terms of Service";
    std::string acknowledgeButtonLabelText = "Accept & Continue";
    std::string cancelMessageText = "You need to accept the privacy policy first.";
};

// On the object that receives the popup's closing message.
class PrivacyPolicyViewController : public engine::Behaviour {
public:
    rt::Event<>& PopupClosed() { return popupClosed_; }
    // The message the popup sends when it closes; the argument is ignored.
    void NativePopupClosed(const std::string& message);

private:
    rt::Event<> popupClosed_;
};

class PrivacyPolicyView : public virtual IConsentView {
public:
    static constexpr const char* ProxyObjectName = "core_default_pp_tos_view";
    ConsentType SupportedConsentTypes() const override { return supported_; }
    // Every asked type comes back Granted, except an earlier Denied of a type
    // other than the privacy policy: the popup never asks about those, so it
    // cannot overturn a refusal.
    rt::Task<ConsentViewResult> Show(std::vector<ConsentState> consentsStates) override;

private:
    struct Pending;
    ConsentType supported_ = ConsentType::PrivacyPolicy | ConsentType::Analytics |
                             ConsentType::Profiling | ConsentType::Over16YearsOld;
    std::shared_ptr<Pending> pending_;
};

class AdvertisingIdentifierConsentView : public virtual IConsentView {
public:
    ConsentType SupportedConsentTypes() const override {
        return ConsentType::AdvertisingIdentifier;
    }
    rt::Task<ConsentViewResult> Show(std::vector<ConsentState> consentsStates) override {
        return rt::Task<ConsentViewResult>::FromResult(
            ConsentViewResult::Success(std::move(consentsStates)));
    }
};

}  // namespace Quorvane::Privacy
