/*
 * Steps coroutines by moving their states through a world's waiting lists. Start puts a coroutine
 * into a state and runs its first step; an awaitable then records what ends the wait and calls
 * WaitFor, which queues an entry. The Resume phases pass a list through Ready and Resume, and
 * Finish tears a routine down once it returns, fails or is stopped. All schedulers share one state
 * table, each state naming its scheduler. Finish raises the state's generation, which turns old
 * handles and queued entries stale without searching for them.
 */
#include "engine/core/Routine.h"

#include <cmath>

#include "engine/core/Debug.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace engine {

namespace {
// Absorbs rounding in summed frame times: a wait due at 0.5 passes at 0.4999999 instead of costing
// another frame.
constexpr double kTimeEpsilon = 1e-6;

// Routine states are recycled, never freed while the program runs, so a
// waiting-list entry can always read the generation it was made with. Nor
// at its end: a world that lives until then (a tool's, a static one) still
// holds running routines when static objects are destroyed, and their
// frames must stay reachable and their states usable by its destructor.
struct StateTable {
    std::vector<std::unique_ptr<RoutineState>> states{};
    std::vector<uint32_t> free{};
    StateTable() { states.push_back(std::make_unique<RoutineState>()); }  // slot 0 unused
};
StateTable& Table() {
    static auto* t = new StateTable();
    return *t;
}

// Reuses the slot freed last, or adds one. States sit behind unique_ptr so that their addresses
// hold when the table grows; list entries and owners keep raw pointers to them.
RoutineState* Acquire() {
    auto& t = Table();
    if (!t.free.empty()) {
        uint32_t slot = t.free.back();
        t.free.pop_back();
        return t.states[slot].get();
    }
    auto st = std::make_unique<RoutineState>();
    st->slot = uint32_t(t.states.size());
    t.states.push_back(std::move(st));
    return t.states.back().get();
}

// Resets everything but the slot and generation. A generation back at 1 would let old handles
// match the slot's next routine.
void Recycle(RoutineState& st) {
    uint32_t slot = st.slot, gen = st.generation;
    st = RoutineState{};
    st.slot = slot;
    st.generation = gen;
    Table().free.push_back(slot);
}

const Object* OwnerObject(const RoutineState* st) {
    return st && st->owner ? st->owner->TryGetObject() : nullptr;
}
}  // namespace

// ---- Routine -------------------------------------------------------------------

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (h_) h_.destroy();
        h_ = o.h_;
        o.h_ = {};
    }
    return *this;
}

Routine::~Routine() {
    if (h_) h_.destroy();
}

// The exception stops here and is not passed to an awaiting parent. The failed flag makes
// FinalAwaiter skip the parent, so a throw at any level ends the whole chain.
void Routine::promise_type::unhandled_exception() noexcept {
    if (state) state->failed = true;
    detail::LogCurrentException(OwnerObject(state));
}

// A nested routine that ends hands control straight to its parent, within the same step. At the
// root, or after a failure, the no-op handle returns control to Resume, which sees done and calls
// Finish.
std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle h) noexcept {
    auto& p = h.promise();
    RoutineState* st = p.state;
    if (st && p.parent && !st->failed) {
        st->top = p.parent;
        return p.parent;
    }
    if (st) st->done = true;
    return std::noop_coroutine();
}

// The child shares the parent's state, so a wait inside it suspends the whole chain. If A awaits B
// and B waits, top is B and Resume continues there; when B ends, top is A again.
std::coroutine_handle<> Routine::NestAwaiter::await_suspend(Handle parent) noexcept {
    RoutineState* st = parent.promise().state;
    child.promise().state = st;
    child.promise().parent = parent;
    if (st) st->top = child;
    return child;
}

// ---- handles -------------------------------------------------------------------

RoutineState* RoutineScheduler::Find(uint32_t slot, uint32_t generation) {
    auto& t = Table();
    if (slot == 0 || slot >= t.states.size()) return nullptr;
    RoutineState* st = t.states[slot].get();
    return st->generation == generation && st->scheduler ? st : nullptr;
}

bool RoutineHandle::IsRunning() const {
    return RoutineScheduler::Find(slot_, generation_) != nullptr;
}

void RoutineHandle::Stop() const {
    if (RoutineState* st = RoutineScheduler::Find(slot_, generation_)) st->scheduler->Stop(*st);
}

bool RoutineHandle::Awaiter::await_ready() const noexcept {
    return RoutineScheduler::Find(slot, generation) == nullptr;
}

void RoutineHandle::Awaiter::await_suspend(Routine::Handle h) const noexcept {
    RoutineState* st = h.promise().state;
    if (!st) return;
    RoutineState* target = RoutineScheduler::Find(slot, generation);
    if (!target || target == st) {
        // Waiting on itself can never end; go on next frame instead.
        st->readyFrame = st->scheduler->Time().frameCount + 1;
        st->scheduler->WaitFor(*st, WaitKind::Frames);
        return;
    }
    // The link is kept both ways: the waiter polls awaited in Ready, and Finish uses both sides to
    // pass a stop on.
    st->awaited = RoutineScheduler::HandleOf(*target);
    target->waiters.push_back(RoutineScheduler::HandleOf(*st));
    st->scheduler->WaitFor(*st, WaitKind::Routine);
}

// ---- awaitables ----------------------------------------------------------------

void NextFrame::await_suspend(Routine::Handle h) const noexcept {
    if (RoutineState* st = h.promise().state) {
        // Without the extra frame, a wait begun in Update would end in the same frame's routine
        // phase. Begun in frame 10, it is ready from frame 11.
        st->readyFrame = st->scheduler->Time().frameCount + 1;
        st->scheduler->WaitFor(*st, WaitKind::Frames);
    }
}

void WaitFrames::await_suspend(Routine::Handle h) const noexcept {
    if (RoutineState* st = h.promise().state) {
        st->readyFrame = st->scheduler->Time().frameCount + (frames > 1 ? frames : 1);
        st->scheduler->WaitFor(*st, WaitKind::Frames);
    }
}

void WaitSeconds::await_suspend(Routine::Handle h) const noexcept {
    if (RoutineState* st = h.promise().state) {
        const TimeState& t = st->scheduler->Time();
        st->readyFrame = t.frameCount + 1;
        // A negative, infinite or NaN length counts as 0, so the wait ends on the next frame. Half
        // a second begun at time 2.0 is due at 2.5.
        st->due = t.time + (std::isfinite(seconds) && seconds > 0 ? seconds : 0);
        st->scheduler->WaitFor(*st, WaitKind::Seconds);
    }
}

void WaitRealSeconds::await_suspend(Routine::Handle h) const noexcept {
    if (RoutineState* st = h.promise().state) {
        const TimeState& t = st->scheduler->Time();
        st->readyFrame = t.frameCount + 1;
        // Reads the clock now, not the frame's start, so time already spent in this frame does not
        // shorten the wait.
        st->due = Time::RealtimeSinceStartupAsDouble() +
                  (std::isfinite(seconds) && seconds > 0 ? seconds : 0);
        st->scheduler->WaitFor(*st, WaitKind::RealSeconds);
    }
}

void WaitEndOfFrame::await_suspend(Routine::Handle h) const noexcept {
    // No ready frame is set: a wait begun before the end-of-frame phase resumes in the same frame,
    // one begun during it in the next.
    if (RoutineState* st = h.promise().state) st->scheduler->WaitFor(*st, WaitKind::EndOfFrame);
}

void WaitFixedStep::await_suspend(Routine::Handle h) const noexcept {
    if (RoutineState* st = h.promise().state) st->scheduler->WaitFor(*st, WaitKind::FixedStep);
}

void WaitUntil::await_suspend(Routine::Handle h) const noexcept {
    if (RoutineState* st = h.promise().state) {
        st->readyFrame = st->scheduler->Time().frameCount + 1;
        st->predicate = predicate;
        st->scheduler->WaitFor(*st, WaitKind::Until);
    }
}

void WaitWhile::await_suspend(Routine::Handle h) const noexcept {
    if (RoutineState* st = h.promise().state) {
        st->readyFrame = st->scheduler->Time().frameCount + 1;
        st->predicate = predicate;
        st->scheduler->WaitFor(*st, WaitKind::While);
    }
}

void CustomWait::Awaiter::await_suspend(Routine::Handle h) const noexcept {
    if (RoutineState* st = h.promise().state) {
        st->readyFrame = st->scheduler->Time().frameCount + 1;
        st->custom = wait;
        st->scheduler->WaitFor(*st, WaitKind::Custom);
    }
}

// ---- scheduler -----------------------------------------------------------------

RoutineScheduler::~RoutineScheduler() {
    StopAll();
}

// The routine must hold a coroutine, as its promise is used at once.
RoutineHandle RoutineScheduler::Start(Behaviour& owner, Routine routine) {
    RoutineState* st = Acquire();
    st->scheduler = this;
    st->owner = &owner;
    st->ownerIndex = owner.routines_.size();
    owner.routines_.push_back(st);
    st->root = routine.Release();
    st->root.promise().state = st;
    st->top = st->root;
    ++running_;
    // Taken before the first step, which may already finish the routine and raise the generation;
    // a handle made afterwards would not name this routine.
    RoutineHandle h = HandleOf(*st);
    Resume(*st);
    return h;
}

void RoutineScheduler::WaitFor(RoutineState& st, WaitKind kind) {
    st.wait = kind;
    Entry e{&st, st.generation};
    switch (kind) {
        case WaitKind::EndOfFrame:
            endOfFrame_.push_back(e);
            break;
        case WaitKind::FixedStep:
            fixed_.push_back(e);
            break;
        default:
            frame_.push_back(e);
            break;
    }
}

// Runs user code for predicates and custom waits, which can finish st and even let its slot be
// reused. Callers must compare the generation again before touching the state.
bool RoutineScheduler::Ready(RoutineState& st) {
    switch (st.wait) {
        case WaitKind::Frames:
            return time_.frameCount >= st.readyFrame;
        case WaitKind::Seconds:
            return time_.frameCount >= st.readyFrame && time_.time + kTimeEpsilon >= st.due;
        case WaitKind::RealSeconds:
            return time_.frameCount >= st.readyFrame &&
                   Time::RealtimeSinceStartupAsDouble() + kTimeEpsilon >= st.due;
        case WaitKind::Until:
        case WaitKind::While:
        case WaitKind::Custom: {
            if (time_.frameCount < st.readyFrame) return false;
            // The check may end this very routine (its owner destroyed, or
            // stopped): it then reads as ended, and the predicate is kept
            // alive here until it returns.
            const uint32_t generation = st.generation;
            const WaitKind kind = st.wait;
            bool result = false;
            try {
                if (kind == WaitKind::Custom) {
                    result = st.custom ? !st.custom->KeepWaiting() : true;
                } else if (st.predicate) {
                    std::function<bool()> predicate = std::move(st.predicate);
                    // WaitUntil is ready on true, WaitWhile on false: for While, a false predicate
                    // gives false == false, so the wait ends.
                    result = predicate() == (kind == WaitKind::Until);
                    if (st.generation == generation) st.predicate = std::move(predicate);
                } else {
                    result = true;
                }
            } catch (...) {
                detail::LogCurrentException(OwnerObject(&st));
                // The check stopped its own routine before throwing, so the state may now serve
                // another one and must not be marked failed.
                if (st.generation != generation) return false;
                st.failed = true;
                return true;  // the resume path ends it
            }
            return result;
        }
        case WaitKind::Routine:
            return !st.awaited.IsRunning();
        default:
            return true;
    }
}

void RoutineScheduler::Resume(RoutineState& st) {
    // The old wait is cleared before the step, because the step writes its next wait into the same
    // fields.
    st.wait = WaitKind::None;
    st.predicate = nullptr;
    st.custom = nullptr;
    st.awaited = {};
    if (!st.failed && !st.stopRequested) {
        // While this is set, Stop only leaves a request, so the frame is not destroyed under its
        // own running code.
        st.running = true;
        detail::DispatchScope scope;
        try {
            st.top.resume();
        } catch (...) {
            st.failed = true;
            detail::LogCurrentException(OwnerObject(&st));
        }
        st.running = false;
    }
    // A stopped step may just have queued a new wait; the generation raised by Finish makes that
    // entry stale.
    if (st.done || st.failed || st.stopRequested) Finish(st);
}

void RoutineScheduler::Stop(RoutineState& st) {
    if (st.finishing || st.scheduler != this) return;
    if (st.running) {
        st.stopRequested = true;  // ends when its step reaches its next wait
        return;
    }
    st.stopRequested = true;
    Finish(st);
}

void RoutineScheduler::Finish(RoutineState& st) {
    if (st.finishing) return;
    st.finishing = true;
    bool completed = st.done && !st.failed && !st.stopRequested;
    if (Behaviour* owner = st.owner) {
        auto& list = owner->routines_;
        size_t i = st.ownerIndex;
        // Removes by swapping with the last: taking A from [A, B, C] leaves [C, B], and C's index
        // becomes 0.
        if (i < list.size() && list[i] == &st) {
            list[i] = list.back();
            list[i]->ownerIndex = i;
            list.pop_back();
        }
    }
    RoutineHandle awaited = st.awaited;
    // Moved out first, since the destructors and stops below run other code.
    std::vector<RoutineHandle> waiters = std::move(st.waiters);
    // Handles and list entries read as ended from here on.
    if (++st.generation == 0) st.generation = 1;
    --running_;
    Routine::Handle root = st.root;
    st.root = {};
    if (root) {
        detail::DispatchScope scope;
        try {
            root.destroy();  // the whole nested chain goes with it
        } catch (...) {
            detail::LogCurrentException(nullptr);
        }
    }
    if (!completed) {
        // A routine that completed leaves its waiters to notice in Ready. One that failed or was
        // stopped ends both its waiters and the routine it awaits; stops that come back here find
        // a stale generation, so the recursion ends.
        for (auto& w : waiters) w.Stop();
        awaited.Stop();
    }
    // Comes last, so that a routine started by the code above cannot be given this slot while it
    // is still being torn down.
    Recycle(st);
}

void RoutineScheduler::StopAllOf(Behaviour& owner) {
    if (owner.routines_.empty()) return;
    // Works on copied handles because Finish reorders the owner's list. Stopping one routine may
    // also end others here, whose handles then do nothing.
    std::vector<RoutineHandle> handles;
    handles.reserve(owner.routines_.size());
    for (RoutineState* st : owner.routines_) handles.push_back(HandleOf(*st));
    for (auto& h : handles) h.Stop();
}

void RoutineScheduler::StopAll() {
    auto& t = Table();
    // The size is read on each pass, as destructors run by a stop may start routines and grow the
    // table. The scheduler test spares other worlds' routines.
    for (size_t i = 1; i < t.states.size(); ++i) {
        RoutineState* st = t.states[i].get();
        if (st->scheduler == this && !st->finishing) Stop(*st);
    }
    frame_.clear();
    fixed_.clear();
    endOfFrame_.clear();
}

void RoutineScheduler::ResumeList(std::vector<Entry>& list) {
    if (list.empty()) return;
    // Waits made while this pass runs land in `list` and wait for the next one.
    std::vector<Entry> current = std::move(scratch_);
    current.clear();
    current.swap(list);
    for (const Entry& e : current) {
        RoutineState* st = e.state;
        // Drops entries of ended routines. Reading the state is valid even then, because states
        // are recycled and not freed.
        if (st->generation != e.generation || st->finishing) continue;
        const bool ready = Ready(*st);
        if (st->generation != e.generation || st->finishing) continue;  // ended by its check
        if (!ready) {
            list.push_back(e);
            continue;
        }
        Resume(*st);
    }
    current.clear();
    scratch_ = std::move(current);  // keep the capacity
}

// Serves the waits without a list of their own, including those on another routine's handle.
void RoutineScheduler::ResumeFrame() {
    ResumeList(frame_);
}
void RoutineScheduler::ResumeFixedStep() {
    ResumeList(fixed_);
}
void RoutineScheduler::ResumeEndOfFrame() {
    ResumeList(endOfFrame_);
}

}  // namespace engine
