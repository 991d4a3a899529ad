/*
 * Initialize settles the configuration node, builds the waterfall source it names, starts targets,
 * filter and controllers, and starts the source last; Deinitialize begins with the source. Ad
 * lookups go to the unit's controller, which Controller selects. Impressions and clicks take a
 * snapshot of their target list and let RunChain try the targets in turn until one accepts. lock_
 * covers only short reads and swaps of shared members and is released before targets, controllers
 * or the source are called, so these may call back into the service.
 */
#include "sdk/crosspromo/CrossPromoService.h"

#include <algorithm>

#include "runtime/http/HttpClient.h"
#include "sdk/core/Configuration/Config.h"
#include "sdk/core/Log.h"
#include "sdk/core/Services/Core.h"
#include "sdk/core/Utility/ReflectionUtility.h"
#include "sdk/crosspromo/Targets.h"

namespace Quorvane::CrossPromo {

std::string AdUnitName(AdUnit unit) {
    switch (unit) {
        case AdUnit::EmbeddedSquare:
            return "EmbeddedSquare";
        case AdUnit::Banner:
            return "Banner";
        case AdUnit::Interstitial:
            return "Interstitial";
        case AdUnit::Rewarded:
            return "Rewarded";
    }
    // A value outside the enum, which a cast can produce, is shown as its number: 7 gives "7".
    return std::to_string(int32_t(unit));
}

bool IsKnownAdUnit(AdUnit unit) {
    // The range must match the four slots of shownAds_, which is indexed by the unit's value after
    // this check.
    return int32_t(unit) >= 0 && int32_t(unit) <= 3;
}

void ThrowUnknownAdUnit(AdUnit unit) {
    // Must not return: Controller and GetAdUnitConfiguration end with this call and have no return
    // after it.
    throw rt::ArgumentOutOfRangeException("adUnit", std::to_string(int32_t(unit)),
                                          "Specified argument was out of the range of valid values.");
}

int CrossPromoService::ShownAds() const {
    int total = 0;
    // The counters are read one after the other, so a show counted during the loop may or may not
    // be in the sum.
    for (const auto& n : shownAds_) total += n.load();
    return total;
}

int CrossPromoService::ShownAds(AdUnit adUnit) const {
    return IsKnownAdUnit(adUnit) ? shownAds_[size_t(adUnit)].load() : 0;
}

void CrossPromoService::CountShown(AdUnit adUnit) {
    // An unknown unit is dropped without an exception, so the per-unit figures always add up to
    // the total.
    if (IsKnownAdUnit(adUnit)) ++shownAds_[size_t(adUnit)];
}

void CrossPromoService::ThrowUnsupportedAdType(const std::type_info& type) {
    // Uses the registered full name if the type has one. Otherwise the text is type_info::name(),
    // whose form depends on the compiler.
    const rt::TypeInfo* info = rt::TypeRegistry::Instance().Find(std::type_index(type));
    throw rt::ArgumentException("Unsupported ad type: " +
                                (info ? info->fullName : std::string(type.name())));
}

// The controllers get a raw pointer to a service still under construction, so they may store it
// but must not use it in their constructors. The target lists start out empty instead of null,
// which lets an impression or click before Initialize run through an empty chain.
CrossPromoService::CrossPromoService()
    : embeddedSquareController_(std::make_unique<EmbeddedSquareController>(this)),
      interstitialController_(std::make_unique<InterstitialController>(this)),
      bannerController_(std::make_unique<BannerController>(this)),
      rewardedController_(std::make_unique<RewardedController>(this)),
      adFilter_(std::make_unique<LocalAdFilter>()),
      impressionTargets_(std::make_shared<std::vector<std::shared_ptr<IImpressionTarget>>>()),
      clickTargets_(std::make_shared<std::vector<std::shared_ptr<IClickTarget>>>()) {}

CrossPromoService::~CrossPromoService() = default;

std::weak_ptr<CrossPromoService> CrossPromoService::WeakSelf() const {
    std::lock_guard lock(lock_);
    // Weak, so that holding the link does not keep the service alive.
    return self_;
}
void CrossPromoService::AttachSelf(const std::shared_ptr<CrossPromoService>& self) {
    std::lock_guard lock(lock_);
    self_ = self;
}
void CrossPromoService::UseConfigNode(std::shared_ptr<CrossPromoConfigNode> node) {
    std::lock_guard lock(lock_);
    // Initialize reads this once, so it has to be set before that call.
    givenNode_ = std::move(node);
}
void CrossPromoService::UseTargets(std::vector<std::shared_ptr<IImpressionTarget>> impressions,
                                   std::vector<std::shared_ptr<IClickTarget>> clicks) {
    std::lock_guard lock(lock_);
    // A flag of its own, because two empty lists are a valid choice: they mean no targets, not a
    // return to discovery.
    targetsGiven_ = true;
    givenImpressions_ = std::move(impressions);
    givenClicks_ = std::move(clicks);
}

std::shared_ptr<CrossPromoConfigNode> CrossPromoService::ConfigNodeOrNull() const {
    std::lock_guard lock(lock_);
    return configNode_;
}

std::shared_ptr<IWaterfallsSource> CrossPromoService::WaterfallsSource() const {
    std::lock_guard lock(lock_);
    return waterfallsSource_;
}

namespace {
// Every registered implementation of the contract, created and started, in
// chain order (highest priority first).
template <class Target>
std::vector<std::shared_ptr<Target>> DiscoverTargets() {
    // Targets are collected in the order GetInheritingTypes gives; SortByPriority puts them into
    // chain order afterwards. A contract missing from the registry gives an empty list.
    std::vector<std::shared_ptr<Target>> out;
    const rt::TypeInfo* contract = rt::TypeRegistry::Instance().Of<Target>();
    if (!contract) return out;
    for (const rt::TypeInfo* type : Utility::ReflectionUtility::GetInheritingTypes(*contract)) {
        std::unique_ptr<rt::Reflected> created = Utility::ReflectionUtility::CreateInstance(type);
        auto* target = dynamic_cast<Target*>(created.get());
        // Also covers a type that could not be created, since the cast of a null pointer is null.
        // An object of another type is still owned by created and is destroyed here.
        if (!target) continue;
        // Ownership passes from the Reflected pointer to the shared pointer on the next line;
        // without the release both would delete the object.
        created.release();
        out.emplace_back(target);
        out.back()->Initialize();
    }
    return out;
}
template <class Target>
void SortByPriority(std::vector<std::shared_ptr<Target>>& targets) {
    // Higher values come first and equal ones keep their order: A=1, B=5, C=5 becomes B, C, A.
    // Initialize of each target has run by then, so a target may work out its priority there.
    std::stable_sort(targets.begin(), targets.end(),
                     [](const auto& a, const auto& b) { return a->Priority() > b->Priority(); });
}
}  // namespace

void CrossPromoService::Initialize() {
    // The HTTP transport starts here, on the main thread: its TLS library
    // keeps per-thread state for the thread of the first request, which a
    // Java thread (where the identifier answer arrives) would leave behind.
    rt::http::HttpClient::ActiveCalls();
    if (self_.expired())
        if (auto registered = Core::GetService<CrossPromoService>(); registered.get() == this)
            AttachSelf(registered);
    std::shared_ptr<CrossPromoConfigNode> node;
    {
        std::lock_guard lock(lock_);
        node = givenNode_;
    }
    // A node handed in wins over the configuration document, and a default node stands in if
    // neither exists, so node is never null from here on.
    if (!node) {
        if (auto config = Core::Config())
            node = config->GetDeserializedPropertyTree<CrossPromoConfigNode>(
                CrossPromoConfigNode::ConfigKey);
    }
    if (!node) node = std::make_shared<CrossPromoConfigNode>();
    {
        std::lock_guard lock(lock_);
        // Published before the checks below, so the settings can be read even when Initialize
        // gives up on the waterfall source.
        configNode_ = node;
    }
    // Set before the source starts, so that the first ads it brings already download under the
    // configured limit.
    downloads_.SetMaximumActiveDownloads(node->maximumConcurrentDownloads);
    if (node->waterfallsSource.empty()) {
        Log::Error("Could not initialize Cross-Promotion service. The waterfall source is not set!");
        return;
    }
    // Only a registered waterfall source can be made from this name, which a
    // remote configuration patch may have changed.
    std::shared_ptr<IWaterfallsSource> source;
    if (const rt::TypeInfo* contract = rt::TypeRegistry::Instance().Of<IWaterfallsSource>()) {
        // The object is held as Reflected until the cast proves its type. If the cast fails,
        // created destroys it and source stays null.
        std::unique_ptr<rt::Reflected> created =
            Utility::ReflectionUtility::CreateInstance(node->waterfallsSource, *contract);
        if (auto* s = dynamic_cast<IWaterfallsSource*>(created.get())) {
            created.release();
            source.reset(s);
        }
    }
    if (!source) {
        Log::Error(
            "Could not initialize Cross-Promotion service. The waterfall source instance type is "
            "not assignable to IWaterfallsSource!");
        return;
    }
    std::vector<std::shared_ptr<IImpressionTarget>> impressions;
    std::vector<std::shared_ptr<IClickTarget>> clicks;
    bool given;
    {
        std::lock_guard lock(lock_);
        waterfallsSource_ = source;
        given = targetsGiven_;
        // Copied so that the targets' Initialize runs without lock_. The mutex is not recursive,
        // and a target that asked for the configuration node would otherwise block its own thread.
        impressions = givenImpressions_;
        clicks = givenClicks_;
    }
    // Set before the targets, filter and controllers start, so they see the service as initialised
    // if they ask during their own Initialize.
    isInitialized_.store(true);
    if (given) {
        for (auto& t : impressions) t->Initialize();
        for (auto& t : clicks) t->Initialize();
    } else {
        impressions = DiscoverTargets<IImpressionTarget>();
        clicks = DiscoverTargets<IClickTarget>();
    }
    SortByPriority(impressions);
    SortByPriority(clicks);
    {
        std::lock_guard lock(lock_);
        // The list is replaced as a whole and never edited in place. A chain already under way
        // keeps the list it started with.
        impressionTargets_ = std::make_shared<const std::vector<std::shared_ptr<IImpressionTarget>>>(
            std::move(impressions));
        clickTargets_ =
            std::make_shared<const std::vector<std::shared_ptr<IClickTarget>>>(std::move(clicks));
    }
    adFilter_->Initialize();
    embeddedSquareController_->Initialize();
    bannerController_->Initialize();
    interstitialController_->Initialize();
    rewardedController_->Initialize();
    // Last, because the source may ask for controllers at once and they must be ready. The
    // function captures a raw this, so the source must not call it after the service is gone.
    source->Initialize([this](AdUnit unit) { return Controller(unit); });
}

void CrossPromoService::Deinitialize() {
    // The source feeds the controllers, so it is stopped before they are taken down. After an
    // Initialize that gave up early there is no source, and the next line ends the call.
    if (auto source = WaterfallsSource()) source->Deinitialize();
    if (!isInitialized_.load()) return;
    TargetList<IImpressionTarget> impressions;
    TargetList<IClickTarget> clicks;
    {
        std::lock_guard lock(lock_);
        impressions = impressionTargets_;
        clicks = clickTargets_;
        // Swapped for empty lists, not null ones, because RunChain reads the size without a null
        // check. Impressions and clicks from now on find no target.
        impressionTargets_ = std::make_shared<const std::vector<std::shared_ptr<IImpressionTarget>>>();
        clickTargets_ = std::make_shared<const std::vector<std::shared_ptr<IClickTarget>>>();
    }
    for (const auto& t : *impressions) t->Deinitialize();
    for (const auto& t : *clicks) t->Deinitialize();
    embeddedSquareController_->Deinitialize();
    bannerController_->Deinitialize();
    interstitialController_->Deinitialize();
    rewardedController_->Deinitialize();
    adFilter_->Deinitialize();
    // Downloads already running still finish and write their paths into the ads that wait for
    // them.
    downloads_.StopAllDownloads();
    {
        std::lock_guard lock(lock_);
        // From here the calls without a placement report no ad, and GetAdUnitConfiguration falls
        // back to the defaults.
        configNode_.reset();
    }
    isInitialized_.store(false);
}

// The pointer is never null for a known unit, is owned by the service and is valid for as long as
// the service lives. An unknown unit throws.
IAdUnitController* CrossPromoService::Controller(AdUnit adUnit) {
    switch (adUnit) {
        case AdUnit::EmbeddedSquare:
            return embeddedSquareController_.get();
        case AdUnit::Banner:
            return bannerController_.get();
        case AdUnit::Interstitial:
            return interstitialController_.get();
        case AdUnit::Rewarded:
            return rewardedController_.get();
    }
    ThrowUnknownAdUnit(adUnit);
}

AdUnitConfiguration CrossPromoService::GetAdUnitConfiguration(AdUnit adUnit) const {
    auto node = ConfigNodeOrNull();
    // Answers before Initialize and after Deinitialize, when there is no node. The result is
    // returned by value, so the caller's copy outlives a node that is dropped later.
    static const CrossPromoConfigNode defaults;
    const CrossPromoConfigNode& n = node ? *node : defaults;
    switch (adUnit) {
        case AdUnit::EmbeddedSquare:
            return n.embeddedSquareConfiguration;
        case AdUnit::Banner:
            return n.bannerConfiguration;
        case AdUnit::Interstitial:
            return n.interstitialConfiguration;
        case AdUnit::Rewarded:
            return n.rewardedConfiguration;
    }
    ThrowUnknownAdUnit(adUnit);
}

bool CrossPromoService::IsAdAvailable(AdUnit adUnit) {
    // Called only for its check: an unknown unit throws here even if there is no node. Without it
    // the same mistake would quietly give false before Initialize and an exception after it.
    auto* controller = Controller(adUnit);
    (void)controller;
    if (!ConfigNodeOrNull()) return false;
    return IsAdAvailable(adUnit, GetAdUnitConfiguration(adUnit).defaultPlacementIdentifier);
}

bool CrossPromoService::IsAdAvailable(AdUnit adUnit, const std::optional<std::string>& placement) {
    // No placement means no ad. This comes before the unit check, so an unknown unit with an empty
    // placement gives false and does not throw.
    if (!placement || placement->empty()) return false;
    return Controller(adUnit)->IsAdAvailableForPlacement(*placement);
}

std::shared_ptr<IAd> CrossPromoService::GetAd(AdUnit adUnit) {
    auto* controller = Controller(adUnit);
    (void)controller;
    // Without a node the default placement is unknown. The unit has been checked by then, so null
    // here means there is no configuration, not a wrong unit.
    if (!ConfigNodeOrNull()) return nullptr;
    return GetAd(adUnit, GetAdUnitConfiguration(adUnit).defaultPlacementIdentifier);
}

std::shared_ptr<IAd> CrossPromoService::GetAd(AdUnit adUnit, const std::string& placement) {
    // Unlike in IsAdAvailable, an empty placement is passed on to the controller as it is.
    return Controller(adUnit)->GetAdForPlacement(placement);
}

bool CrossPromoService::CanShowAd(const AdFilterArgs& args) {
    return adFilter_ ? adFilter_->CanShowAd(args) : false;
}

namespace {
// Both pointers are kept by continuations that may run much later, so they must point to string
// literals. In error, {0} takes the exception's text; none is logged without arguments.
struct ChainTexts {
    const char* error;
    const char* none;
};

// Walks the targets from `index`; the first true ends it. Each step that
// finishes at once goes on at once, so the chain's start runs on the
// caller's thread; the rest runs where the awaited target completes.
// `done` completes with whether a target took it.
template <class Target, class Run>
void RunChain(std::shared_ptr<const std::vector<std::shared_ptr<Target>>> targets, size_t index,
              Run run, ChainTexts texts, rt::TaskCompletionSource<bool> done) {
    auto handled = [texts](const rt::Task<bool>& t) {
        try {
            // Result rethrows the exception of a failed task. It is logged and counts as false, so
            // one broken target does not keep the next from being tried.
            return t.Result();
        } catch (const std::exception& e) {
            Log::WarningFormat(texts.error, std::string(e.what()));
        }
        return false;
    };
    for (; index < targets->size(); ++index) {
        rt::Task<bool> task;
        try {
            // Catches what a target throws before it returns a task; a failure inside the task is
            // dealt with by handled.
            task = run(*(*targets)[index]);
        } catch (const std::exception& e) {
            Log::WarningFormat(texts.error, std::string(e.what()));
            continue;
        }
        // A target may return an empty task to pass. It is skipped without a log line.
        if (!task.Valid()) continue;
        if (!task.IsCompleted()) {
            // The continuation outlives this call, so it holds copies of all it needs, the shared
            // list included. With three targets where 0 says false at once and 1 is pending, the
            // loop returns at index 1; if 1 later says false, RunChain goes on at index 2.
            task.OnCompleted(
                [targets, index, run, texts, done, task, handled]() mutable {
                    if (handled(task))
                        done.TrySetResult(true);
                    else
                        RunChain(targets, index + 1, run, texts, done);
                },
                rt::InlineExecutor::Instance());
            return;
        }
        if (handled(task)) {
            done.TrySetResult(true);
            return;
        }
    }
    // Reached when every target declined or failed, and also when the list is empty.
    Log::Warning(texts.none);
    done.TrySetResult(false);
}
}  // namespace

void CrossPromoService::ExecuteImpression(AdUnit adUnit, const DisplayedAdInfo& info) {
    try {
        IAdUnitController* controller = Controller(adUnit);
        // An ad without a placement still gets its impression reported.
        if (controller && !info.placementIdentifier.empty())
            controller->AdvanceQueue(info.placementIdentifier);
        TargetList<IImpressionTarget> targets;
        {
            std::lock_guard lock(lock_);
            targets = impressionTargets_;
        }
        rt::TaskCompletionSource<bool> done;
        // A target may finish after the service is destroyed. The weak pointer lets the
        // continuation skip the count then, without touching the service.
        std::weak_ptr<std::atomic<int>> count = impressionCount_;
        // Adds one per impression, not one per target tried, since done completes once for the
        // whole chain. If three targets are tried and the third accepts, the count goes up by 1.
        done.GetTask().OnCompleted(
            [task = done.GetTask(), count] {
                auto c = count.lock();
                if (c && task.IsCompletedSuccessfully() && task.Result()) ++*c;
            },
            rt::InlineExecutor::Instance());
        RunChain<IImpressionTarget>(
            targets, 0,
            [adUnit, info](IImpressionTarget& t) { return t.ExecuteImpression(adUnit, info); },
            {"[cp] Error when processing impression.\n{0}",
             "[cp] Could not find suitable target for impression!"},
            done);
    } catch (const std::exception& e) {
        Log::ErrorFormat("[cp] Unexpected error while processing impression.\n {0}.",
                         std::string(e.what()));
    }
}

rt::Task<void> CrossPromoService::ExecuteClickAsync(AdUnit adUnit, const DisplayedAdInfo& info) {
    rt::TaskCompletionSource<bool> done;
    try {
        // The throw is caught below, so the caller gets a completed task and a log entry instead
        // of an exception. No controller is involved: a click does not move the placement's
        // rotation.
        if (!IsKnownAdUnit(adUnit)) ThrowUnknownAdUnit(adUnit);
        TargetList<IClickTarget> targets;
        {
            std::lock_guard lock(lock_);
            targets = clickTargets_;
        }
        RunChain<IClickTarget>(
            targets, 0, [adUnit, info](IClickTarget& t) { return t.ExecuteClick(adUnit, info); },
            {"[cp] Error when processing click.\n{0}",
             "[cp] Could not find suitable target for invoking click!"},
            done);
    } catch (const std::exception& e) {
        Log::ErrorFormat("[cp] Unexpected error while processing click.\n {0}.",
                         std::string(e.what()));
        // Without this, done would never complete after an exception and whoever awaits the click
        // would wait for ever.
        done.TrySetResult(false);
    }
    // Drops the chain's answer, so the caller learns that the click was processed but not whether
    // a target took it. The inline executor runs this step on the thread that completes done.
    return done.GetTask().ContinueWith([](const rt::Task<bool>&) {}, rt::InlineExecutor::Instance());
}

}  // namespace Quorvane::CrossPromo
