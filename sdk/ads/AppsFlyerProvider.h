#pragma once
// The attribution provider as far as the facade's start needs it: the
// attribution SDK started with the app id and developer key, and its
// conversion data, or its absence once the 10 s time-out has passed.

#include <map>
#include <optional>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "runtime/core/Event.h"
#include "vendor/Attribution.h"

namespace Vantorp::HyperCasual {

class AppsFlyerProvider : public engine::Behaviour, public sim::IConversionListener {
public:
    using ConversionData = std::map<std::string, std::string>;
    static constexpr float ConversionTimeout = 10.0f;

    // Raised once with the data or at the time-out, and again for data that
    // comes after the time-out.
    rt::Event<> ReceivedConversionData;

    void Initialize(const std::string& appId, const std::string& devKey);
    void SetAnalyticsConsent(bool granted) { analyticsConsent_ = granted; }
    bool AnalyticsConsent() const { return analyticsConsent_; }
    // True once data or the time-out has come.
    bool HasConversionData() const { return received_; }
    // The data as a dictionary; none when it did not come or was not one.
    const std::optional<ConversionData>& Data() const { return data_; }

    void Awake() override;
    void OnDestroy() override;

    void onConversionDataSuccess(const std::string& json) override;
    void onConversionDataFail(const std::string& error) override;

private:
    void Receive(std::optional<ConversionData> data);
    engine::Routine TimeOut();

    bool analyticsConsent_ = false;
    bool received_ = false;
    bool timedOut_ = false;
    std::optional<ConversionData> data_;
    engine::Ref<AppsFlyerProvider> self_;
};

}  // namespace Vantorp::HyperCasual
