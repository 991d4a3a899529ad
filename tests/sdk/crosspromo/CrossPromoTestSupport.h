/*
 * Declares the fakes and fixtures that cross-promotion tests are written against. Two set-ups are
 * offered: CrossPromoTest runs a whole core, with CoreSetup choosing its configuration and which
 * fakes are present, and DirectService holds a single service fed by NullSource and FakeDownloads.
 * The fakes answer with tasks that are already complete, so nothing has to be awaited, and they
 * expose their state for tests to set or read. Where callbacks may come back into a fake, its lock
 * is released before they are called.
 */
#pragma once
// Cross-promotion over a core of scripted consent, advertising-identifier and
// metadata services, the real assets service, the simulated device's web
// views and the loopback ad server; queue retries wait on a fake clock.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Debug.h"
#include "engine/core/HeadlessWorld.h"
#include "engine/platform/AppPlatform.h"
#include "sdk/core/AdvertisingId/IAdvertisingIdService.h"
#include "sdk/core/Consent/IConsentService.h"
#include "sdk/core/Metadata/ApplicationMetadataService.h"
#include "sdk/core/Services/Core.h"
#include "sdk/core/Services/CoreService.h"
#include "sdk/crosspromo/CrossPromoService.h"
#include "sdk/crosspromo/Telk/TelkWaterfallSource.h"
#include "tools/adserver/AdServer.h"

namespace cptest {

using Quorvane::Privacy::ConsentStatus;
using Quorvane::Privacy::ConsentType;
namespace CP = Quorvane::CrossPromo;

class FakeConsent : public Quorvane::CoreService, public virtual Quorvane::Privacy::IConsentService {
public:
    rt::Event<ConsentType, ConsentStatus>& ConsentStatusChanged() override { return changed; }
    ConsentStatus GetConsentStatus(ConsentType t) override {
        std::lock_guard lock(mutex);
        auto it = statuses.find(t);
        // A type nobody has answered counts as Unknown, not as denied.
        return it == statuses.end() ? ConsentStatus::Unknown : it->second;
    }
    // Changes the status silently; Answer is the one that also tells listeners.
    void SetConsentStatus(ConsentType t, ConsentStatus s) override {
        std::lock_guard lock(mutex);
        statuses[t] = s;
    }
    rt::Task<Quorvane::Privacy::ConsentViewResult> AskForConsentAsync(ConsentType) override {
        // Succeeds at once without touching statuses. A test that wants consent given has to call
        // Answer itself.
        return rt::Task<Quorvane::Privacy::ConsentViewResult>::FromResult(
            Quorvane::Privacy::ConsentViewResult::Success({}));
    }
    rt::Task<Quorvane::Privacy::ConsentViewResult> OpenConsentManagementAsync() override {
        return AskForConsentAsync(ConsentType::All);
    }
    void Answer(ConsentType t, ConsentStatus s) {
        // Stored first, so a listener that reads the status back gets the new one. The event is
        // raised after the lock is released, as that read takes the same mutex.
        SetConsentStatus(t, s);
        changed.Raise(t, s);
    }
    std::mutex mutex;
    std::map<ConsentType, ConsentStatus> statuses;
    rt::Event<ConsentType, ConsentStatus> changed;
    // What a new instance starts with (set before the core starts).
    static inline std::map<ConsentType, ConsentStatus> preset;

protected:
    bool InitializeService() override {
        std::lock_guard lock(mutex);
        // Replaces all statuses, so answers given before the start are lost and only the preset
        // counts.
        statuses = preset;
        return true;
    }
    void DeinitializeService() override {}
};

class FakeAdvertisingId : public Quorvane::CoreService,
                          public virtual Quorvane::AdvertisingId::IAdvertisingIdService {
public:
    rt::Event<ConsentStatus>& ConsentStatusChanged() override { return changed; }
    rt::Task<Quorvane::AdvertisingId::AdvertisingIdInfo> GetAdvertisingIdInfoAsync() override {
        // Counts requests, so a test can tell a cached identifier from one fetched again. Atomic,
        // as requests need not come from the test's thread.
        ++fetches;
        Quorvane::AdvertisingId::AdvertisingIdInfo info;
        info.IsSupported = true;
        // Read anew for each request: a test that changes id sees the new value from the next
        // fetch on.
        info.Id = id;
        info.ConsentStatus = ConsentStatus::Granted;
        return rt::Task<Quorvane::AdvertisingId::AdvertisingIdInfo>::FromResult(info);
    }
    // Granted whatever FakeConsent says; the two fakes are not linked.
    ConsentStatus GetCachedConsentStatus() override { return ConsentStatus::Granted; }
    std::atomic<int> fetches{0};
    std::string id = "38400000-8cf0-11bd-b23e-10b96e40000d";
    rt::Event<ConsentStatus> changed;

protected:
    bool InitializeService() override { return true; }
    void DeinitializeService() override {}
};

class FakeMetadata : public Quorvane::CoreService,
                     public virtual Quorvane::Metadata::IApplicationMetadataService {
public:
    std::string StoreApplicationIdentifier() const override { return "com.vantorp.wreckway"; }
    // No address is a valid answer here, distinct from an empty string.
    std::optional<std::string> GetPrivacyPolicyUrl() override { return std::nullopt; }
    std::optional<std::string> GetTermsOfServiceUrl() override { return std::nullopt; }

protected:
    bool InitializeService() override { return true; }
    void DeinitializeService() override {}
};

// What a core start has in it.
struct CoreSetup {
    // When false, discovery leaves the fake out altogether, which tests a core without that
    // service rather than one that refuses.
    bool consent = true;
    bool advertisingId = true;
    std::string waterfallsSource = "Quorvane.CrossPromo.Telk.TelkWaterfallSource";
    int maximumConcurrentDownloads = 3;
    // In a started core this reaches the rewarded configuration only, unlike in DirectService,
    // where interstitials get it too.
    int rewardedInAdvance = 1;
    std::string serviceUrl;  // empty: the test server's base address with a path of its own
    bool banners = true, squares = true, interstitials = true, rewarded = true;
};

class CrossPromoTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // May be called again within a test: a core already running is shut down first and a new one
    // started from the new setup.
    void StartCore(const CoreSetup& setup = {});
    std::shared_ptr<CP::CrossPromoService> Service() {
        // Needs a core that StartCore has started; the same goes for the two getters below.
        return Core::GetService<CP::CrossPromoService>();
    }
    std::shared_ptr<FakeConsent> Consent() { return Core::GetService<FakeConsent>(); }
    std::shared_ptr<FakeAdvertisingId> AdId() { return Core::GetService<FakeAdvertisingId>(); }
    void GrantAll();

    // Runs the main-thread queue until the condition holds; false on time-out.
    bool PumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The fake clock: waits asked for so far, run at once.
    std::vector<double> Waits();

    std::filesystem::path folder;
    // The core's component host lives in it.
    std::unique_ptr<engine::HeadlessWorld> world;
    std::unique_ptr<wreckway::adserver::AdServer> server;
    std::unique_ptr<engine::LogCapture> log;

private:
    // Says whether this fixture started a core, so that nobody has to ask the core itself, which
    // could start one.
    bool coreStarted_ = false;
    std::mutex waitsMutex_;
    // In seconds, in the order asked for; guarded by the mutex above because waits may be
    // requested off the test's thread.
    std::vector<double> waits_;
};

// A target that answers by script and records what it saw.
template <class Contract>
class ScriptedTarget : public Contract {
public:
    // calls is borrowed and must outlive the target. Several targets can share one list, which
    // then shows the order in which they ran.
    ScriptedTarget(int32_t priority, std::function<rt::Task<bool>()> answer,
                   std::vector<std::string>* calls, std::string name)
        : priority_(priority), answer_(std::move(answer)), calls_(calls), name_(std::move(name)) {}
    int32_t Priority() const override { return priority_; }
    void Initialize() override { calls_->push_back(name_ + ".init"); }
    void Deinitialize() override { calls_->push_back(name_ + ".deinit"); }
    // Notes the name before asking for the answer, so a run is recorded even if the script throws.
    // A target named "a" that is set up, run once and shut down leaves "a.init", "a", "a.deinit".
    rt::Task<bool> Run() {
        calls_->push_back(name_);
        return answer_();
    }

protected:
    int32_t priority_;
    // Called anew for each run, so a script with state of its own can answer differently the
    // second time.
    std::function<rt::Task<bool>()> answer_;
    std::vector<std::string>* calls_;
    std::string name_;
};

class ScriptedImpression : public ScriptedTarget<CP::IImpressionTarget> {
public:
    using ScriptedTarget::ScriptedTarget;
    // Ignores the ad unit and the ad details; only the script decides the result.
    rt::Task<bool> ExecuteImpression(CP::AdUnit, const CP::DisplayedAdInfo&) override { return Run(); }
};
class ScriptedClick : public ScriptedTarget<CP::IClickTarget> {
public:
    using ScriptedTarget::ScriptedTarget;
    rt::Task<bool> ExecuteClick(CP::AdUnit, const CP::DisplayedAdInfo&) override { return Run(); }
};

// An entry as the connector makes it.
CP::WaterfallEntry Entry(const std::string& app, const std::string& placement = "default",
                         const std::string& host = "http://127.0.0.1:1/host.html",
                         const std::string& content = "");

}  // namespace cptest

namespace cptest {

// A waterfall source that delivers nothing by itself; tests hand the
// controllers their entries.
class NullSource : public CP::IWaterfallsSource {
public:
    // The parameter hides the member of the same name, hence this->. Tests use the stored lookup
    // to reach the controllers.
    void Initialize(CP::AdControllerLookup lookup) override { this->lookup = std::move(lookup); }
    // A counter rather than a flag, so that a double shutdown shows as 2.
    void Deinitialize() override { ++deinitialized; }
    rt::Task<std::shared_ptr<CP::IAdSignature>> GetSkAdNetworkSignatureAsync(
        const std::string&, CP::AdUnit, uint16_t) override {
        // A finished task holding null: no signature, but no failure either.
        return rt::Task<std::shared_ptr<CP::IAdSignature>>::FromResult(nullptr);
    }
    CP::AdControllerLookup lookup;
    int deinitialized = 0;
};

// Creative downloads that the test completes by hand; with `instant` a file
// arrives inside the start call, as a cached one does.
class FakeDownloads {
public:
    bool instant = false;
    // Start then returns false, records nothing and calls neither callback.
    bool noService = false;
    bool Start(const std::string& url, CP::AssetsDownloadManager::Arrived ok,
               CP::AssetsDownloadManager::Failed failed) {
        if (noService) return false;
        {
            // Released before ok runs below, because an arrival may start the next download, which
            // comes back into Start.
            std::lock_guard lock(mutex);
            started.push_back(url);
        }
        if (instant) {
            // The path is the part after the last slash: an address ending in /a.png arrives as
            // /cache/a.png. Without any slash rfind gives npos, and npos + 1 wraps to 0, so the
            // whole text is used.
            ok(url, "/cache/" + url.substr(url.rfind('/') + 1));
            return true;
        }
        std::lock_guard lock(mutex);
        // Keyed by address: starting one that is still pending replaces its callbacks, and only
        // the later pair can be completed.
        pending[url] = {std::move(ok), std::move(failed)};
        return true;
    }
    void Complete(const std::string& url) {
        // The entry is out of the map and the lock is free before the callback runs, so the
        // callback may start the same address again.
        auto p = Take(url);
        p.first(url, "/cache/" + url.substr(url.rfind('/') + 1));
    }
    void Fail(const std::string& url) { Take(url).second(url); }
    std::vector<std::string> Started() {
        std::lock_guard lock(mutex);
        // A copy of every accepted start in order, repeats and instant arrivals included, so it
        // can be longer than the pending map.
        return started;
    }
    size_t Pending() {
        std::lock_guard lock(mutex);
        return pending.size();
    }

private:
    std::pair<CP::AssetsDownloadManager::Arrived, CP::AssetsDownloadManager::Failed> Take(
        const std::string& url) {
        std::lock_guard lock(mutex);
        auto it = pending.find(url);
        // Completing an address that was never started, or was completed already, is a mistake in
        // the test, so it throws with the address instead of passing quietly.
        if (it == pending.end()) throw std::runtime_error("no download of " + url);
        auto p = std::move(it->second);
        pending.erase(it);
        return p;
    }
    std::mutex mutex;
    std::vector<std::string> started;
    std::map<std::string, std::pair<CP::AssetsDownloadManager::Arrived,
                                    CP::AssetsDownloadManager::Failed>>
        pending;
};

// The service made directly, without a core: its node, a null source and
// fake downloads.
struct DirectService {
    // Returns with the service already initialized, so targets and entries are handed over by the
    // test afterwards.
    explicit DirectService(int rewardedInAdvance = 1, int maxDownloads = 3);
    ~DirectService();
    std::shared_ptr<CP::CrossPromoService> service;
    std::shared_ptr<CP::CrossPromoConfigNode> node;
    // The service's downloader reaches this through the DirectService, so the object must not be
    // copied or moved while in use.
    FakeDownloads downloads;
    // A list that tests can hand to scripted targets; DirectService itself never writes to it.
    std::vector<std::string> calls;
};

}  // namespace cptest
