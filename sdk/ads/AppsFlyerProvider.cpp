#include "sdk/ads/AppsFlyerProvider.h"

#include "engine/core/Debug.h"
#include "sdk/core/PropertyTree.h"
#include "sdk/core/Serialization/Json/JsonParser.h"
#include "sdk/core/Threading/ThreadUtility.h"

namespace Vantorp::HyperCasual {

namespace {
// The SDK's conversion data: a flat JSON object; none when it is not one.
std::optional<AppsFlyerProvider::ConversionData> ParseConversionData(const std::string& json) {
    try {
        auto tree = Quorvane::Serialization::Json::JsonParser::ParseJsonToPropertyTree(json);
        if (!tree) return std::nullopt;
        AppsFlyerProvider::ConversionData data;
        for (const auto& [key, value] : tree->Properties())
            if (value) data[key] = value->Value();
        return data;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
}  // namespace

void AppsFlyerProvider::Awake() { self_ = engine::Ref<AppsFlyerProvider>(this); }

void AppsFlyerProvider::OnDestroy() { sim::Attribution::Instance().RemoveListener(this); }

void AppsFlyerProvider::Initialize(const std::string& appId, const std::string& devKey) {
    auto& sdk = sim::Attribution::Instance();
    sdk.InitSdk(devKey, appId, this);
    sdk.StartSdk();
    StartRoutine(TimeOut());
}

engine::Routine AppsFlyerProvider::TimeOut() {
    co_await engine::WaitRealSeconds{ConversionTimeout};
    if (received_) co_return;
    timedOut_ = true;
    engine::Debug::LogWarning("AppsFlyerProvider :: conversion data did not come in time");
    Receive(std::nullopt);
}

void AppsFlyerProvider::onConversionDataSuccess(const std::string& json) {
    auto data = ParseConversionData(json);
    if (!data) engine::Debug::LogWarning("AppsFlyerProvider :: conversion data is not a dictionary");
    Quorvane::Threading::ThreadUtility::ExecuteOnMainThread([self = self_, data] {
        if (auto* p = self.Get()) p->Receive(data);
    });
}

void AppsFlyerProvider::onConversionDataFail(const std::string& error) {
    Quorvane::Threading::ThreadUtility::ExecuteOnMainThread([self = self_] {
        if (auto* p = self.Get()) p->Receive(std::nullopt);
    });
}

void AppsFlyerProvider::Receive(std::optional<ConversionData> data) {
    // After the time-out only real data is news.
    if (received_ && !data) return;
    received_ = true;
    if (data) data_ = std::move(data);
    ReceivedConversionData.Raise();
}

}  // namespace Vantorp::HyperCasual
