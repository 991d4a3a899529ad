#pragma once
// Routines: C++20 coroutines owned by a behaviour and stepped by the frame
// loop. The first step runs inside Behaviour::StartRoutine; every later step
// runs in the phase its wait belongs to. A routine ends when it returns, when
// it is stopped, when a step throws (the exception is logged) or when its
// owner is disabled or destroyed.
//
//   Routine Blink() {
//       for (;;) { Toggle(); co_await WaitSeconds{0.5f}; }
//   }
//   handle = StartRoutine(Blink());
//
// Awaiting another Routine value runs it as a nested step of the same chain
// (its first step at once); stopping the chain stops every level. Awaiting a
// RoutineHandle waits until that routine ends; if either of the two is
// stopped, the other is stopped too.
//
// Coroutine lambdas must not capture: the lambda object dies before the
// routine does. Use member functions or pass values as parameters.

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

class Behaviour;
class RoutineScheduler;
struct RoutineState;
struct TimeState;

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept;
        void await_resume() const noexcept {}
    };

    struct promise_type {
        RoutineState* state = nullptr;
        std::coroutine_handle<> parent;  // the routine awaiting this one in the same chain

        Routine get_return_object() noexcept { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        FinalAwaiter final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() noexcept;
    };

    struct NestAwaiter {
        Handle child;
        bool await_ready() const noexcept { return !child; }
        std::coroutine_handle<> await_suspend(Handle parent) noexcept;
        void await_resume() const noexcept {}
    };

    Routine() = default;
    Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    bool Valid() const { return bool(h_); }
    NestAwaiter operator co_await() && noexcept { return NestAwaiter{h_}; }

private:
    friend class RoutineScheduler;
    explicit Routine(Handle h) : h_(h) {}
    Handle Release() {
        Handle h = h_;
        h_ = {};
        return h;
    }
    Handle h_;
};

// A weak, generation-checked handle to a started routine.
class RoutineHandle {
public:
    RoutineHandle() = default;
    bool IsRunning() const;
    // Stops the routine (at its next suspension when it is the one running).
    void Stop() const;
    explicit operator bool() const { return IsRunning(); }
    bool operator==(const RoutineHandle& o) const {
        return slot_ == o.slot_ && generation_ == o.generation_;
    }

    struct Awaiter {
        uint32_t slot, generation;
        bool await_ready() const noexcept;
        void await_suspend(Routine::Handle h) const noexcept;
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() const noexcept { return Awaiter{slot_, generation_}; }

private:
    friend class RoutineScheduler;
    RoutineHandle(uint32_t slot, uint32_t generation) : slot_(slot), generation_(generation) {}
    uint32_t slot_ = 0;
    uint32_t generation_ = 0;
};

// ---- waits -----------------------------------------------------------------

// Resumes in the routine phase of the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
// Resumes n frames later (at least one).
struct WaitFrames {
    int frames = 1;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
// Scaled (game) seconds: stands still while the time scale is 0.
struct WaitSeconds {
    float seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
// Real seconds, independent of the time scale.
struct WaitRealSeconds {
    float seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
// Resumes after rendering, before pending destroys, in this frame.
struct WaitEndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
// Resumes after the next physics step.
struct WaitFixedStep {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
// Checked in each later frame's routine phase; a throwing predicate ends the routine.
struct WaitUntil {
    std::function<bool()> predicate;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
struct WaitWhile {
    std::function<bool()> predicate;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
// Never resumes; the routine waits until it is stopped.
struct WaitForever {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle) const noexcept {}
    void await_resume() const noexcept {}
};

// A wait object of its own: the routine goes on once KeepWaiting() is false
// (checked each later frame). The object must outlive the wait.
class CustomWait {
public:
    virtual ~CustomWait() = default;
    virtual bool KeepWaiting() = 0;

    struct Awaiter {
        CustomWait* wait;
        bool await_ready() const noexcept { return false; }
        void await_suspend(Routine::Handle h) const noexcept;
        void await_resume() const noexcept {}
    };
    Awaiter operator co_await() noexcept { return Awaiter{this}; }
};

// ---- scheduler ---------------------------------------------------------------

enum class WaitKind : uint8_t {
    None,
    Frames,
    Seconds,
    RealSeconds,
    EndOfFrame,
    FixedStep,
    Until,
    While,
    Routine,
    Custom
};

struct RoutineState {
    uint32_t slot = 0;
    uint32_t generation = 1;
    RoutineScheduler* scheduler = nullptr;
    Behaviour* owner = nullptr;
    size_t ownerIndex = 0;
    Routine::Handle root;
    std::coroutine_handle<> top;
    WaitKind wait = WaitKind::None;
    int64_t readyFrame = 0;
    double due = 0;
    std::function<bool()> predicate;
    CustomWait* custom = nullptr;
    RoutineHandle awaited;
    std::vector<RoutineHandle> waiters;
    bool running = false;
    bool stopRequested = false;
    bool done = false;
    bool failed = false;
    bool finishing = false;
};

// Owns the waiting lists of one world; the Player calls the Resume* phases.
class RoutineScheduler {
public:
    explicit RoutineScheduler(const TimeState& time) : time_(time) {}
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    RoutineHandle Start(Behaviour& owner, Routine routine);
    void Stop(RoutineState& state);
    void StopAllOf(Behaviour& owner);
    void StopAll();

    void ResumeFrame();
    void ResumeFixedStep();
    void ResumeEndOfFrame();

    size_t RunningCount() const { return running_; }

    // Used by the awaitables.
    void WaitFor(RoutineState& st, WaitKind kind);
    static RoutineState* Find(uint32_t slot, uint32_t generation);
    static RoutineHandle HandleOf(const RoutineState& st) {
        return RoutineHandle(st.slot, st.generation);
    }
    const TimeState& Time() const { return time_; }

private:
    struct Entry {
        RoutineState* state;
        uint32_t generation;
    };
    bool Ready(RoutineState& st);
    void Resume(RoutineState& st);
    void Finish(RoutineState& st);
    void ResumeList(std::vector<Entry>& list);

    const TimeState& time_;
    std::vector<Entry> frame_, fixed_, endOfFrame_, scratch_;
    size_t running_ = 0;
};

}  // namespace engine
