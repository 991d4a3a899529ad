#pragma once
// A small state machine: states with enter, update and exit hooks, and
// guarded transitions tested at every update in the order they were added.

#include <functional>
#include <utility>
#include <vector>

namespace Gearkit::Actors {

class GKStateMachine {
public:
    class State {
    public:
        using Condition = std::function<bool()>;

        explicit State(GKStateMachine& context) : context_(context) {}
        virtual ~State() = default;

        GKStateMachine& Context() const { return context_; }

        virtual void OnEnter() {}
        virtual void Update() {}
        virtual void OnExit() {}

        // One transition per target state: a second one to the same target
        // is an InvalidOperationException.
        void AddTransition(State& to, Condition condition);
        // The target of the first transition whose condition holds, or null.
        // The conditions are asked in order up to the first that holds, and
        // once more from the start to pick it, as the lookup always has.
        State* EvaluateTransitions();

        const std::vector<std::pair<State*, Condition>>& Transitions() const {
            return transitions;
        }

    protected:
        std::vector<std::pair<State*, Condition>> transitions;

    private:
        GKStateMachine& context_;
    };

    virtual ~GKStateMachine() = default;

    State* CurrentState() const { return currentState_; }
    void SetCurrentState(State* s) { currentState_ = s; }
    State* PreviousState() const { return previousState_; }
    void SetPreviousState(State* s) { previousState_ = s; }

    // Sets the state without running its OnEnter.
    void Initialize(State& state) { currentState_ = &state; }
    // Either a transition (the state's Update is not run this time) or the
    // current state's Update.
    virtual void UpdateFSM();
    // Exit, then enter, also when it is the current state.
    virtual void TransitionTo(State& newState);

private:
    State* currentState_ = nullptr;
    State* previousState_ = nullptr;
};

}  // namespace Gearkit::Actors
