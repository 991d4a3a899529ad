/*
 * Stands in for the outside services and the scene loading, so the game's flow can be run frame by
 * frame under a test's control. The services fake records what it is asked for and answers from
 * plain fields, but reports no outcome by itself: the test raises the ad events and calls the
 * stored configuration callbacks when it wants them. The scene fake returns functions to be polled
 * until they report true, which is how a load comes to last several frames.
 */
#pragma once
// Fakes for the stage flow and the ad pacing: the SDK behind the game's
// seam (ads facade, analytics, remote configuration) and scenes that load
// after a set number of frames.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/World.h"
#include "game/Flow/GameManager.h"
#include "game/Flow/GameServices.h"

namespace flow_test {

class FakeServices : public IGameServices {
public:
    FakeServices() : override_(*this) {}

    void StartAds() override { ++adsStarted; }
    // The placement is ignored, so one flag answers for all of them.
    bool IsInterstitialReady(const std::string&) override { return interstitialReady; }
    void ShowInterstitial(const std::string& placement) override {
        interstitialsShown.push_back(placement);
    }
    bool IsRewardedReady(const std::string& placement, bool withCP) override {
        ++rewardedReadyAsked;
        lastWithCP = withCP;
        return rewardedReady;
    }
    // Records the request and raises nothing; whether the video succeeds, fails or is cancelled is
    // for the test to raise.
    void ShowRewarded(const std::string& placement) override { rewardedShown.push_back(placement); }
    void ShowBanner() override { ++bannersShown; }
    rt::Event<>& VideoSuccessEvent() override { return videoSuccess; }
    rt::Event<>& VideoFailEvent() override { return videoFail; }
    rt::Event<>& VideoCancelEvent() override { return videoCancel; }
    rt::Event<>& InterstitialCloseEvent() override { return interstitialClose; }
    rt::Event<>& InterstitialFailEvent() override { return interstitialFail; }
    rt::Event<>& InitializationStartEvent() override { return initStart; }

    void LogEvent(const std::string& name, const EventParameters& parameters) override {
        events.emplace_back(name, parameters);
    }
    // Keeps the callbacks without calling them, so a test can let the answer come late, twice or
    // not at all. Without the service it returns false and stores nothing, but the attempt is
    // still counted.
    bool FetchRemoteConfig(std::function<void(RemoteValues)> loaded,
                           std::function<void()> failed) override {
        ++fetches;
        if (!hasRemoteConfig) return false;
        onLoaded = std::move(loaded);
        onFailed = std::move(failed);
        return true;
    }
    // The names of the analytics events sent, in order.
    std::vector<std::string> EventNames() const {
        std::vector<std::string> out;
        for (const auto& e : events) out.push_back(e.first);
        return out;
    }

    int adsStarted = 0;
    bool interstitialReady = true;
    bool rewardedReady = false;
    int rewardedReadyAsked = 0;
    // Starts as true, so reading false proves that a call passed false.
    bool lastWithCP = true;
    int bannersShown = 0;
    std::vector<std::string> interstitialsShown, rewardedShown;
    rt::Event<> videoSuccess, videoFail, videoCancel, interstitialClose, interstitialFail, initStart;
    std::vector<std::pair<std::string, EventParameters>> events;
    bool hasRemoteConfig = true;
    int fetches = 0;
    std::function<void(RemoteValues)> onLoaded;
    std::function<void()> onFailed;

private:
    // Declared last, so it is built after the recorded state and destroyed before it.
    Override override_;
};

// Scenes made empty in the current world, `frames` frames after they are asked for.
class FakeScenes : public ISceneFlow {
public:
    explicit FakeScenes(engine::World& world, int frames = 3) : world_(world), frames_(frames) {}

    bool IsLoaded(const std::string& name) override { return world_.FindScene(name) != nullptr; }
    // The request is logged now, while the scene appears later. The frame counter is shared,
    // because copies of the returned function must count down together.
    std::function<bool()> LoadAdditive(const std::string& name) override {
        log.push_back("load " + name);
        auto left = std::make_shared<int>(frames_);
        return [this, name, left] {
            // With three frames the first two polls leave 2 and 1 and return false; the third
            // reaches 0, makes the scene and returns true. Further polls go below 0 and return
            // true without making a second scene. The frame count must be at least 1, since a
            // countdown from 0 skips the creation.
            if (--*left > 0) return false;
            if (*left == 0) world_.CreateScene(name);
            return true;
        };
    }
    // Unloads at once, so the first poll already reports it done. A name that is not loaded is
    // logged all the same.
    std::function<bool()> Unload(const std::string& name) override {
        log.push_back("unload " + name);
        if (engine::Scene* s = world_.FindScene(name)) world_.UnloadScene(*s);
        return [] { return true; };
    }
    void SetActive(const std::string& name) override {
        if (engine::Scene* s = world_.FindScene(name)) world_.SetActiveScene(*s);
    }
    // IsLoaded cannot tell one copy from two, so tests count them to catch a scene loaded twice.
    int Count(const std::string& name) const {
        int n = 0;
        for (engine::Scene* s : world_.Scenes()) n += s->Name() == name;
        return n;
    }

    std::vector<std::string> log;

private:
    engine::World& world_;
    int frames_;
};

}  // namespace flow_test
