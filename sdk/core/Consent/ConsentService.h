#pragma once
// Keeps one answer per consent type, asks for missing ones through the views
// the "consent" node names, stores them and announces every change.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/TypeRegistry.h"
#include "sdk/core/Consent/ConsentConfigNode.h"
#include "sdk/core/Consent/ConsentStatusData.h"
#include "sdk/core/Consent/IConsentService.h"
#include "sdk/core/Services/CoreService.h"

namespace Quorvane::Privacy {

class ConsentService : public CoreService, public virtual IConsentService {
public:
    // The order in which views are shown: the advertising identifier last.
    static const std::vector<ConsentType>& ConsentPriority();
    // The position of the first priority entry in the set, or INT32_MAX.
    static int32_t GetPriorityIndex(ConsentType consentTypes);

    struct ConsentViewInfo {
        const rt::TypeInfo* consentViewType = nullptr;
        ConsentType consentType = ConsentType::None;
        // A new view instance on every call; null when it cannot be made.
        std::shared_ptr<IConsentView> CreateInstance() const;
    };

    ConsentService();

    rt::Event<ConsentType, ConsentStatus>& ConsentStatusChanged() override {
        return consentStatusChanged_;
    }
    ConsentStatus GetConsentStatus(ConsentType consentType) override;
    void SetConsentStatus(ConsentType consentType, ConsentStatus consentStatus) override;
    rt::Task<ConsentViewResult> AskForConsentAsync(ConsentType consentType) override;
    rt::Task<ConsentViewResult> OpenConsentManagementAsync() override;

    ConsentType SupportedConsentTypes() const { return supportedConsentTypes_; }
    const std::vector<ConsentViewInfo>& ConsentViewsInfo() const { return consentViewsInfo_; }
    // Done once the automatic ask of the start has ended (or was not needed).
    rt::Task<void> AutomaticAskTask() const { return automaticAsk_; }

protected:
    bool InitializeService() override;
    void DeinitializeService() override;

private:
    struct AskFlow;
    void BuildViewList();
    void AskAutomatically();
    rt::Task<ConsentViewResult> StartAsk(ConsentType consentType);
    void RunNextView(const std::shared_ptr<AskFlow>& flow);
    std::map<ConsentType, ConsentStatus> Snapshot();
    void ApplyConsentStatusChange(const std::map<ConsentType, ConsentStatus>& snapshot,
                                  const std::vector<ConsentState>& states);

    std::shared_ptr<Configuration::ConsentConfigNode> configNode_;
    std::unique_ptr<Data::ConsentStatusController> consentStatusController_;
    std::vector<ConsentType> consentTypeValues_;
    std::vector<ConsentViewInfo> consentViewsInfo_;
    ConsentType supportedConsentTypes_ = ConsentType::None;
    std::optional<ConsentViewInfo> consentConfigurationView_;
    rt::Event<ConsentType, ConsentStatus> consentStatusChanged_;
    rt::Subscription controllerSubscription_;
    // Asks run one after another, so two never show their views at once.
    rt::Task<void> lastAsk_ = rt::Task<void>::CompletedTask();
    rt::Task<void> automaticAsk_ = rt::Task<void>::CompletedTask();
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace Quorvane::Privacy
