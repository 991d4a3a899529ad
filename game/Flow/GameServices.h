#pragma once
// What the game asks of the publisher's SDK: the ads facade, analytics and
// remote configuration. The game reaches the SDK only through this seam;
// the SDK form goes through MOXTA and the service registry, and tests put a
// fake in its place. Main thread only: answers that arrive on other threads
// are handed to the main thread before the game sees them.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "runtime/core/Event.h"

using RemoteValues = std::map<std::string, std::string>;

class IGameServices {
public:
    virtual ~IGameServices() = default;

    // ---- ads facade
    virtual void StartAds() = 0;
    virtual bool IsInterstitialReady(const std::string& placement) = 0;
    virtual void ShowInterstitial(const std::string& placement) = 0;
    virtual bool IsRewardedReady(const std::string& placement, bool withCP) = 0;
    virtual void ShowRewarded(const std::string& placement) = 0;
    virtual void ShowBanner() = 0;
    virtual rt::Event<>& VideoSuccessEvent() = 0;
    virtual rt::Event<>& VideoFailEvent() = 0;
    virtual rt::Event<>& VideoCancelEvent() = 0;
    virtual rt::Event<>& InterstitialCloseEvent() = 0;
    virtual rt::Event<>& InterstitialFailEvent() = 0;
    virtual rt::Event<>& InitializationStartEvent() = 0;

    // ---- analytics; values are text, whole numbers or floats
    using EventValue = std::variant<std::string, int32_t, float>;
    using EventParameters = std::vector<std::pair<std::string, EventValue>>;
    virtual void LogEvent(const std::string& name, const EventParameters& parameters) = 0;

    // ---- remote configuration. Subscribes the two handlers for good, then
    // asks for a fetch; false (and nothing subscribed) without the service.
    // `loaded` gets a copy of the values, on the main thread.
    virtual bool FetchRemoteConfig(std::function<void(RemoteValues)> loaded,
                                   std::function<void()> failed) = 0;

    // The services in use: the SDK's unless a test has put others in place.
    static IGameServices& Current();
    // Replaces the services for the life of the returned handle (tests).
    class Override {
    public:
        explicit Override(IGameServices& services);
        ~Override();
        Override(const Override&) = delete;
        Override& operator=(const Override&) = delete;

    private:
        IGameServices* previous_;
    };
};
