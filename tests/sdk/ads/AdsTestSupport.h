#pragma once
// A headless world that runs the stand-in SDKs, and the ad provider on it.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Debug.h"
#include "engine/core/HeadlessWorld.h"
#include "engine/core/Time.h"
#include "runtime/core/Threads.h"
#include "sdk/ads/AppLovinProvider.h"
#include "sdk/ads/VendorHost.h"
#include "sdk/core/Services/Core.h"
#include "sdk/core/Threading/ThreadUtility.h"
#include "vendor/Vendors.h"

namespace adstest {

inline const std::map<std::string, std::string>& LocalSettings() {
    static const std::map<std::string, std::string> values{
        {"AppLovin_id", "test-sdk-key"},
        {"applovin_video_id", "rewarded-unit"},
        {"applovin_interstitial_id", "interstitial-unit"},
        {"applovin_banner_id", "banner-unit"},
    };
    return values;
}

inline std::string ReadLocal(const std::string& key) {
    auto it = LocalSettings().find(key);
    return it == LocalSettings().end() ? std::string() : it->second;
}

// Outcomes of shows, with the real time they were raised at.
struct Outcomes {
    std::vector<std::string> names;
    std::vector<double> times;
    void Add(std::string name) {
        names.push_back(std::move(name));
        times.push_back(engine::Time::RealtimeSinceStartupAsDouble());
    }
    size_t Size() const { return names.size(); }
    void Clear() {
        names.clear();
        times.clear();
    }
};

// Runs the work other threads hand to the main thread once per frame, where
// the SDK's component host would.
class MainQueuePump final : public engine::ISystem {
public:
    explicit MainQueuePump(engine::World& w) : world_(w) { world_.AddSystem(this); }
    ~MainQueuePump() override { world_.RemoveSystem(this); }
    void OnPreUpdate() override { Quorvane::Threading::ThreadUtility::InvokeAwaitingCallbacks(); }

private:
    engine::World& world_;
};

class AdsWorld {
public:
    explicit AdsWorld(sim::VendorSettings settings = {}, double frameTime = 0.025) {
        // No services unless a test starts its own core.
        Quorvane::CoreInitializerOptions none;
        none.discoveryFilter = [](const rt::TypeInfo&) { return false; };
        Core::ResetStaticState(none);
        rt::MainThread::Set();
        Quorvane::Threading::ThreadUtility::InvokeAwaitingCallbacks();
        sim::Vendors::ResetAll(settings);
        world.GetClock().SetStep(frameTime);
    }
    ~AdsWorld() {
        sim::Vendors::ResetAll();
        Core::ResetStaticState();
    }

    Vantorp::HyperCasual::AppLovinProvider& AddProvider(bool consent = true) {
        auto& o = world.GetWorld().CreateObject("AppLovinProvider");
        auto* p = o.AddComponent<Vantorp::HyperCasual::AppLovinProvider>();
        p->SetParameterReader(ReadLocal);
        p->SetConsent(consent);
        return *p;
    }
    // Rewarded and interstitial outcomes of the provider, in order.
    void Watch(Vantorp::HyperCasual::AppLovinProvider& p) {
        p.VideoSuccessEvent().Subscribe([this] { rewarded.Add("success"); });
        p.VideoCaneceledEvent().Subscribe([this] { rewarded.Add("cancel"); });
        p.VideoFailEvent().Subscribe([this](std::string place) { rewarded.Add("fail:" + place); });
        p.EndOfAdEvent().Subscribe([this] { interstitial.Add("closed"); });
        p.AdFailEvent().Subscribe([this] { interstitial.Add("failed"); });
    }
    // Frames on the manual clock; between frames the stand-ins' threads
    // catch up, as they would in the real time a frame takes.
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            world.Step();
            sim::Vendors::WaitIdle();
        }
    }
    void StepSeconds(double s) {
        double end = Now() + s - 1e-9;
        while (Now() < end) Step();
    }
    double Now() const { return engine::Time::RealtimeSinceStartupAsDouble(); }
    // Steps until the predicate holds; false after `limit` seconds.
    template <class P>
    bool StepUntil(P predicate, double limit = 30) {
        double end = Now() + limit;
        while (!predicate()) {
            if (Now() > end) return false;
            Step();
        }
        return true;
    }

    engine::HeadlessWorld world;
    Vantorp::HyperCasual::VendorHost host{world.GetWorld()};
    MainQueuePump pump{world.GetWorld()};
    Outcomes rewarded, interstitial;
};

}  // namespace adstest
