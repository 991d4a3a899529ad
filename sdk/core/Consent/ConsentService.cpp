/*
 * Asks the user for consents through configured views, then stores and announces the answers. At
 * start the configuration rows are merged into a list of views in priority order, and an automatic
 * ask covers types that are still Unknown. An ask waits for the one before it and for the status
 * store, then shows its matching views one by one; the gathered answers are applied only after the
 * last view has succeeded. Continuations run on the main thread executor and test a weak reference
 * to alive_ before they use the service, which may be gone by then.
 */
#include "sdk/core/Consent/ConsentService.h"

#include <algorithm>
#include <climits>

#include "runtime/core/Exceptions.h"
#include "sdk/core/Configuration/Config.h"
#include "sdk/core/Log.h"
#include "sdk/core/Services/Core.h"
#include "sdk/core/Threading/MainThreadExecutor.h"
#include "sdk/core/Utility/ReflectionUtility.h"

namespace Quorvane::Privacy {

namespace {
constexpr const char* kService = "ConsentService";
constexpr const char* kAsk = "AskForConsentAsync";
constexpr const char* kNode = "ConsentConfigNode";

rt::Executor& Main() {
    return Threading::MainThreadExecutor::Instance();
}

std::string ViewName(const rt::TypeInfo* t) {
    return t ? t->name : std::string("null");
}
}  // namespace

// The state of one ask, shared by the continuations that carry it from view to view. Finish and
// Fail both complete done, so an ask that ends badly still lets the next one start.
struct ConsentService::AskFlow {
    ConsentType asked = ConsentType::None;
    // Statuses as they were when this ask got its turn. They fill the views and are what the
    // answers are compared with at the end.
    std::map<ConsentType, ConsentStatus> snapshot;
    std::vector<ConsentViewInfo> views;  // a copy: a de-initialisation may clear the list
    // Moved on before a view is shown, so the continuation goes on with the view after it.
    size_t next = 0;
    std::vector<ConsentState> answers;
    rt::TaskCompletionSource<ConsentViewResult> result;
    rt::TaskCompletionSource<void> done;  // lets the next ask start

    void Finish(ConsentViewResult r) {
        result.TrySetResult(std::move(r));
        done.TrySetResult();
    }
    void Fail(std::exception_ptr e) {
        result.TrySetException(std::move(e));
        done.TrySetResult();
    }
};

const std::vector<ConsentType>& ConsentService::ConsentPriority() {
    static const std::vector<ConsentType> order = {
        ConsentType::PrivacyPolicy, ConsentType::Analytics, ConsentType::Profiling,
        ConsentType::Over16YearsOld, ConsentType::AdvertisingIdentifier};
    return order;
}

// A set ranks by its best entry: Profiling with AdvertisingIdentifier gives 2, not 4. A set with
// no listed type gets INT32_MAX and so sorts behind the others.
int32_t ConsentService::GetPriorityIndex(ConsentType consentTypes) {
    const auto& order = ConsentPriority();
    for (size_t i = 0; i < order.size(); ++i)
        if (HasAny(consentTypes, order[i])) return int32_t(i);
    return INT32_MAX;
}

std::shared_ptr<IConsentView> ConsentService::ConsentViewInfo::CreateInstance() const {
    std::shared_ptr<rt::Object> o(
        Utility::ReflectionUtility::CreateInstance(consentViewType).release());
    // The cast gives null for an object that is not a consent view, and the object is then freed
    // with o. Callers must test the result.
    return std::dynamic_pointer_cast<IConsentView>(o);
}

ConsentService::ConsentService() : consentTypeValues_(SingleConsentTypes()) {}

// Returns true even without the node, so a missing setup is logged but not reported as a failed
// start. No controller is made then: statuses read as Unknown, SetConsentStatus does nothing and
// asks end in a failure result.
bool ConsentService::InitializeService() {
    auto config = Core::Config();
    if (!config || !config->GetPropertyTree(Configuration::ConsentConfigNode::ConfigKey)) {
        Log::ErrorFormat("'{0}' is not set up. This is required for {1} to work.", kNode, kService);
        return true;
    }
    configNode_ = config->GetDeserializedPropertyTree<Configuration::ConsentConfigNode>(
        Configuration::ConsentConfigNode::ConfigKey);
    // A node that is present but gives no object is replaced by an empty one, since the steps
    // below use configNode_ without a test.
    if (!configNode_) configNode_ = std::make_shared<Configuration::ConsentConfigNode>();
    consentStatusController_ =
        std::make_unique<Data::ConsentStatusController>(configNode_->consentStatusDataTypeName);
    // The controller's changes, such as those of the advertising identifier, are passed on to this
    // service's own listeners. The handler captures just the event it raises.
    auto* changed = &consentStatusChanged_;
    controllerSubscription_ = consentStatusController_->ConsentStatusChanged().Subscribe(
        [changed](ConsentType t, ConsentStatus s) { changed->Raise(t, s); });
    // The view list must be built first: the automatic ask goes through AskForConsentAsync, which
    // refuses types that are not yet in supportedConsentTypes_.
    BuildViewList();
    AskAutomatically();
    return true;
}

// With the supported types cleared, new asks for a type are refused. The controller stays, so
// statuses can still be read, and an ask that is already showing views goes on with its own copy
// of the list.
void ConsentService::DeinitializeService() {
    consentViewsInfo_.clear();
    supportedConsentTypes_ = ConsentType::None;
    if (consentStatusController_)
        consentStatusController_->ConsentStatusChanged().Unsubscribe(controllerSubscription_);
    controllerSubscription_ = {};
}

// Rows that name the same view are merged into one entry: a row for Analytics and a row for
// Profiling with one view name give a single view that is shown once for both types. Needs
// configNode_ to be set.
void ConsentService::BuildViewList() {
    const rt::TypeInfo* viewBase = rt::TypeRegistry::Instance().Of<IConsentView>();
    std::vector<std::pair<std::string, ConsentViewInfo>> byName;  // first-seen order
    auto find = [&](const std::string& name) -> ConsentViewInfo* {
        for (auto& [n, info] : byName)
            if (n == name) return &info;
        return nullptr;
    };
    for (const auto& row : configNode_->consentTypeViewConfigurations) {
        const std::string& name = row.consentViewTypeName;
        if (name.empty()) continue;
        ConsentViewInfo* info = find(name);
        if (!info) {
            // Configuration can be patched remotely: only registered view
            // classes can be named.
            const rt::TypeInfo* type =
                Utility::ReflectionUtility::GetTypeIncludingFormerNames(name);
            if (!type || !viewBase || !type->IsAssignableTo(*viewBase) || type->IsAbstract()) {
                Log::ErrorFormat("{0} consent view type '{1}' not found. Check '{2}'.", kService,
                                 name, kNode);
                continue;
            }
            byName.emplace_back(name, ConsentViewInfo{type, ConsentType::None});
            // Taken after the insertion, because emplace_back may move the entries and make
            // earlier pointers invalid.
            info = &byName.back().second;
        }
        info->consentType = info->consentType | row.consentType;
        // Reached only for rows whose view class was accepted, so a type whose only view is
        // unknown stays unsupported.
        supportedConsentTypes_ = supportedConsentTypes_ | row.consentType;
    }
    consentViewsInfo_.clear();
    for (auto& [n, info] : byName) consentViewsInfo_.push_back(info);
    // Views of equal rank keep the order of the configuration. A view for Analytics and Profiling
    // ranks 1 and comes before one for Over16YearsOld, which ranks 3.
    std::stable_sort(consentViewsInfo_.begin(), consentViewsInfo_.end(),
                     [](const ConsentViewInfo& a, const ConsentViewInfo& b) {
                         return GetPriorityIndex(a.consentType) < GetPriorityIndex(b.consentType);
                     });
    // The management view is looked up among the views accepted above, so its name must also occur
    // in a row. Otherwise this stays empty and OpenConsentManagementAsync returns a failure.
    consentConfigurationView_.reset();
    if (!configNode_->consentManagementViewTypeName.empty())
        if (ConsentViewInfo* info = find(configNode_->consentManagementViewTypeName))
            consentConfigurationView_ = *info;
}

void ConsentService::AskAutomatically() {
    Log::InfoFormat("{0} {1}", kService, "AskForConsentAutomatically");
    auto config = Core::Config();
    bool hasRows = config && config->GetPropertyTree("consent/consentTypeViewConfigurations");
    // When the document has rows, only types flagged here are asked for at start. With Analytics
    // flagged, Profiling not flagged and both Unknown, the ask is for Analytics alone.
    ConsentType automatic = ConsentType::None;
    for (const auto& row : configNode_->consentTypeViewConfigurations)
        if (row.askForConsentAutomatically && !row.consentViewTypeName.empty())
            automatic = automatic | row.consentType;

    // Marks the end of the automatic ask, not its success: it is also completed when nothing is
    // missing, when the service is gone and when the ask itself fails.
    rt::TaskCompletionSource<void> finished;
    automaticAsk_ = finished.GetTask();
    std::weak_ptr<int> alive = alive_;
    rt::Task<void> wait = consentStatusController_->WaitForInitialization();
    wait.OnCompleted(
        [this, alive, hasRows, automatic, finished]() mutable {
            // The weak reference is tested first; the member may be read only if the service still
            // exists.
            if (alive.expired() || !consentStatusController_) return (void)finished.TrySetResult();
            ConsentType missing = ConsentType::None;
            for (ConsentType t : consentTypeValues_)
                if (GetConsentStatus(t) == ConsentStatus::Unknown &&
                    (!hasRows || HasAny(automatic, t)))
                    missing = missing | t;
            if (missing == ConsentType::None) return (void)finished.TrySetResult();
            rt::Task<ConsentViewResult> ask = AskForConsentAsync(missing);
            ask.OnCompleted([finished]() mutable { finished.TrySetResult(); }, Main());
        },
        Main());
}

ConsentStatus ConsentService::GetConsentStatus(ConsentType consentType) {
    // A set of several types has no single status, so it is answered with Unknown instead of the
    // status of one of them.
    if (!IsSingleConsentType(consentType)) {
        Log::WarningFormat(
            "{0} {1} invalid '{2}'. {1} method does not support '{2}' parameter in form of "
            "bitmask.",
            kService, "GetConsentStatus", "consentType");
        return ConsentStatus::Unknown;
    }
    return consentStatusController_ ? consentStatusController_->GetConsentStatus(consentType)
                                    : ConsentStatus::Unknown;
}

void ConsentService::SetConsentStatus(ConsentType consentType, ConsentStatus consentStatus) {
    if (!consentStatusController_) return;
    // A set is split here, because the controller takes one type per call.
    for (ConsentType t : consentTypeValues_)
        if (HasAny(consentType, t)) consentStatusController_->SetConsentStatus(t, consentStatus);
}

// Holds an entry for each single type, Unknown included, so later lookups by type find a value.
std::map<ConsentType, ConsentStatus> ConsentService::Snapshot() {
    std::map<ConsentType, ConsentStatus> s;
    for (ConsentType t : consentTypeValues_) s[t] = GetConsentStatus(t);
    return s;
}

rt::Task<ConsentViewResult> ConsentService::AskForConsentAsync(ConsentType consentType) {
    // One unsupported type refuses the whole ask before a view is shown. If only Analytics is
    // supported and Analytics with Profiling is asked for, Profiling is left over and the caller
    // gets a failure.
    ConsentType unsupported = consentType & ~supportedConsentTypes_;
    if (unsupported != ConsentType::None) {
        Log::ErrorFormat(
            "{0} {1} unable to ask for consent of type '{2}'. Supported consent types are '{3}'. "
            "Configure consent views for missing types in '{4}'.",
            kService, kAsk, ToString(unsupported), ToString(supportedConsentTypes_), kNode);
        return rt::Task<ConsentViewResult>::FromResult(
            ConsentViewResult::Failure("Unable to ask for consent. Unsupported consent type."));
    }
    return StartAsk(consentType);
}

rt::Task<ConsentViewResult> ConsentService::StartAsk(ConsentType consentType) {
    auto flow = std::make_shared<AskFlow>();
    flow->asked = consentType;
    // The new ask takes the end of the queue before it starts to wait. Of three calls in a row,
    // the second waits for the first and the third for the second.
    rt::Task<void> previous = lastAsk_;
    lastAsk_ = flow->done.GetTask();
    std::weak_ptr<int> alive = alive_;
    previous.OnCompleted(
        [this, alive, flow] {
            if (alive.expired() || !consentStatusController_)
                return flow->Finish(ConsentViewResult::Failure("Consent service is not running."));
            rt::Task<void> wait = consentStatusController_->WaitForInitialization();
            wait.OnCompleted(
                [this, alive, flow] {
                    // Tested again, because the service may have been destroyed during the wait
                    // for the store.
                    if (alive.expired())
                        return flow->Finish(
                            ConsentViewResult::Failure("Consent service is not running."));
                    try {
                        // Read now and not when the ask was made, so answers given in the asks
                        // before this one are included.
                        flow->snapshot = Snapshot();
                        flow->views = consentViewsInfo_;
                        RunNextView(flow);
                    } catch (...) {
                        // An exception must end the flow here; with done left open, later asks
                        // would wait for ever.
                        flow->Fail(std::current_exception());
                    }
                },
                Main());
        },
        Main());
    return flow->result.GetTask();
}

// Shows the next view that matches the ask and returns; the continuation of that view calls this
// again. When no view is left, the answers are applied and the ask succeeds. Both callers catch
// what is thrown here and pass it to Fail.
void ConsentService::RunNextView(const std::shared_ptr<AskFlow>& flow) {
    while (flow->next < flow->views.size()) {
        const ConsentViewInfo info = flow->views[flow->next++];
        // One shared type is enough to choose a view, and it is then shown for all its configured
        // types. An ask for Analytics also passes on Profiling if the same view is configured for
        // both.
        if (!HasAny(info.consentType, flow->asked)) continue;
        const std::string viewName = ViewName(info.consentViewType);
        Log::InfoFormat("{0} {1} for type {2} using view {3}.", kService, kAsk,
                        ToString(info.consentType), viewName);
        std::shared_ptr<IConsentView> view = info.CreateInstance();
        if (!view)
            throw rt::InvalidOperationException("Cannot create consent view " + viewName + ".");
        ConsentType viewTypes = view->SupportedConsentTypes();
        // The class must support every type its rows give it. If not, the whole ask ends, and
        // answers gathered from earlier views are not applied.
        if (!Contains(viewTypes, info.consentType)) {
            Log::ErrorFormat(
                "{0} {1} '{2}' does not support consent types '{3}'. Asking for consent type '{4}' "
                "failed. Fix configuration in '{5}'.",
                kService, kAsk, viewName, ToString(info.consentType & ~viewTypes),
                ToString(info.consentType), kNode);
            return flow->Finish(
                ConsentViewResult::Failure("Configuration error. Invalid consent type for view."));
        }
        std::vector<ConsentState> states;
        for (ConsentType t : consentTypeValues_)
            if (HasAny(info.consentType, t)) states.push_back({t, flow->snapshot[t]});
        rt::Task<ConsentViewResult> shown = view->Show(std::move(states));
        std::weak_ptr<int> alive = alive_;
        // The view's own pending work keeps what it needs; holding the view
        // here as well would keep an unanswered popup alive for ever.
        view.reset();
        shown.OnCompleted(
            [this, alive, flow, shown, info, viewName] {
                try {
                    const ConsentViewResult& r = shown.Result();
                    std::string text = std::string(kService) + " " + kAsk + " for type " +
                                       ToString(info.consentType) + " using view " + viewName +
                                       ". Result is ";
                    if (r.HasError()) {
                        text += "an error: '" + *r.Error + "'.";
                    } else if (r.ConsentsStates) {
                        for (const auto& s : *r.ConsentsStates)
                            text +=
                                "\n" + ToString(s.consentType) + " : " + ToString(s.consentStatus);
                    }
                    Log::Info(text);
                    // An error from one view ends the ask without applying the answers of the
                    // views before it.
                    if (r.HasError()) return flow->Finish(r);
                    if (r.ConsentsStates)
                        flow->answers.insert(flow->answers.end(), r.ConsentsStates->begin(),
                                             r.ConsentsStates->end());
                    // Up to here only captured values are used. Going on needs the service itself,
                    // so it must still exist.
                    if (alive.expired())
                        return flow->Finish(
                            ConsentViewResult::Failure("Consent service is not running."));
                    RunNextView(flow);
                } catch (...) {
                    flow->Fail(std::current_exception());
                }
            },
            Main());
        // Leaves the loop after one view, so the next is not shown until this one is answered.
        return;
    }
    // Applied before the result is completed, so a caller that waits for the ask finds the changes
    // already made. With no matching view the answers are empty and nothing is saved.
    ApplyConsentStatusChange(flow->snapshot, flow->answers);
    flow->Finish(ConsentViewResult::Success(flow->answers));
}

rt::Task<ConsentViewResult> ConsentService::OpenConsentManagementAsync() {
    if (!consentConfigurationView_ || !consentConfigurationView_->consentViewType)
        return rt::Task<ConsentViewResult>::FromResult(
            ConsentViewResult::Failure("Configuration consent view is not configured."));
    auto snapshot = Snapshot();
    auto view = consentConfigurationView_->CreateInstance();
    if (!view)
        return rt::Task<ConsentViewResult>::FromResult(
            ConsentViewResult::Failure("Configuration consent view is not configured."));
    std::vector<ConsentState> states;
    // Unlike an ask, the management view gets every single type, with its present status.
    for (ConsentType t : consentTypeValues_) states.push_back({t, snapshot[t]});
    rt::Task<ConsentViewResult> shown = view->Show(std::move(states));
    std::weak_ptr<int> alive = alive_;
    view.reset();  // as in an ask: the view's pending work keeps what it needs
    return shown.ContinueWith(
        [this, alive, snapshot](const rt::Task<ConsentViewResult>& t) {
            ConsentViewResult r = t.Result();
            // Answers are applied only if the view reported no error and the service still exists;
            // the caller gets the view's result in either case.
            if (!r.HasError() && r.ConsentsStates && !alive.expired())
                ApplyConsentStatusChange(snapshot, *r.ConsentsStates);
            return r;
        },
        Main());
}

// Compares the answers with the snapshot and handles only those that differ. If Analytics has a
// new status and Profiling the old one, there is one write, one event and one save.
void ConsentService::ApplyConsentStatusChange(const std::map<ConsentType, ConsentStatus>& snapshot,
                                              const std::vector<ConsentState>& states) {
    bool changed = false;
    for (const ConsentState& s : states) {
        auto it = snapshot.find(s.consentType);
        // A type the snapshot does not hold counts as Unknown, so a first answer is seen as a
        // change.
        ConsentStatus old = it == snapshot.end() ? ConsentStatus::Unknown : it->second;
        if (old == s.consentStatus) continue;
        Log::InfoFormat("{0} {1} consent type '{2}' status changed from '{3}' to '{4}'.", kService,
                        "ApplyConsentStatusChange", ToString(s.consentType), ToString(old),
                        ToString(s.consentStatus));
        // Written before the event is raised, so the controller has the new status when listeners
        // run.
        if (consentStatusController_)
            consentStatusController_->SetConsentStatus(s.consentType, s.consentStatus);
        consentStatusChanged_.Raise(s.consentType, s.consentStatus);
        changed = true;
    }
    // One save covers all changes of the loop. Its result is not waited for.
    if (changed && consentStatusController_) (void)consentStatusController_->SaveConsentStatuses();
}

}  // namespace Quorvane::Privacy
