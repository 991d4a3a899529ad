/*
 * Turns nested enter and exit calls into one stay in the activity state with one window shown. The
 * semaphore entered_ counts the calls: the first Enter asks the state machine for the state,
 * OnActiveStateChanged then shows the window, and FinishEnter reports the result. The last Exit
 * hides the window, leaves the state and reports through CallExitCallbacks. When the machine is
 * starting or switching, a flag marks the postponed step and the machine's events resume it.
 * Without a state machine the window alone is used, and without a window the steps count as done.
 */
#include "sdk/core/Activity/ActivityService.h"

#include <string>

#include "runtime/core/Exceptions.h"
#include "sdk/core/Configuration/Config.h"
#include "sdk/core/Exceptions.h"
#include "sdk/core/Log.h"
#include "sdk/core/Services/Contracts/DeclaredServices.h"
#include "sdk/core/Services/Core.h"

namespace Quorvane {

namespace {
// Joins two callbacks into one that runs them in order with the same result. An empty one is left
// out, so the joined callback is empty just when both are.
IActivityService::Callback Combine(IActivityService::Callback first,
                                   IActivityService::Callback second) {
    if (!first) return second;
    if (!second) return first;
    return [a = std::move(first), b = std::move(second)](bool result) {
        a(result);
        b(result);
    };
}

std::string NameOf(const std::shared_ptr<States::IState>& state) {
    return state ? state->Name() : std::string();
}

const char* Bool(bool v) {
    return v ? "True" : "False";
}
}  // namespace

ActivityService::ActivityService() : entered_(std::make_unique<Semaphore>()) {}

// Null when there is no state service or it does not offer this interface. It is looked up at each
// use, so callers must test the result.
std::shared_ptr<States::IActivityStateMachine> ActivityService::Machine() const {
    return std::dynamic_pointer_cast<States::IActivityStateMachine>(Core::States());
}

// A registered UI service comes before the one Core holds; null means the activity runs without a
// window.
std::shared_ptr<UI::IActivityWindow> ActivityService::Window() const {
    std::shared_ptr<UI::IUIService> ui = Core::GetService<UI::IUIService>();
    if (!ui) ui = Core::UI();
    auto provider = std::dynamic_pointer_cast<UI::IActivityWindowProvider>(ui);
    return provider ? provider->GetActivityWindow() : nullptr;
}

// Before a configuration is loaded, the key is the default of a freshly made ActivityConfig.
const std::string& ActivityService::StateKey() const {
    static const std::string fallback = ActivityConfig{}.activityStateKey;
    return config_ ? config_->activityStateKey : fallback;
}

void ActivityService::InitializeService(InitializeCallback done) {
    if (auto document = Core::Config()) config_ = document->GetConfigNode<ActivityConfig>();
    entered_ = std::make_unique<Semaphore>();
    // Dropping the old subscriptions first keeps a repeated initialisation from handling an event
    // twice.
    subscriptions_.Clear();
    if (auto machine = Machine()) {
        subscriptions_ += machine->ActiveStateChanged().SubscribeScoped(
            [this](StatePtr previous, StatePtr next) { OnActiveStateChanged(previous, next); });
        subscriptions_ += machine->StartSucceeded().SubscribeScoped([this] { OnStartSucceeded(); });
    }
    if (auto plugins = std::dynamic_pointer_cast<Plugins::IPluginsSystem>(Core::Plugins())) {
        if (auto system = plugins->System()) {
            // Touch blocking goes through the same counter as direct calls, so the activity ends
            // when both kinds of enter have been matched by exits.
            subscriptions_ += system->DisableAllTouches().SubscribeScoped([this] { Enter(); });
            subscriptions_ += system->EnableAllTouches().SubscribeScoped([this] { Exit(); });
        }
    }
    done(true);
}

// The new semaphore forgets enters that were not yet matched by an exit.
void ActivityService::DeinitializeService(DeinitializeCallback done) {
    subscriptions_.Clear();
    activityStateExit_.Reset();
    config_.reset();
    entered_ = std::make_unique<Semaphore>();
    done();
}

// Only the step from zero to one starts anything. Enter, Enter, Exit, Exit takes the count through
// 1, 2, 1, 0, and the two middle calls just change it. A failed enter still counts until an Exit
// releases it, as FinishEnter leaves the semaphore alone.
void ActivityService::Enter(bool withTransition, Callback callback) {
    Log::Info("Activity Enter");
    enterWithTransition_ = withTransition;
    // Must be read before Raise, after which the semaphore is locked in any case.
    const bool nested = entered_->IsLocked();
    entered_->Raise();
    // An exit was still waiting for a state switch to end. This enter overtakes it, so that exit
    // reports false and its hide does not take place.
    if (isAwaitingStateTransitionDuringExit_) {
        isAwaitingStateTransitionDuringExit_ = false;
        CallExitCallbacks(false);
    }
    if (nested) {
        Log::InfoFormat("Activity was already entered. Raising entered state to '{0}'",
                        entered_->Value());
        // While the first enter is under way, a nested caller waits for the same result;
        // afterwards it gets true at once.
        if (isEntering_)
            enterCallback_ = Combine(std::move(enterCallback_), std::move(callback));
        else if (callback)
            callback(true);
        return;
    }
    isEntering_ = true;
    enterCallback_ = Combine(std::move(enterCallback_), std::move(callback));
    if (Machine())
        EnterActivityState();
    else
        ShowWindow();
}

// Asks for the activity state or notes what has to happen first. The event handlers call it again
// after a wait, and it repeats all its checks, so it may go on to wait for something else.
// EnterState does not finish the enter: that follows from OnActiveStateChanged.
void ActivityService::EnterActivityState() {
    auto machine = Machine();
    if (!machine) {
        ShowWindow();
        return;
    }
    if (machine->IsShuttingDown()) {
        Log::Warning(
            "Activity attempting to enter activity state while state machine is shutting down. "
            "This is a prohibited action.");
        FinishEnter(false);
    } else if (!machine->IsStarted()) {
        Log::Info("Activity awaiting for state machine startup.");
        isAwaitingStateMachineStartup_ = true;
    } else if (machine->IsSwitchingState()) {
        Log::Info("Activity awaiting for end of state transition.");
        isAwaitingStateTransition_ = true;
    } else if (StateKey().empty()) {
        Log::Error("Activity State in activity config is not configured. Check ActivityConfig.");
        // Nothing will ever become active: the caller must not wait for it.
        FinishEnter(false);
    } else {
        Log::InfoFormat("Enter ActivityState '{0}'", StateKey());
        machine->EnterState(StateKey());
    }
}

// The flag is false if nobody waited for the startup or an Exit has since cancelled the wait.
void ActivityService::OnStartSucceeded() {
    if (!isAwaitingStateMachineStartup_) return;
    isAwaitingStateMachineStartup_ = false;
    EnterActivityState();
}

// Carries on whatever waited for the machine. When another state became active, the order of the
// tests decides: a waiting enter first, then a postponed exit, then the return to an activity
// state that was left while still entered.
void ActivityService::OnActiveStateChanged(const StatePtr& previous, const StatePtr& next) {
    const bool isActivity = next && next->Name() == StateKey();
    if (!isActivity) {
        if (isAwaitingStateTransition_) {
            // The switch that the enter waited for has ended.
            isAwaitingStateTransition_ = false;
            EnterActivityState();
        } else if (isAwaitingStateTransitionDuringExit_) {
            isAwaitingStateTransitionDuringExit_ = false;
            HideWindowAndLeave();
        } else if (wasActivityStateAborted_ && IsEntered()) {
            wasActivityStateAborted_ = false;
            EnterActivityState();
        }
        return;
    }
    Log::InfoFormat("ActivityState became active over '{0}'", NameOf(previous));
    // A state entered behind the service's back is not stored, so the service will not leave it
    // either.
    if (!IsEntered() && !isAwaitingStateTransitionDuringExit_) {
        Log::Warning(
            "Activity State became active without use of Core.Activity service. This is not "
            "recommended.Use 'Core.Activity.Enter' instead of manipulating ActivityState "
            "yourself.");
        return;
    }
    isAwaitingStateTransition_ = false;
    wasActivityStateAborted_ = false;
    activityState_ = next;
    // Reports when something else ends the state; LeaveState drops this subscription before it
    // leaves on its own account.
    activityStateExit_ = next->Exited().SubscribeScoped([this] { OnActivityStateExited(); });
    // The exit came while the machine was still switching to this state. The state had to be
    // stored above first, since LeaveState leaves the one in activityState_.
    if (isAwaitingStateTransitionDuringExit_) {
        isAwaitingStateTransitionDuringExit_ = false;
        isAwaitingStateMachineStartup_ = false;
        HideWindowAndLeave();
    } else {
        ShowWindow();
    }
}

// Runs when the state ends without LeaveState. If the activity is still entered, the mark makes
// the next change to another state ask for the activity state again.
void ActivityService::OnActivityStateExited() {
    activityStateExit_.Reset();
    activityState_.reset();
    if (!IsEntered()) return;
    Log::Info("ActivityState exited. It will be resumed once next state is loaded.");
    wasActivityStateAborted_ = true;
}

// Having no window to show is a success: the activity is entered all the same.
void ActivityService::ShowWindow() {
    std::shared_ptr<UI::IActivityWindow> window = Window();
    if (!window || !window->CanBeShown()) {
        Log::Info("Activity cannot show ActivityWindow. Reporting successful show anyways.");
        FinishEnter(true);
        return;
    }
    Log::Info("Activity show ActivityWindow");
    // The window may call back after the service is gone, so the callbacks test this token before
    // they touch the service.
    std::weak_ptr<int> alive = alive_;
    window->Show(
        enterWithTransition_,
        [this, alive] {
            if (!alive.expired()) FinishEnter(true);
        },
        [this, alive] {
            if (alive.expired()) return;
            // A cancelled show is an error only while the activity is entered; after an exit, the
            // hide may well have cut it short.
            if (IsEntered())
                Log::Error(
                    "Something is interfering with ActivityWindow while Activity is using it. "
                    "This should never happen!");
            FinishEnter(false);
        });
}

// Does nothing when no enter is open, as when the window is shown again after an interruption and
// the caller has long had its result.
void ActivityService::FinishEnter(bool result) {
    if (!isEntering_ && !enterCallback_) return;
    isEntering_ = false;
    Log::InfoFormat("Activity finish entering with result '{0}'", Bool(result));
    // Emptied before the call, so that a callback which enters again can store a new one without
    // losing it.
    Callback callback = std::move(enterCallback_);
    enterCallback_ = {};
    if (callback) callback(result);
}

// Callbacks of nested exits wait for the last one: at a count of 2, Exit(a) only stores a, and the
// next Exit(b) brings the count to 0 and leads to both being called with one result.
void ActivityService::Exit(bool withTransition, Callback callback) {
    Log::Info("Activity Exit");
    exitCallback_ = Combine(std::move(exitCallback_), std::move(callback));
    // Checked first: with diagnostics off the semaphore's own error would
    // only be logged and an unmatched exit would then report success.
    if (!entered_->IsLocked()) {
        CallExitCallbacks(false);
        Exceptions::Throw(rt::InvalidOperationException("Trying to exit Activity when it was not entered"));
        return;
    }
    entered_->Release();
    if (entered_->IsLocked()) {
        Log::InfoFormat("Activity entered state released. Current entered state is '{0}'",
                        entered_->Value());
        return;
    }
    // The choice made by the last exit decides; those of nested exits are not used.
    lastExitStateWithTransition_ = withTransition;
    // The enter is still waiting for the machine. Clearing both flags keeps a later start or state
    // change from carrying it out after all.
    if (isAwaitingStateMachineStartup_ || isAwaitingStateTransition_) {
        const bool startup = isAwaitingStateMachineStartup_;
        isAwaitingStateMachineStartup_ = false;
        isAwaitingStateTransition_ = false;
        Log::Info(startup ? "Exit Activity during state during state machine startup wait"
                          : "Exit Activity during state transition wait");
        // The enter never reached the state: it fails, and the exit is done.
        if (isEntering_) FinishEnter(false);
        CallExitCallbacks(true);
        return;
    }
    auto machine = Machine();
    // The activity state may be about to arrive, and there is nothing stored to leave yet.
    // OnActiveStateChanged finishes this exit once the switch has ended, whichever state comes out
    // of it.
    if (!activityState_ && machine && machine->IsSwitchingState()) {
        isAwaitingStateTransitionDuringExit_ = true;
        return;
    }
    HideWindowAndLeave();
}

void ActivityService::HideWindowAndLeave() {
    std::shared_ptr<UI::IActivityWindow> window = Window();
    if (!window) {
        Log::Info("Activity cannot hide ActivityWindow. Reporting successful hide anyways.");
        OnWindowHidden();
        return;
    }
    Log::Info("Activity hide ActivityWindow");
    std::weak_ptr<int> alive = alive_;
    window->Hide(
        lastExitStateWithTransition_,
        [this, alive] {
            if (!alive.expired()) OnWindowHidden();
        },
        [this, alive] {
            if (!alive.expired()) OnWindowHideFailed();
        });
}

// The state is left before the callbacks run, so they find the exit already carried out.
void ActivityService::OnWindowHidden() {
    Log::InfoFormat("Hide Activity Window Success. Leaving ActivityState '{0}'",
                    NameOf(activityState_));
    LeaveState();
    CallExitCallbacks(true);
}

// A failed hide does not keep the activity open: unless it was entered again, the state is left
// and the exit reports success.
void ActivityService::OnWindowHideFailed() {
    Log::Info("Hide Activity Window Fail.");
    if (IsEntered()) {
        // Entered again meanwhile: this exit did not happen.
        CallExitCallbacks(false);
        return;
    }
    Log::Info("Leaving ActivityState on exit cancel");
    LeaveState();
    CallExitCallbacks(true);
}

// The subscription goes before ExitState, so that leaving on purpose is not taken for an
// interruption by OnActivityStateExited. The stored state is cleared first as well, for handlers
// that run during ExitState.
void ActivityService::LeaveState() {
    activityStateExit_.Reset();
    StatePtr state = std::move(activityState_);
    activityState_.reset();
    if (!state) return;
    if (auto machine = Machine()) machine->ExitState(state);
}

// Hands one result to all exits gathered so far and empties the store first, so a callback may
// call Exit again.
void ActivityService::CallExitCallbacks(bool result) {
    Log::InfoFormat("Activity call exit callback with result '{0}'", Bool(result));
    Callback callback = std::move(exitCallback_);
    exitCallback_ = {};
    if (callback) callback(result);
}

}  // namespace Quorvane
