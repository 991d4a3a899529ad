/*
 * Runs delayed, repeating and per-frame callbacks plus a throttle, all cancelled through a shared
 * Disposable state. Timers forwards to the current world's TimerScheduler, whose Add stores an
 * Entry and returns a handle sharing its state. Tick calls what is due, then erases the entries
 * whose state is disposed, so disposing only marks the state and drops the callback. A throttle
 * has no scheduler entry; its Gate compares times when it is called.
 */
#include "engine/core/Timers.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Debug.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace engine {

namespace {
// Slack in seconds, so rounding in summed frame times doesn't push a due call to the next frame.
constexpr double kTimeEpsilon = 1e-6;

// The list is created on first use. The sweep runs only when the next push would reallocate, so
// its cost is spread over many calls.
void Bind(std::unique_ptr<std::vector<Disposable>>& list, const Disposable& d) {
    if (!list) list = std::make_unique<std::vector<Disposable>>();
    // Drop entries disposed meanwhile so re-subscribing in a loop stays small.
    if (list->size() >= 16 && list->size() == list->capacity())
        list->erase(std::remove_if(list->begin(), list->end(),
                                   [](const Disposable& x) { return x.IsDisposed(); }),
                    list->end());
    list->push_back(d);
}
}  // namespace

// ---- Disposable ----------------------------------------------------------------

Disposable Disposable::Create(std::function<void()> onDispose) {
    auto st = std::make_shared<State>();
    st->onDispose = std::move(onDispose);
    return Disposable(std::move(st));
}

void Disposable::Dispose() const {
    if (!state_ || state_->disposed) return;
    // Set before the callback runs, so a Dispose from inside it returns at the check above.
    state_->disposed = true;
    // Moved to a local, so the callback and its captures are released when this returns, even if
    // handles live on.
    auto fn = std::move(state_->onDispose);
    state_->onDispose = nullptr;
    if (fn) Guarded(nullptr, fn);
}

Disposable Disposable::AddTo(Object& owner) const {
    if (IsDisposed()) return *this;
    if (owner.destroying_) {
        Dispose();
        return *this;
    }
    Bind(owner.disposables_, *this);
    return *this;
}

Disposable Disposable::AddTo(Component& owner) const {
    if (IsDisposed()) return *this;
    if (owner.destroyed_ || (owner.object_ && owner.object_->destroying_)) {
        Dispose();
        return *this;
    }
    Bind(owner.disposables_, *this);
    return *this;
}

// ---- Throttled -----------------------------------------------------------------

bool Throttled::operator()() const {
    if (IsDisposed() || !gate_) return false;
    Gate& g = *gate_;
    double now = Timers::Now(g.kind);
    // Only calls that pass move g.last, so dropped calls don't extend the window. With a window of
    // 0.5, a call at 10.0 passes, 10.3 is dropped and 10.5 passes.
    if (g.fired && now - g.last + kTimeEpsilon < g.window) return false;
    g.fired = true;
    g.last = now;
    if (g.fn) {
        auto fn = g.fn;  // the call may dispose this throttle
        Guarded(nullptr, fn);
    }
    return true;
}

// Holds weak pointers, so a subscription doesn't keep the throttle alive. Some Throttled copy must
// stay around: the list AddTo fills stores plain Disposables, which share the state but not the
// gate.
std::function<void()> Throttled::Callback() const {
    std::weak_ptr<State> st = state_;
    std::weak_ptr<Gate> gate = gate_;
    return [st, gate] {
        auto s = st.lock();
        auto g = gate.lock();
        if (!s || !g) return;
        Throttled t;
        t.state_ = s;
        t.gate_ = g;
        t();
    };
}

Throttled Throttled::AddTo(Object& owner) const {
    Disposable::AddTo(owner);
    return *this;
}

Throttled Throttled::AddTo(Component& owner) const {
    Disposable::AddTo(owner);
    return *this;
}

// ---- Timers --------------------------------------------------------------------

double Timers::Now(TimeKind kind) {
    return kind == TimeKind::Game ? Time::TimeSinceStartAsDouble()
                                  : Time::RealtimeSinceStartupAsDouble();
}

// With no world the callers return an empty Disposable, which already counts as disposed.
static TimerScheduler* CurrentScheduler() {
    World* w = World::Current();
    if (!w) Debug::LogError("Timers: there is no world to schedule on");
    return w ? &w->TimerList() : nullptr;
}

Disposable Timers::Delay(double seconds, std::function<void()> fn, TimeKind kind) {
    TimerScheduler* s = CurrentScheduler();
    return s ? s->Add(seconds, 0, false, std::move(fn), kind) : Disposable();
}

Disposable Timers::Interval(double period, std::function<void()> fn, TimeKind kind) {
    TimerScheduler* s = CurrentScheduler();
    return s ? s->Add(period, period, true, std::move(fn), kind) : Disposable();
}

Disposable Timers::EveryFrame(std::function<void()> fn) {
    TimerScheduler* s = CurrentScheduler();
    return s ? s->Add(0, 0, true, std::move(fn), TimeKind::Game) : Disposable();
}

Throttled Timers::ThrottleFirst(double window, std::function<void()> fn, TimeKind kind) {
    Throttled t;
    t.state_ = std::make_shared<Disposable::State>();
    t.gate_ = std::make_shared<Throttled::Gate>();
    t.gate_->fn = std::move(fn);
    t.gate_->window = std::isfinite(window) && window > 0 ? window : 0;
    t.gate_->kind = kind;
    std::weak_ptr<Throttled::Gate> gate = t.gate_;
    t.state_->onDispose = [gate] {
        if (auto g = gate.lock()) g->fn = nullptr;
    };
    return t;
}

// ---- TimerScheduler ------------------------------------------------------------

double TimerScheduler::Now(TimeKind kind) const {
    return kind == TimeKind::Game ? time_.time : Time::RealtimeSinceStartupAsDouble();
}

Disposable TimerScheduler::Add(double delay, double period, bool repeat, std::function<void()> fn,
                               TimeKind kind) {
    auto e = std::make_unique<Entry>();
    e->state = std::make_shared<Disposable::State>();
    e->fn = std::move(fn);
    e->kind = kind;
    // Tick skips the entry until frameCount is past this, so even a delay of 0 waits for the next
    // frame.
    e->afterFrame = time_.frameCount;
    // The negated test turns NaN and infinity into 0 as well as negative values.
    if (!(std::isfinite(delay) && delay > 0)) delay = 0;
    if (!(std::isfinite(period) && period > 0)) period = 0;
    e->period = period;
    e->due = Now(kind) + delay;
    // A repeat with no usable period becomes EveryFrame, which ignores due.
    e->mode = !repeat ? Mode::Once : (period > 0 ? Mode::Repeat : Mode::EveryFrame);
    // The raw pointer holds because the Entry is on the heap and doesn't move when entries_ grows.
    // Entries are erased only once disposed, and Clear drops onDispose first.
    Entry* raw = e.get();
    // Disposing drops the callback (and what it holds) at once.
    e->state->onDispose = [raw] { raw->fn = nullptr; };
    Disposable d(e->state);
    entries_.push_back(std::move(e));
    return d;
}

void TimerScheduler::Tick() {
    // A nested Tick from a callback would erase entries while the outer loop still indexes them.
    if (ticking_ || entries_.empty()) return;
    ticking_ = true;
    {
        detail::DispatchScope scope;
        // Fixed before the loop: callbacks may append timers, which wait for a later Tick.
        // Indexing survives the reallocation this can cause.
        const size_t n = entries_.size();
        for (size_t i = 0; i < n; ++i) {
            Entry& e = *entries_[i];
            if (e.state->disposed || time_.frameCount <= e.afterFrame) continue;
            double now = Now(e.kind);
            if (e.mode != Mode::EveryFrame && now + kTimeEpsilon < e.due) continue;
            // Called through a copy, since the callback may dispose its own timer and so clear
            // e.fn while it runs.
            auto fn = e.fn;
            if (e.mode == Mode::Once) {
                // Disposed before the call, so the callback already sees its handle as disposed
                // and the sweep below removes the entry.
                Disposable(e.state).Dispose();
            } else if (e.mode == Mode::Repeat) {
                // Steps from the due time, not from now, so small delays don't add up: period 1,
                // due 5, ticked at 5.2 gives 6. Ticked at 7.4, 6 is already past, so the next due
                // is 8.4.
                e.due += e.period;
                if (e.due <= now + kTimeEpsilon) e.due = now + e.period;  // no catching up
            }
            if (fn) Guarded(nullptr, fn);
        }
    }
    entries_.erase(
        std::remove_if(entries_.begin(), entries_.end(),
                       [](const std::unique_ptr<Entry>& e) { return e->state->disposed; }),
        entries_.end());
    ticking_ = false;
}

void TimerScheduler::Clear() {
    auto list = std::move(entries_);
    entries_.clear();
    for (auto& e : list) {
        // Handles can outlive the entry, and onDispose points into it, so it must go before the
        // entry is freed.
        e->state->onDispose = nullptr;
        e->state->disposed = true;
    }
}

}  // namespace engine
