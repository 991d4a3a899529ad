#pragma once
// What the ad mechanisms share: the provider they were handed, which reads
// as none once its component is destroyed, and the configuration read now
// and at every remote load, with the held cross-promotion ad dropped when
// the core shuts down.

#include "engine/core/Ref.h"
#include "runtime/core/Event.h"
#include "sdk/ads/IAdsProvider.h"
#include "sdk/core/Firebase/IFirebaseService.h"
#include "sdk/core/Services/Core.h"
#include "sdk/core/Threading/ThreadUtility.h"

namespace Vantorp::HyperCasual {

class ProviderHandle {
public:
    void Set(IAdsProvider* provider) {
        provider_ = provider;
        auto* c = dynamic_cast<engine::Component*>(provider);
        component_ = c ? engine::Ref<engine::Component>(c) : engine::Ref<engine::Component>();
        isComponent_ = c != nullptr;
    }
    IAdsProvider* Get() const {
        if (isComponent_ && !component_) return nullptr;  // destroyed
        return provider_;
    }
    bool IsSet() const { return provider_ != nullptr; }

private:
    IAdsProvider* provider_ = nullptr;
    engine::Ref<engine::Component> component_;
    bool isComponent_ = false;
};

// M has GetConfiguration() and DeinitializeCrossPromo().
template <class M>
void WatchConfiguration(M& mechanism, engine::Ref<M> self, rt::SubscriptionBag& bag) {
    using Quorvane::Firebase::IFirebaseRemoteConfigService;
    if (auto remote = Core::GetService<IFirebaseRemoteConfigService>()) {
        if (remote->IsRemoteConfigLoaded()) mechanism.GetConfiguration();
        // Raised on a Java thread.
        bag += remote->RemoteConfigLoadingSucceeded().SubscribeScoped(
            [self](Quorvane::Firebase::RemoteConfigDictionary&) {
                Quorvane::Threading::ThreadUtility::ExecuteOnMainThread([self] {
                    if (auto* m = self.Get()) m->GetConfiguration();
                });
            });
    }
    bag += Core::WillDeinitialize().SubscribeScoped([self] {
        if (auto* m = self.Get()) m->DeinitializeCrossPromo();
    });
}

}  // namespace Vantorp::HyperCasual
