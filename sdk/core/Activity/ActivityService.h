#pragma once
// Marks a period in which the game is busy: the first Enter enters the
// activity state of the scene state machine (when there is one) and shows
// the activity window (when there is one); the last Exit hides the window
// and leaves the state. Nested enters and exits only move the count.
// Callbacks of callers that wait together are combined. Main thread only.

#include <memory>

#include "runtime/core/Event.h"
#include "sdk/core/Activity/ActivityContracts.h"
#include "sdk/core/Configuration/CoreConfigNodes.h"
#include "sdk/core/Helpers/Semaphore.h"
#include "sdk/core/Services/Contracts/IActivityService.h"
#include "sdk/core/Services/CoreService.h"

namespace Quorvane {

class ActivityService : public AsyncCoreService, public virtual IActivityService {
public:
    using IActivityService::Enter;
    using IActivityService::Exit;

    ActivityService();

    bool IsEntered() const override { return entered_->IsLocked(); }
    void Enter(bool withTransition, Callback callback) override;
    void Exit(bool withTransition, Callback callback) override;

    int32_t EnteredCount() const { return entered_->Value(); }

protected:
    void InitializeService(InitializeCallback done) override;
    void DeinitializeService(DeinitializeCallback done) override;

private:
    using StatePtr = States::IActivityStateMachine::StatePtr;

    std::shared_ptr<States::IActivityStateMachine> Machine() const;
    std::shared_ptr<UI::IActivityWindow> Window() const;
    const std::string& StateKey() const;

    void EnterActivityState();
    void OnStartSucceeded();
    void OnActiveStateChanged(const StatePtr& previous, const StatePtr& next);
    void OnActivityStateExited();
    void ShowWindow();
    void FinishEnter(bool result);
    void HideWindowAndLeave();
    void OnWindowHidden();
    void OnWindowHideFailed();
    void LeaveState();
    void CallExitCallbacks(bool result);

    std::shared_ptr<ActivityConfig> config_;
    StatePtr activityState_;
    rt::ScopedSubscription activityStateExit_;
    Callback enterCallback_;
    Callback exitCallback_;
    bool enterWithTransition_ = true;
    bool lastExitStateWithTransition_ = true;
    bool isAwaitingStateTransition_ = false;
    bool isAwaitingStateMachineStartup_ = false;
    bool isAwaitingStateTransitionDuringExit_ = false;
    bool wasActivityStateAborted_ = false;
    bool isEntering_ = false;
    std::unique_ptr<Semaphore> entered_;
    rt::SubscriptionBag subscriptions_;
    // Window callbacks that outlive the service do nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace Quorvane
