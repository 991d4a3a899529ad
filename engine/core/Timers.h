#pragma once
// Small scheduler for delayed, repeating and per-frame calls, and a
// throttle. Each returns a Disposable; disposing it (idempotent) cancels the
// call, and AddTo binds it to an object's or component's lifetime. Game time
// stands still while the time scale is 0; real time does not. No call runs in
// the frame it was scheduled in. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

class Object;
class Component;
struct TimeState;

enum class TimeKind { Game, Real };

class Disposable {
public:
    Disposable() = default;
    // Runs onDispose once, on the first Dispose.
    static Disposable Create(std::function<void()> onDispose);

    void Dispose() const;
    bool IsDisposed() const { return !state_ || state_->disposed; }
    // Disposed when the object or component is destroyed (at once if it
    // already is).
    Disposable AddTo(Object& owner) const;
    Disposable AddTo(Component& owner) const;

    struct State {
        bool disposed = false;
        std::function<void()> onDispose;
    };
    explicit Disposable(std::shared_ptr<State> state) : state_(std::move(state)) {}

protected:
    std::shared_ptr<State> state_;
};

// Passes the first call and drops the calls that follow within the window.
class Throttled : public Disposable {
public:
    Throttled() = default;
    // True when the call went through.
    bool operator()() const;
    // A callback that feeds this throttle while it lives (for event subscriptions).
    std::function<void()> Callback() const;
    Throttled AddTo(Object& owner) const;
    Throttled AddTo(Component& owner) const;

private:
    friend class Timers;
    struct Gate {
        std::function<void()> fn;
        double window = 0;
        TimeKind kind = TimeKind::Game;
        bool fired = false;
        double last = 0;
    };
    std::shared_ptr<Gate> gate_;
};

class Timers {
public:
    // Once, `seconds` after now (a negative or NaN delay counts as 0: next frame).
    static Disposable Delay(double seconds, std::function<void()> fn,
                            TimeKind kind = TimeKind::Game);
    // Every `period` seconds; a period of 0 or less fires every frame. Missed
    // periods are not caught up.
    static Disposable Interval(double period, std::function<void()> fn,
                               TimeKind kind = TimeKind::Game);
    static Disposable EveryFrame(std::function<void()> fn);
    static Throttled ThrottleFirst(double window, std::function<void()> fn,
                                   TimeKind kind = TimeKind::Game);

    static double Now(TimeKind kind);
};

// The per-world list behind Timers; ticked once per frame by the Player.
class TimerScheduler {
public:
    explicit TimerScheduler(const TimeState& time) : time_(time) {}
    ~TimerScheduler() { Clear(); }
    TimerScheduler(const TimerScheduler&) = delete;
    TimerScheduler& operator=(const TimerScheduler&) = delete;
    Disposable Add(double delay, double period, bool repeat, std::function<void()> fn,
                   TimeKind kind);
    void Tick();
    void Clear();
    size_t Count() const { return entries_.size(); }

private:
    enum class Mode { Once, Repeat, EveryFrame };
    struct Entry {
        std::shared_ptr<Disposable::State> state;
        std::function<void()> fn;
        double due = 0;
        double period = 0;
        TimeKind kind = TimeKind::Game;
        int64_t afterFrame = 0;
        Mode mode = Mode::Once;
    };
    double Now(TimeKind kind) const;

    const TimeState& time_;
    std::vector<std::unique_ptr<Entry>> entries_;
    bool ticking_ = false;
};

}  // namespace engine
