/*
 * Runs one state at a time: each UpdateFSM either follows the current state's first satisfied
 * transition or calls its Update. Without a current state it does nothing.
 */
#include "toolkit/StateMachine/GKStateMachine.h"

#include "runtime/core/Exceptions.h"

namespace Gearkit::Actors {

void GKStateMachine::State::AddTransition(State& to, Condition condition) {
    for (const auto& t : transitions)
        if (t.first == &to)
            throw rt::InvalidOperationException(
                "A transition to this state has already been added.");
    transitions.emplace_back(&to, std::move(condition));
}

GKStateMachine::State* GKStateMachine::State::EvaluateTransitions() {
    bool any = false;
    for (const auto& t : transitions)
        if (t.second && t.second()) {
            any = true;
            break;
        }
    if (!any) return nullptr;
    // With conditions false, true the two passes make four calls, so a condition must not change
    // state; if none holds the second time, the result is null.
    for (const auto& t : transitions)
        if (t.second && t.second()) return t.first;
    return nullptr;
}

void GKStateMachine::UpdateFSM() {
    if (!currentState_) return;
    if (State* next = currentState_->EvaluateTransitions()) {
        TransitionTo(*next);
        return;
    }
    currentState_->Update();
}

void GKStateMachine::TransitionTo(State& newState) {
    if (currentState_) currentState_->OnExit();
    // OnExit still sees the old current state; OnEnter sees the new one.
    previousState_ = currentState_;
    currentState_ = &newState;
    newState.OnEnter();
}

}  // namespace Gearkit::Actors
