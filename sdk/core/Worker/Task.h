#pragma once
// One unit of work for a Worker: it starts in Execute and later reports
// Success or Fail; tasks queued next to each other may cancel out.

#include <cstdint>

namespace Quorvane::Worker {

class Task {
public:
    enum class State : int32_t { Idle = 0, Running = 1, Succeded = 2, Failed = 3, Aborted = 4 };

    virtual ~Task() = default;

    State CurrentState() const { return state_; }
    bool IsFinished() const { return state_ > State::Running; }

    // A concrete task starts its work here (after calling the base) and
    // calls Success or Fail, now or in a later frame.
    virtual void Execute() { state_ = State::Running; }
    virtual void Abort() { state_ = State::Aborted; }
    virtual bool IsValidTask() const { return true; }
    // Whether this task, queued right after `other`, cancels it out.
    virtual bool WouldCancel(const Task& other) const = 0;
    virtual bool IsTheSameAs(const Task& other) const = 0;

    void Success() { state_ = State::Succeded; }
    void Fail() { state_ = State::Failed; }

private:
    State state_ = State::Idle;
};

}  // namespace Quorvane::Worker
