#pragma once
// The attribution provider: starts the attribution SDK with the app id and
// developer key, reports the SDK's module versions, turns the install's
// conversion data into analytics user properties and into the signal the
// facade's ad start may wait for (or its absence once the 10 s time-out has
// passed), and validates in-app purchases with the attribution service one
// at a time, remembering validated transactions across launches.
// SDK callbacks may come on the SDK's thread; they are handed to the main
// thread before they touch the provider.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "runtime/core/Event.h"
#include "sdk/ads/Purchase.h"
#include "vendor/Attribution.h"

namespace Vantorp::HyperCasual {

class AppsFlyerProvider : public engine::Behaviour,
                          public sim::IConversionListener,
                          public sim::IValidationListener {
public:
    using ConversionData = std::map<std::string, std::string>;
    static constexpr float ConversionTimeout = 10.0f;
    // Purchases older than this are remembered but never validated.
    static constexpr int64_t MaxPurchaseAgeMs = 24LL * 60 * 60 * 1000;
    // The pause before a retry doubles with each error in a row, up to this.
    static constexpr float MaxValidationPause = 512.0f;
    static constexpr const char* BoughtPurchasesKey = "AB_PUR_MOXTA";
    static constexpr const char* AdSourceKey = "MOXTA_ad_source";
    static constexpr const char* DebugPurchaseProperty = "debug.purchase.moxta";
    // Seconds before the next validation after `failures` errors in a row.
    static float ValidationPause(int failures);

    // Raised once with the data or at the time-out, and again for data that
    // comes after the time-out.
    rt::Event<> ReceivedConversionData;
    static rt::Event<>& PurchaseValidateSuccess();
    static rt::Event<>& PurchaseValidateFail();

    void Initialize(const std::string& appId, const std::string& devKey);
    void SetAnalyticsConsent(bool granted) { hasGdprConsent_ = granted; }
    bool AnalyticsConsent() const { return hasGdprConsent_; }
    void SetConsent(bool granted) { hasGdprConsent_ = granted; }
    void ChangeConsent(bool granted) { hasGdprConsent_ = granted; }
    // True once data or the time-out has come.
    bool HasConversionData() const { return received_; }
    // The data as a dictionary; none when it did not come or was not one.
    const std::optional<ConversionData>& Data() const { return data_; }

    void TrackAndVerifyPurchase(const Product& purchase);
    void TrackSubscription(const Product& purchase);
    void AddToValidationQueue(const Product& purchase, bool afterFail);
    bool IsPurchaseAlreadyBought(const Product& purchase);
    void AttributeAndOpenStore(const std::string& appId, const std::string& campaign,
                               const std::map<std::string, std::string>& parameters);
    void SetUninstallToken(const std::string& token);

    // The queue's state (tests, tools).
    const std::deque<Product>& ValidationList() const { return validationList_; }
    const std::optional<Product>& ActualValidatedPurchase() const { return actual_; }
    int ValidationFailNumber() const { return validationFailNumer_; }
    // Clears the shared events (tests).
    static void ResetStaticState();

    void Awake() override;
    void OnDestroy() override;

    // ---- the SDK's callbacks
    void onConversionDataSuccess(const std::string& json) override;
    void onConversionDataFail(const std::string& error) override;
    virtual void onAppOpenAttribution(const std::string& text);
    virtual void onAppOpenAttributionFailure(const std::string& text);
    void didFinishValidateReceipt(const std::string& result) override;
    void didFinishValidateReceiptWithError(const std::string& error) override;
    virtual void onInviteLinkGenerated(const std::string& text);
    virtual void onInviteLinkGeneratedFailure(const std::string& text);
    virtual void onOpenStoreLinkGenerated(const std::string& text);

protected:
    virtual void OnReceivedConversionData() { ReceivedConversionData.Raise(); }

private:
    void SendAdditionalData();
    void ProcessConversionData(std::optional<ConversionData> data, bool failure);
    void OnValidationAnswer(bool success, const std::string& text);
    void Remember(const std::string& transactionId);
    std::vector<std::string>& BoughtPurchases();
    void ScheduleNextValidation();
    engine::Routine TimeOut();
    engine::Routine NextValidation();

    bool hasGdprConsent_ = false;
    bool received_ = false;
    std::optional<ConversionData> data_;
    std::optional<std::vector<std::string>> alreadyBoughtPurchases_;
    std::deque<Product> validationList_;
    std::optional<Product> actual_;
    int validationFailNumer_ = 0;
    bool nextValidationPending_ = false;
    engine::Ref<AppsFlyerProvider> self_;
    rt::ScopedSubscription coreInitialized_, coreDeinitializing_;
};

}  // namespace Vantorp::HyperCasual
