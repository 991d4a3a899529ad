/*
 * Keeps one persistent engine object alive and runs events, routines and delayed calls on its
 * component. A delayed call becomes a WaitForDelay routine, started through the StartRoutine
 * overload that takes a completion callback, which wraps it in RunThenNotify. When the wait ends,
 * control comes back through RoutineFinished, then DelayFinished, then the user's callback. Both
 * bookkeeping tables hold handles of the wrapper, not of the inner routine. Completion code tests
 * a weak reference to alive_ before it touches the service.
 */
#include "sdk/core/Components/ComponentHostService.h"

#include <algorithm>
#include <limits>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "sdk/core/Log.h"
#include "sdk/core/Threading/ThreadUtility.h"

namespace Quorvane::Engine {

namespace {
// Resumes at once with the handle of the routine chain it runs in.
struct OwnHandle {
    engine::RoutineHandle handle;
    // Has to be false: await_suspend is where the coroutine handle is handed over, and it is
    // skipped when this returns true.
    bool await_ready() const noexcept { return false; }
    bool await_suspend(engine::Routine::Handle h) noexcept {
        if (engine::RoutineState* st = h.promise().state)
            handle = engine::RoutineScheduler::HandleOf(*st);
        // False resumes the coroutine straight away, so asking for the handle costs no frame.
        return false;
    }
    engine::RoutineHandle await_resume() const noexcept { return handle; }
};

// The share of a delay that one frame uses up. A delay that is not above 0
// is used up by any frame, so it fires on the next one even while the game
// is paused.
double Fraction(float seconds, bool realtime) {
    // Negated so that NaN also lands here. A paused frame over a zero delay would otherwise be
    // 0/0, which is NaN.
    if (!(seconds > 0)) return std::numeric_limits<double>::infinity();
    double frame = realtime ? engine::Time::UnscaledDeltaTime() : engine::Time::DeltaTime();
    return frame / double(seconds);
}

// Adds up each frame's share of the delay, since frame times vary. With 0.5 seconds and frames of
// 0.2 the sum goes 0.4, 0.8, 1.2, and the routine ends after its third wait.
engine::Routine WaitForDelay(float seconds, bool realtime) {
    double progress = Fraction(seconds, realtime);
    co_await engine::NextFrame{};
    while (!(progress >= 1)) {
        progress += Fraction(seconds, realtime);
        co_await engine::NextFrame{};
    }
}
}  // namespace

// What the wrapper routine needs at its end. The service is a raw pointer, valid only while alive
// has not expired.
struct ComponentHostService::Completion {
    std::weak_ptr<int> alive;
    ComponentHostService* service;
    RoutineCompleted callback;
};

ComponentHostService::ComponentHostService() {
    Threading::ThreadUtility::InvokeAwaitingCallbacks();
}

// After DeinitializeService this finds no component and does nothing; it covers a service dropped
// without that call.
ComponentHostService::~ComponentHostService() {
    // Nobody can reach the component once its service is gone.
    if (HostComponent* b = Behaviour()) {
        engine::Object& object = b->GetObject();
        if (!object.IsDestroyed()) object.GetWorld().Destroy(object);
    }
}

bool ComponentHostService::InitializeService() {
    engine::World* world = engine::World::Current();
    if (!world) {
        Log::Error("The component host needs an engine world to host its component.");
        return false;
    }
    engine::Object& object = world->CreateObject(HostObjectName);
    HostComponent* component = object.AddComponent<HostComponent>();
    if (!component) {
        // A failed start must not leave an empty host object in the world.
        world->Destroy(object);
        return false;
    }
    world->DontDestroyOnLoad(object);
    // Set last, so the other methods see no component until the object is fully set up.
    behaviour_ = component;
    return true;
}

void ComponentHostService::DeinitializeService() {
    if (HostComponent* b = Behaviour()) {
        b->StopAllRoutines();
        // A stopped routine does not reach RoutineFinished, so the handles have to be dropped
        // here.
        callbackCoroutines_.clear();
        engine::Object& object = b->GetObject();
        if (!object.IsDestroyed()) object.GetWorld().Destroy(object);
    }
    behaviour_.Reset();
    // The routines behind these entries were stopped with the rest.
    invokeAfterCallbackMap_.clear();
}

// Writes the Add and Remove pair of one event. FrameTick, for example, gives AddFrameTick and
// RemoveFrameTick, both forwarding to the component's FrameTick(). The name must match an accessor
// of HostComponent.
#define QV_FORWARD_EVENT(Name, Handler)                                          \
    rt::Subscription ComponentHostService::Add##Name(Handler handler) {          \
        HostComponent* b = Behaviour();                                          \
        return b ? b->Name().Subscribe(std::move(handler)) : rt::Subscription{}; \
    }                                                                            \
    void ComponentHostService::Remove##Name(rt::Subscription token) {            \
        if (HostComponent* b = Behaviour()) b->Name().Unsubscribe(token);        \
    }
QV_FORWARD_EVENT(FrameTick, std::function<void()>)
QV_FORWARD_EVENT(LateFrameTick, std::function<void()>)
QV_FORWARD_EVENT(PauseChanged, std::function<void(bool)>)
QV_FORWARD_EVENT(FocusChanged, std::function<void(bool)>)
QV_FORWARD_EVENT(Quitting, std::function<void()>)
QV_FORWARD_EVENT(HostDisabled, std::function<void()>)
#undef QV_FORWARD_EVENT

engine::RoutineHandle ComponentHostService::StartRoutine(engine::Routine routine) {
    HostComponent* b = Behaviour();
    if (!b) return {};
    return b->StartRoutine(std::move(routine));
}

// Returns the handle of the wrapper, which is also the one the completion callback receives, so
// callers can compare the two.
engine::RoutineHandle ComponentHostService::StartRoutine(engine::Routine routine,
                                                         RoutineCompleted completed) {
    HostComponent* b = Behaviour();
    if (!b) return {};
    // Handles of routines that ended by failing are dropped here.
    std::erase_if(callbackCoroutines_,
                  [](const engine::RoutineHandle& h) { return !h.IsRunning(); });
    auto completion = std::make_shared<Completion>(Completion{alive_, this, std::move(completed)});
    engine::RoutineHandle handle = b->StartRoutine(RunThenNotify(std::move(routine), completion));
    // A routine that has already ended will not report again, so storing its handle would leave a
    // stale entry.
    if (handle.IsRunning()) callbackCoroutines_.push_back(handle);
    return handle;
}

void ComponentHostService::StopRoutine(const engine::RoutineHandle& routine) {
    HostComponent* b = Behaviour();
    if (!b) return;
    b->StopRoutine(routine);
    // Stopping skips the end of RunThenNotify, which would otherwise remove the handle.
    RoutineFinished(routine);
}

void ComponentHostService::RoutineFinished(const engine::RoutineHandle& handle) {
    std::erase(callbackCoroutines_, handle);
}

void ComponentHostService::InvokeAfterRealtime(float seconds, DelayedCallback callback) {
    Invoke(seconds, true, std::move(callback));
}

void ComponentHostService::InvokeAfter(float seconds, DelayedCallback callback) {
    Invoke(seconds, false, std::move(callback));
}

// Delays are keyed by the callback's address. The lambda's copy of the shared pointer keeps that
// address from being reused while a delay is pending.
void ComponentHostService::Invoke(float seconds, bool realtime, DelayedCallback callback) {
    if (!callback || !*callback) return;
    const void* key = callback.get();
    std::weak_ptr<int> alive = alive_;
    engine::RoutineHandle handle =
        StartRoutine(WaitForDelay(seconds, realtime),
                     [this, alive, key, callback](const engine::RoutineHandle& finished) {
                         // The entry goes first, so a callback that schedules itself again does
                         // not meet its finished delay. The callback runs even when the service is
                         // gone.
                         if (!alive.expired()) DelayFinished(key, finished);
                         (*callback)();
                     });
    if (handle.IsRunning()) invokeAfterCallbackMap_[key].push_back(handle);
}

void ComponentHostService::DelayFinished(const void* key, const engine::RoutineHandle& handle) {
    auto it = invokeAfterCallbackMap_.find(key);
    if (it == invokeAfterCallbackMap_.end()) return;
    std::erase(it->second, handle);
    // Dropping the key with its last handle lets CancelInvokeAfter tell that nothing is pending.
    if (it->second.empty()) invokeAfterCallbackMap_.erase(it);
}

void ComponentHostService::CancelInvokeAfter(const DelayedCallback& callback) {
    auto it =
        callback ? invokeAfterCallbackMap_.find(callback.get()) : invokeAfterCallbackMap_.end();
    if (it == invokeAfterCallbackMap_.end()) {
        Log::Warning("Could not find delegate. Impossible to cancel invokation.");
        return;
    }
    // Moved out and erased before anything is stopped, so no reference into the map is held while
    // StopRoutine runs.
    std::vector<engine::RoutineHandle> pending = std::move(it->second);
    invokeAfterCallbackMap_.erase(it);
    for (const auto& h : pending) StopRoutine(h);
}

engine::Routine ComponentHostService::RunThenNotify(engine::Routine inner,
                                                    std::shared_ptr<Completion> completion) {
    // Execution gets past this line only when the inner routine ends normally.
    co_await std::move(inner);
    engine::RoutineHandle self = co_await OwnHandle{};
    if (!completion->alive.expired()) completion->service->RoutineFinished(self);
    if (completion->callback) completion->callback(self);
}

}  // namespace Quorvane::Engine
